/*
 * Implements the base window that every layout element builds on. It turns layout attributes into
 * fields and builds child windows from layout XML. It places children by their pos, size, width
 * and height settings, paints a background and text, and keeps a set of state bits (hover, pushed
 * down, disabled, invisible, checked) in step with Qt's mouse and enable events. CreateChildren
 * creates, configures and recurses into each child before laying them all out, so placement sees
 * the final attributes. Every real state change repaints and fires EventSwndStateChanged, and
 * events go to the window's own handlers before the outermost SWindow ancestor's OnHostEvent.
 */
#include "ui/SWindow.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace SOUI {

namespace {

// One coordinate of a position: from the near edge, or (negative, "-0")
// from the far edge.
int Coordinate(const QString& text, int nearEdge, int farEdge) {
    // With nearEdge 0 and farEdge 200, "-10" gives 190, "-0" gives 200 and "15" gives 15; an
    // unparseable number counts as 0.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith('-')) return farEdge - ParseInt(trimmed.mid(1));
    return nearEdge + ParseInt(trimmed);
}

// Later parts override earlier ones and unknown parts are ignored, so "right|top" gives
// AlignRight|AlignTop. Parts are compared untrimmed, so a part with spaces around it matches
// nothing.
int ParseAlignment(const QString& value) {
    int horizontal = Qt::AlignLeft;
    int vertical = Qt::AlignVCenter;
    for (const QString& part : value.toLower().split('|')) {
        if (part == "left") horizontal = Qt::AlignLeft;
        if (part == "center") horizontal = Qt::AlignHCenter;
        if (part == "right") horizontal = Qt::AlignRight;
        if (part == "top") vertical = Qt::AlignTop;
        if (part == "middle" || part == "vcenter") vertical = Qt::AlignVCenter;
        if (part == "bottom") vertical = Qt::AlignBottom;
    }
    return horizontal | vertical;
}

}  // namespace

// A 0x prefix is read as unsigned hex and cast, so "0x1F" gives 31 and "0xFFFFFFFF" gives -1; text
// that does not parse, such as "12px", gives 0.
int ParseInt(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    int value = 0;
    if (trimmed.startsWith("0x", Qt::CaseInsensitive))
        value = static_cast<int>(trimmed.mid(2).toUInt(&ok, 16));
    else
        value = trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

// Only empty, "0", "false" and "no" (any case) are false; anything else, "off" included, is true.
bool ParseBool(const QString& text) {
    const QString lower = text.trimmed().toLower();
    return !(lower.isEmpty() || lower == "0" || lower == "false" || lower == "no");
}

// Fills at most values.size() entries in order. A part that fails to parse keeps the entry's
// preset value, so with {w, h} the text "100,abc" gives {100, h}.
void ParseIntList(const QString& text, std::vector<int>& values) {
    const QStringList parts = text.split(',');
    for (qsizetype i = 0; i < parts.size() && static_cast<size_t>(i) < values.size(); ++i) {
        bool ok = false;
        const QString part = parts[i].trimmed();
        const int value = part.startsWith("0x", Qt::CaseInsensitive) ? static_cast<int>(part.mid(2).toUInt(&ok, 16))
                                                                        : part.toInt(&ok, 10);
        if (ok) values[static_cast<size_t>(i)] = value;
    }
}

SWindow::SWindow(QWidget* parent) : QWidget(parent), textAlign_(Qt::AlignLeft | Qt::AlignVCenter) {
    // Lets mouseMoveEvent arrive without a pressed button, which hover tracking in derived
    // controls relies on.
    setMouseTracking(true);
}

SWindow::~SWindow() = default;

bool SWindow::IsClass(const QString& className) const {
    return className.compare(GetClassName(), Qt::CaseInsensitive) == 0;
}

QString SWindow::GetWindowText(bool raw) const {
    // Translation applies only when the translate attribute is on and raw is false.
    return raw || !translateText_ ? text_ : Translate(text_);
}

void SWindow::SetWindowText(const QString& text) {
    text_ = text;
    update();
}

void SWindow::SetToolTipText(const QString& text) {
    // The tip is translated once, when it is set.
    setToolTip(Translate(text));
}

void SWindow::ModifyState(uint32_t add, uint32_t remove) {
    const uint32_t old = state_;
    // remove is applied before add, so a bit named in both ends up set; when nothing changes there
    // is no repaint and no event.
    state_ = (state_ & ~remove) | add;
    if (state_ == old) return;
    update();
    EventSwndStateChanged changed(this, old, state_);
    FireEvent(changed);
}

void SWindow::SetCheck(bool checked) {
    ModifyState(checked ? WndState_Check : 0, checked ? 0 : WndState_Check);
}

bool SWindow::IsDisabled(bool checkParent) const {
    // Qt's isEnabled is false when any ancestor is disabled; without checkParent only this
    // window's own disable bit counts.
    if (checkParent) return !isEnabled();
    return (state_ & WndState_Disable) != 0;
}

void SWindow::EnableWindow(bool enable) {
    setEnabled(enable);
    // Disabling also clears hover and pushed down, so a disabled window is not drawn hovered or
    // pressed.
    ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable | WndState_Hover | WndState_PushDown : 0);
}

void SWindow::SetVisible(bool visible) {
    setVisible(visible);
    ModifyState(visible ? 0 : WndState_Invisible, visible ? WndState_Invisible : 0);
}

bool SWindow::SetAttribute(const QString& name, const QString& value, bool loading) {
    // Overrides of OnAttribute compare against lower-case names only and call this base for the
    // names they do not take.
    return OnAttribute(name.toLower(), value, loading);
}

bool SWindow::OnAttribute(const QString& lowerName, const QString& value, bool) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (lowerName == "name") {
        name_ = value;
        // A name gives an id only while none is set, so an id attribute after the name replaces
        // it, and one before it stays.
        if (id_ == 0 && app) id_ = app->NameToId(value);
    } else if (lowerName == "id") {
        id_ = ParseInt(value);
    } else if (lowerName == "pos") {
        position_ = value;
    } else if (lowerName == "size") {
        // "w,h"; a missing or unparseable part keeps the current value.
        std::vector<int> size{fixedWidth_, fixedHeight_};
        ParseIntList(value, size);
        fixedWidth_ = size[0];
        fixedHeight_ = size[1];
    } else if (lowerName == "width") {
        fixedWidth_ = ParseInt(value);
    } else if (lowerName == "height") {
        fixedHeight_ = ParseInt(value);
    } else if (lowerName == "text") {
        SetWindowText(app ? app->ResolveString(value) : value);
    } else if (lowerName == "translate") {
        translateText_ = ParseBool(value);
    } else if (lowerName == "tip") {
        SetToolTipText(app ? app->ResolveString(value) : value);
    } else if (lowerName == "show" || lowerName == "visible") {
        SetVisible(ParseBool(value));
    } else if (lowerName == "enable") {
        EnableWindow(ParseBool(value));
    } else if (lowerName == "colorbkgnd") {
        colorBkgnd_ = ColorByName(value);
    } else if (lowerName == "colortext") {
        colorText_ = ColorByName(value);
    } else if (lowerName == "skin") {
        bkgndSkin_ = SkinByName(value);
    } else if (lowerName == "align") {
        // The default, before any align attribute, is left and vertically centred.
        textAlign_ = ParseAlignment(value);
    } else if (lowerName == "font") {
        QFont font = this->font();
        for (const QString& part : value.split(',')) {
            const QString key = part.section(':', 0, 0).trimmed().toLower();
            const QString setting = part.section(':', 1).trimmed();
            // Keys are matched without regard to case while face keeps its case; the pixel size is
            // at least 1.
            if (key == "size") font.setPixelSize(std::max(1, ParseInt(setting)));
            if (key == "bold") font.setBold(ParseBool(setting));
            if (key == "italic") font.setItalic(ParseBool(setting));
            if (key == "face") font.setFamily(setting);
        }
        setFont(font);
    } else if (lowerName == "padding" || lowerName == "margin") {
        // padding and margin set the same field from "left,top,right,bottom"; missing sides are 0.
        std::vector<int> sides{0, 0, 0, 0};
        ParseIntList(value, sides);
        padding_ = QMargins(sides[0], sides[1], sides[2], sides[3]);
    } else if (lowerName == "data") {
        userData_ = ParseInt(value);
    } else if (lowerName == "trackmouseevent" || lowerName == "class" || lowerName == "cursor") {
        // Every window tracks the mouse; classes and cursors are the look's.
    } else {
        // False tells the caller the attribute was not taken.
        return false;
    }
    return true;
}

void SWindow::CreateChildren(const pugi::xml_node& node) {
    SApplication* app = SApplication::getSingletonPtr();
    // Without an application nothing is created and no layout is done.
    if (!app) return;
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) continue;
        const QString tag = QString::fromUtf8(element.name());
        // An include element's src file is loaded and the children of its root element are created
        // in this window as if written here; a file that fails to load is skipped.
        if (tag.compare("include", Qt::CaseInsensitive) == 0) {
            pugi::xml_document included;
            if (app->LoadXml(included, QString::fromUtf8(element.attribute("src").value())))
                CreateChildren(included.document_element());
            continue;
        }
        SWindow* child = app->CreateWindowByName(tag);
        child->setParent(this);
        // Shown before its attributes are applied, so a show or visible attribute can still hide
        // it.
        child->show();
        for (const pugi::xml_attribute& attribute : element.attributes())
            child->SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()), true);
        const QString innerText = QString::fromUtf8(element.text().get()).trimmed();
        // Inner text becomes the text only when there is no text attribute.
        if (!innerText.isEmpty() && element.attribute("text").empty()) child->SetWindowText(app->ResolveString(innerText));
        child->CreateChildren(element);
        // Called after the child's own subtree is built and laid out.
        child->OnCreated();
    }
    // Laid out once, after every child exists with its final attributes.
    LayoutChildren();
}

bool SWindow::FireEvent(EventArgs& args) {
    // Own handlers first: if they take the event, the host is not asked.
    if (events_.Fire(args)) return true;
    SWindow* root = this;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        // The loop keeps overwriting root, so it ends at the outermost SWindow ancestor, or this
        // window when there is none.
        if (auto* window = dynamic_cast<SWindow*>(up)) root = window;
    }
    if (root->OnHostEvent(&args)) args.handled = true;
    // handled may already be set by a handler even when Fire returned false.
    return args.handled;
}

SWindow* SWindow::FindChildByName(const QString& name, int levels) const {
    // levels 0 searches nothing, 1 only direct children, -1 every depth. All direct children are
    // checked before any child's subtree.
    if (levels == 0) return nullptr;
    for (QObject* object : children()) {
        auto* child = dynamic_cast<SWindow*>(object);
        if (child && child->GetName() == name) return child;
    }
    for (QObject* object : children()) {
        auto* child = dynamic_cast<SWindow*>(object);
        if (!child) continue;
        if (SWindow* found = child->FindChildByName(name, levels < 0 ? -1 : levels - 1)) return found;
    }
    return nullptr;
}

SWindow* SWindow::FindChildByID(int id, int levels) const {
    if (levels == 0) return nullptr;
    for (QObject* object : children()) {
        auto* child = dynamic_cast<SWindow*>(object);
        if (child && child->GetID() == id) return child;
    }
    for (QObject* object : children()) {
        auto* child = dynamic_cast<SWindow*>(object);
        if (!child) continue;
        if (SWindow* found = child->FindChildByID(id, levels < 0 ? -1 : levels - 1)) return found;
    }
    return nullptr;
}

// The client rectangle is the window rectangle less padding.
QRect SWindow::GetClientRect() const { return rect().marginsRemoved(padding_); }

QSize SWindow::GetDesiredSize() const {
    // With a 20x20 skin, text 50x14 and padding of 4 on each side, the result is 58x22, the larger
    // of the skin size and the padded text size.
    QSize size(0, 0);
    if (bkgndSkin_) size = bkgndSkin_->GetSkinSize();
    const QString text = GetWindowText();
    if (!text.isEmpty()) {
        const QSize textSize = QFontMetrics(font()).size(0, text);
        size = size.expandedTo(textSize.grownBy(padding_));
    }
    return size;
}

void SWindow::LayoutChildren() {
    const QRect client = GetClientRect();
    for (QObject* object : children()) {
        // Every SWindow child is placed in the client rectangle; other child widgets are left
        // alone.
        if (auto* child = dynamic_cast<SWindow*>(object)) child->PlaceIn(client);
    }
}

void SWindow::PlaceIn(const QRect& parentRect) {
    const QStringList parts = position_.isEmpty() ? QStringList() : position_.split(',');
    // A negative width or height means the desired size is used for it.
    const QSize desired = (fixedWidth_ < 0 || fixedHeight_ < 0) ? GetDesiredSize() : QSize();
    QRect placed;
    // Without a position, a window with neither size fixed fills the parent; otherwise it sits at
    // the parent's top-left corner.
    if (parts.size() < 2) {
        if (fixedWidth_ < 0 && fixedHeight_ < 0) {
            placed = parentRect;
        } else {
            placed = QRect(parentRect.topLeft(), QSize(fixedWidth_ >= 0 ? fixedWidth_ : desired.width(),
                                                       fixedHeight_ >= 0 ? fixedHeight_ : desired.height()));
        }
    } else {
        const int left = Coordinate(parts[0], parentRect.left(), parentRect.left() + parentRect.width());
        const int top = Coordinate(parts[1], parentRect.top(), parentRect.top() + parentRect.height());
        int width = fixedWidth_ >= 0 ? fixedWidth_ : desired.width();
        int height = fixedHeight_ >= 0 ? fixedHeight_ : desired.height();
        // With four parts, right and bottom are coordinates or "@size". In a parent (0,0,200,100),
        // "10,-30,-10,@20" gives left 10, top 70, width 190-10=180 and height 20.
        if (parts.size() >= 4) {
            const QString right = parts[2].trimmed();
            const QString bottom = parts[3].trimmed();
            width = right.startsWith('@')
                        ? ParseInt(right.mid(1))
                        : Coordinate(right, parentRect.left(), parentRect.left() + parentRect.width()) - left;
            height = bottom.startsWith('@')
                         ? ParseInt(bottom.mid(1))
                         : Coordinate(bottom, parentRect.top(), parentRect.top() + parentRect.height()) - top;
        }
        // A right or bottom edge before left or top gives a size of 0.
        placed = QRect(left, top, std::max(0, width), std::max(0, height));
    }
    const QSize oldSize = size();
    setGeometry(placed);
    // A window not yet shown gets its resize event only when it is shown;
    // it gets one now so that its children, and the widgets a control
    // wraps, are placed before that.
    if (placed.size() != oldSize && !isVisible()) {
        QResizeEvent resized(placed.size(), oldSize);
        QApplication::sendEvent(this, &resized);
    }
}

void SWindow::SetBackgroundColor(const QColor& color) {
    colorBkgnd_ = color;
    update();
}

void SWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Derived controls draw by overriding OnPaint with this painter.
    OnPaint(painter);
}

void SWindow::OnPaint(QPainter& painter) {
    DrawBackground(painter);
    DrawContentText(painter);
}

void SWindow::DrawBackground(QPainter& painter) {
    if (colorBkgnd_.isValid()) painter.fillRect(rect(), colorBkgnd_);
    // The skin's state 0 is drawn over the colour fill.
    if (bkgndSkin_) bkgndSkin_->DrawByIndex(painter, rect(), 0);
}

void SWindow::DrawContentText(QPainter& painter) {
    const QString text = GetWindowText();
    if (text.isEmpty()) return;
    painter.setFont(font());
    QColor color = colorText_.isValid() ? colorText_ : palette().color(QPalette::WindowText);
    // Disabled text is drawn at half its alpha.
    if (!isEnabled()) color.setAlpha(color.alpha() / 2);
    painter.setPen(color);
    painter.drawText(GetTextRect(), textAlign_, text);
}

void SWindow::enterEvent(QEnterEvent* event) {
    ModifyState(WndState_Hover, 0);
    QWidget::enterEvent(event);
}

void SWindow::leaveEvent(QEvent* event) {
    // Leaving clears pushed down as well, so a release after leaving does not click.
    ModifyState(0, WndState_Hover | WndState_PushDown);
    QWidget::leaveEvent(event);
}

void SWindow::mousePressEvent(QMouseEvent* event) {
    // Taken, so the release comes back here and not to an ancestor.
    if (event->button() == Qt::LeftButton) ModifyState(WndState_PushDown, 0);
    event->accept();
}

void SWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (state_ & WndState_PushDown)) {
        ModifyState(0, WndState_PushDown);
        // OnClick needs both a left press that began here and a release inside the rectangle.
        if (rect().contains(event->position().toPoint())) OnClick();
    }
    event->accept();
}

void SWindow::resizeEvent(QResizeEvent* event) {
    // Children are placed again on every resize, before the base handler runs.
    LayoutChildren();
    QWidget::resizeEvent(event);
}

void SWindow::changeEvent(QEvent* event) {
    // Repaints on enable and font changes, since the drawn text colour and size depend on them.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

}  // namespace SOUI
