/*
 * Builds Qt popup menus from menu XML and shows them. LoadMenu reads a resource or a node, and the
 * root element's name sets the menu kind; Fill then turns items and separators into actions and
 * submenus on a fresh styled QMenu, each leaf carrying its id. TrackPopupMenu runs the menu
 * modally, records the id of the triggered action and sends it to the owner as WM_COMMAND. A
 * single process-wide hook, when set, is called once the menu is showing.
 */
#include "ui/SMenu.h"

#include "ui/SApp.h"
#include "ui/SHostWnd.h"
#include "ui/SSkin.h"

#include <QPixmap>
#include <QTimer>

namespace SOUI {

namespace {

// Applied to every QMenu that Reset creates; submenus made by addMenu are its children and take
// the same style.
const char* const kMenuStyle = R"(
QMenu { background: #23252c; color: #e6e7ea; border: 1px solid #383b45; padding: 4px; }
QMenu::item { padding: 6px 28px 6px 12px; border-radius: 4px; }
QMenu::item:selected { background: #3d7eff; color: #ffffff; }
QMenu::item:disabled { color: #6b6f7a; }
QMenu::separator { height: 1px; background: #383b45; margin: 4px 8px; }
QMenu::icon { padding-left: 8px; }
)";

bool NameIs(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && QString::fromUtf8(node.name()).compare(name, Qt::CaseInsensitive) == 0;
}

bool IsItem(const pugi::xml_node& node) { return NameIs(node, "item") || NameIs(node, "menuItem"); }

bool HasItemChildren(const pugi::xml_node& node) {
    for (const pugi::xml_node& child : node.children())
        if (IsItem(child)) return true;
    return false;
}

// Attribute names match without regard to case; a missing attribute gives an empty string.
QString Attribute(const pugi::xml_node& node, const char* name) {
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        if (QString::fromUtf8(attribute.name()).compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(attribute.value());
    }
    return {};
}

// The text attribute wins over the element's trimmed text. Without an application the raw text is
// returned untranslated.
QString ItemText(const pugi::xml_node& item) {
    QString text = Attribute(item, "text");
    if (text.isEmpty()) text = QString::fromUtf8(item.child_value()).trimmed();
    const SApplication* app = SApplication::getSingletonPtr();
    return app ? app->Tr(app->ResolveString(text)) : text;
}

// A name with a colon is taken as a full resource path. A bare name loads as SMENU when the index
// lists it there, otherwise as SMENUEX.
bool LoadMenuDocument(pugi::xml_document& document, const QString& resource) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (!app) return false;
    if (resource.contains(':')) return app->LoadXml(document, resource);
    // Only the kind the index lists is loaded, so that a bare name is never
    // noted as missing under the other kind.
    const bool classic = app->HasResource(QStringLiteral("SMENU"), resource);
    return app->LoadXml(document, (classic ? QStringLiteral("SMENU:") : QStringLiteral("SMENUEX:")) + resource);
}

// A function-local static, so one hook is shared by every SMenu.
std::function<void(SMenu&)>& TrackHook() {
    static std::function<void(SMenu&)> hook;
    return hook;
}

}  // namespace

MenuKind MenuKindOf(const pugi::xml_node& top) {
    if (NameIs(top, "menu")) return MenuKind::Classic;
    if (NameIs(top, "menuRoot") || NameIs(top, "menuItem")) return MenuKind::Extended;
    return MenuKind::None;
}

MenuKind LoadMenuKind(const QString& resource) {
    pugi::xml_document document;
    if (!LoadMenuDocument(document, resource)) return MenuKind::None;
    return MenuKindOf(document.document_element());
}

SMenu::SMenu() { Reset(); }

SMenu::~SMenu() = default;

void SMenu::SetTrackHook(std::function<void(SMenu&)> hook) { TrackHook() = std::move(hook); }

// A failed load still resets, so a menu loaded earlier never stays on show.
bool SMenu::LoadMenu(const QString& resource) {
    pugi::xml_document document;
    if (!LoadMenuDocument(document, resource)) {
        Reset();
        return false;
    }
    return LoadMenu(document.document_element());
}

// Replacing the unique_ptr deletes the previous QMenu along with its actions and their
// connections.
void SMenu::Reset() {
    menu_ = std::make_unique<QMenu>();
    menu_->setStyleSheet(QString::fromUtf8(kMenuStyle));
    kind_ = MenuKind::None;
}

bool SMenu::LoadMenu(const pugi::xml_node& top) {
    Reset();
    kind_ = MenuKindOf(top);
    if (kind_ == MenuKind::None) return false;
    Fill(*menu_, top, Attribute(top, "iconSkin"));
    return true;
}

void SMenu::Fill(QMenu& menu, const pugi::xml_node& parent, const QString& rootIconSkin) {
    const SApplication* app = SApplication::getSingletonPtr();
    for (const pugi::xml_node& node : parent.children()) {
        if (NameIs(node, "sep") || NameIs(node, "separator")) {
            menu.addSeparator();
            continue;
        }
        if (!IsItem(node)) continue;
        const QString text = ItemText(node);
        // An item that has item children becomes a submenu and takes no id, check or icon of its
        // own.
        if (HasItemChildren(node)) {
            Fill(*menu.addMenu(text), node, rootIconSkin);
            continue;
        }
        QAction* action = menu.addAction(text);
        const int id = ParseInt(Attribute(node, "id"));
        action->setData(id);
        // disable only has an effect when given; otherwise the action stays enabled.
        if (const QString disable = Attribute(node, "disable"); !disable.isEmpty())
            action->setEnabled(!ParseBool(disable));
        if (ParseBool(Attribute(node, "check"))) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        QString iconSkin = Attribute(node, "icon");
        const QString iconIndex = Attribute(node, "iconIndex");
        // An item with iconIndex but no icon uses the root's iconSkin: iconSkin="icons" on the
        // root and iconIndex="3" on an item render state 3 of "icons".
        if (iconSkin.isEmpty() && !iconIndex.isEmpty()) iconSkin = rootIconSkin;
        if (const ISkinObj* skin = app && !iconSkin.isEmpty() ? app->GetSkin(iconSkin) : nullptr)
            action->setIcon(QPixmap::fromImage(skin->RenderState(ParseInt(iconIndex))));
        // menu_ is both the context and the menu that is hidden, so a pick in a submenu also
        // closes the whole menu and ends exec.
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, id] {
            chosen_ = id;
            menu_->hide();
        });
    }
}

QAction* SMenu::FindItem(int id) const {
    // findChildren searches recursively, so items inside submenus are found too; entries that open
    // submenus are skipped, and when ids repeat the first match wins.
    for (QAction* action : menu_->findChildren<QAction*>()) {
        if (!action->isSeparator() && !action->menu() && action->data().toInt() == id) return action;
    }
    return nullptr;
}

int SMenu::TrackPopupMenu(const QPoint& screenPoint, SHostWnd* owner) {
    chosen_ = 0;
    if (menu_->isEmpty()) return 0;
    // If the owner is destroyed while exec runs, the QPointer becomes null and no command is sent.
    const QPointer<SHostWnd> target(owner);
    if (TrackHook()) {
        // The zero-delay timer only runs once exec's event loop has started. The hook is copied
        // first so that it stays alive even if it is replaced during the call.
        QTimer::singleShot(0, menu_.get(), [this] {
            const std::function<void(SMenu&)> hook = TrackHook();
            if (hook && menu_->isVisible()) hook(*this);
        });
    }
    menu_->exec(screenPoint);
    const int chosen = chosen_;
    // A result of 0 means nothing was chosen, so no command goes out for it.
    if (chosen != 0 && target) target->SendMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(chosen), 0), 0);
    return chosen;
}

}  // namespace SOUI
