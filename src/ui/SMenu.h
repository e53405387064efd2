// Popup menus from menu resources, tracked at a screen point. A chosen item
// reaches the owner host as WM_COMMAND with the item's id in the low word of
// wParam and notification code 0 in the high word.
//
// Two resource forms, told apart by the document element:
//   classic ("SMENU:menu_tray"):
//     <menu><item id="1" text="Show"/><sep/><item text="More"><item id="7" text="..."/></item>
//     <item id="6" text="Exit"/></menu>
//   extended ("SMENUEX:menu_more"):
//     <menuRoot iconSkin="skin"><menuItem id="1" text="Check" icon="skin" iconIndex="0"/><sep/>
//     <menuItem text="More"><menuItem id="7" text="..."/></menuItem></menuRoot>
// An item with item children is a sub-menu. Texts may be "@string/name" and
// are shown translated; "disable" and "check" switch an item off or tick it.
// An extended item shows state iconIndex (default 0) of its "icon" skin, or
// of the root's "iconSkin" when it gives only an iconIndex.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>

namespace SOUI {

class SHostWnd;

enum class MenuKind { Classic = 0, Extended = 1, None = 2 };

// "menu" gives classic; "menuRoot" or "menuItem" extended; anything else none.
MenuKind MenuKindOf(const pugi::xml_node& top);
// The kind of a menu resource ("SMENU:name", "SMENUEX:name", or a bare name
// looked up as either); None when it does not load.
MenuKind LoadMenuKind(const QString& resource);

class SMenu {
public:
    SMenu();
    ~SMenu();
    SMenu(const SMenu&) = delete;
    SMenu& operator=(const SMenu&) = delete;

    // Loads a menu resource of either form; false when it does not load or
    // is not a menu (the menu is then empty).
    bool LoadMenu(const QString& resource);
    bool LoadMenu(const pugi::xml_node& top);
    MenuKind Kind() const { return kind_; }

    // Shows the menu at screenPoint until an item is chosen or the menu is
    // dismissed, then sends owner (when it still exists) the chosen item's
    // command. Gives the chosen id; 0 when none.
    int TrackPopupMenu(const QPoint& screenPoint, SHostWnd* owner);

    // The item with id anywhere in the menu; null when there is none.
    QAction* FindItem(int id) const;
    QMenu* GetMenu() const { return menu_.get(); }

    // Called with every menu while it is tracked and shown; for tests that
    // choose items. An empty function removes the hook.
    static void SetTrackHook(std::function<void(SMenu&)> hook);

private:
    // An empty menu of no kind.
    void Reset();
    void Fill(QMenu& menu, const pugi::xml_node& parent, const QString& rootIconSkin);

    std::unique_ptr<QMenu> menu_;
    MenuKind kind_ = MenuKind::None;
    int chosen_ = 0;
};

// The extended form is read by the same class.
using SMenuEx = SMenu;

}  // namespace SOUI
