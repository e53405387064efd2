// STabCtrl and STabPage: the tab control (layout tag "tabctrl") and its pages
// (tag "page"). The control shows a row of heads along its top edge, or a
// stack of heads down its left edge with tabAlign="left", one per page; the
// page of the current head fills the rest of the control and the others are
// hidden.
//
// In a layout the pages are the control's child elements named by the page
// tag (GetPageTag); other children are left out, which the control says on
// the standard error (pages come only from the layout and live as long as
// the control):
//   <tabctrl name="tabs" tabHeight="32" curSel="1">
//     <page title="@string/keys" iconIndex="0">...</page>
//     <page title="Lighting">...</page>
//   </tabctrl>
// A page's title is passed through the installed translation when drawn. Its
// head shows the control's iconSkin at the page's iconIndex, or at the head's
// own index when iconIndex is -1 (the default).
//
// Attributes of the control (names without regard to case): curSel, tabWidth
// and tabHeight (a head's size; when absent, the tab skin's size, else what
// the title needs), tabPos (offset of the first head), tabInterSize and
// tabInterSkin (gap between heads and what is drawn in it), tabSkin (head
// background by head state), iconSkin, frameSkin (drawn over the page area),
// icon-x, icon-y, text-x, text-y (offsets from a head's top-left corner;
// when absent the icon sits 10 px from the left and the title is centred,
// both centred vertically), tabAlign ("top" or "left"), textDir ("horizontal"
// or "vertical": the title's letters stacked), colorTextHover and
// colorTextSel (title colours of a hovered and of the current head; colorText
// is that of the others). animateSteps, animateType and interpolator are
// taken and have no effect.
//
// Events: EventTabSelChanged (11001) with the old and new index whenever the
// current page changes, by a click on a head or by SetCurSel (not while the
// layout is being loaded); EventTabItemHover (11002) when the mouse enters a
// head and EventTabItemLeave (11003) when it leaves one, each with the head's
// index, the leave before the next hover.
//
// Controls deriving from STabCtrl may take other page elements by overriding
// GetPageTag and draw the heads themselves through DrawHeads and DrawItem.
#pragma once

#include "ui/SWindow.h"

#include <vector>

namespace SOUI {

class ISkinObj;
class SApplication;
class STabCtrl;

// The state a head is drawn in (also the tab skin's state index).
inline constexpr int TabHead_Normal = 0;
inline constexpr int TabHead_Hover = 1;
inline constexpr int TabHead_Current = 2;

class STabPage : public SWindow {
    SOUI_CLASS_NAME(STabPage, SWindow, "page")

public:
    STabPage() = default;

    // The title as given (raw) or as the installed translation shows it.
    QString GetTitle(bool raw = false) const;
    void SetTitle(const QString& title);
    // The state of the control's iconSkin that the head shows; -1 for the
    // head's own index.
    int GetIconIndex() const { return iconIndex_; }
    void SetIconIndex(int index);

protected:
    // title, iconIndex.
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void enterEvent(QEnterEvent* event) override;

private:
    STabCtrl* Owner() const;

    QString title_;
    int iconIndex_ = -1;
};

class STabCtrl : public SWindow {
    SOUI_CLASS_NAME(STabCtrl, SWindow, "tabctrl")

public:
    enum class Align { Top, Left };
    enum class TextDir { Horizontal, Vertical };

    // -1 when the control has no pages.
    int GetCurSel() const { return curSel_; }
    // Shows page index and hides the others; fires EventTabSelChanged when
    // the current page changes. False (and nothing changes) for an index
    // that is not a page's.
    bool SetCurSel(int index);
    int GetItemCount() const { return static_cast<int>(pages_.size()); }
    // Null for an index that is not a page's.
    STabPage* GetItem(int index) const;

    // Head index's rectangle in the control's coordinates; empty for an
    // index that is not a page's.
    QRect GetItemRect(int index) const;
    // The head area: the strip along the top edge (or the left edge) that
    // holds the heads.
    QRect GetTitleRect() const;
    // Where the pages go: the client rectangle less the head area.
    QRect GetPageRect() const;
    // The head under point (control coordinates), -1 when none.
    int HitTest(const QPoint& point) const;
    // The head under the mouse, -1 when none.
    int GetHoverItem() const { return hoverItem_; }
    Align GetTabAlign() const { return align_; }

    // Builds the pages from the child elements named by GetPageTag.
    void CreateChildren(const pugi::xml_node& node) override;

protected:
    // The element name of a page in the layout.
    virtual QString GetPageTag() const { return STabPage::GetClassName(); }

    // Paints the head area: clipped to it, the default backdrop (when the
    // control has no background of its own), then for each head the
    // tabInterSkin in the gap before it and DrawItem.
    virtual void DrawHeads(QPainter& painter);
    // Paints head index over rect in state (TabHead_*): DrawItemBackground,
    // DrawItemIcon, DrawItemText.
    virtual void DrawItem(QPainter& painter, const QRect& rect, int index, int state);
    // The tab skin at state, or the default look without one.
    void DrawItemBackground(QPainter& painter, const QRect& rect, int state);
    // iconSkin at the page's icon index (or index when that is -1).
    virtual void DrawItemIcon(QPainter& painter, const QRect& iconRect, int index, int state);
    // The page's title, placed by text-x and text-y or centred.
    void DrawItemText(QPainter& painter, const QRect& rect, int index, int state);
    // Where a head's icon goes: sized as iconSkin, empty without one.
    QRect GetIconRect(const QRect& head) const;
    // TabHead_Current, TabHead_Hover or TabHead_Normal.
    int GetItemState(int index) const;
    void InvalidateItem(int index);

    ISkinObj* GetTabSkin() const { return tabSkin_; }
    ISkinObj* GetIconSkin() const { return iconSkin_; }
    ISkinObj* GetInterSkin() const { return interSkin_; }
    int GetTabInterSize() const { return interSize_; }

    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class STabPage;

    void SetHoverItem(int index);
    // Every head's rectangle, in page order.
    std::vector<QRect> HeadRects() const;
    // The size head index would take from its title and icon alone.
    QSize NaturalHeadSize(int index) const;
    QString DisplayTitle(int index) const;
    // Puts the pages in the page area; after a change of the head layout.
    void PlacePages();
    void ShowCurrentPage();

    std::vector<STabPage*> pages_;
    int curSel_ = -1;
    // curSel given before the pages exist.
    int initialSel_ = 0;
    int hoverItem_ = -1;
    int tabWidth_ = 0;
    int tabHeight_ = 0;
    int tabPos_ = 0;
    int interSize_ = 0;
    QPoint iconOffset_{-1, -1};
    QPoint textOffset_{-1, -1};
    Align align_ = Align::Top;
    TextDir textDir_ = TextDir::Horizontal;
    ISkinObj* tabSkin_ = nullptr;
    ISkinObj* iconSkin_ = nullptr;
    ISkinObj* interSkin_ = nullptr;
    ISkinObj* frameSkin_ = nullptr;
    QColor colorTextHover_;
    QColor colorTextSel_;
};

// Registers the tab control, its page, the list views and the header with
// the object factory.
void RegisterTabAndListClasses(SApplication& app);

}  // namespace SOUI
