// List views fed by adapters. SListView (layout tag "listview") shows one row
// per position of its SAdapterBase; SMcListView ("mclistview") shows rows
// split into the columns of its header (SHeaderCtrl, tag "header") and is
// fed by an SMcAdapterBase, which also names the columns and answers sort
// requests.
//
// Rows are SItemPanel windows built from the row template of the layout, so
// a row holds real controls made by the object factory:
//   <listview name="groups" itemHeight="30">
//     <template><edit name="group_name" pos="8,4,-8,-4"/></template>
//   </listview>
//   <mclistview name="events">
//     <header height="28"><items><item width="60">Code</item>
//       <item width="120">Name</item></items></header>
//     <template itemHeight="26"><text name="col1"/><text name="col2"/></template>
//   </mclistview>
// The template's itemHeight (else the list's itemHeight, else 28) is the
// row height; its other attributes style every row panel. In a multi-column
// list the template child named GetColumnName(i) is the cell of column i: it
// takes the column's place and width whatever its own position says, and
// follows the header when columns are resized or scrolled.
//
// How rows are bound: the list asks the adapter for getCount() and calls
// getView(position, panel, template) for every row; the adapter builds the
// panel's children from the template when the panel has none yet
// (panel->CreateChildren(templateNode)) and fills them in. After
// notifyDataSetChanged the existing panels are kept and bound again to
// their positions (so an adapter may find its earlier subscriptions still
// there), rows are added or dropped to match the new count, and the
// selection stays unless its row went away. After notifyDataSetInvalidated
// every panel is built anew and nothing is selected. Dropped panels are
// hidden at once and deleted later, so an adapter may notify from a handler
// of one of its rows.
//
// The list registers itself as an observer of its adapter and does not own
// it; an adapter that goes away first detaches itself from its lists.
//
// Mouse and keys: a press anywhere on a row, also on one of its controls,
// selects the row (EventLVSelChanged); a click on a row fires EventCmd from
// its panel; Up, Down, Home and End move the selection when the list has the
// focus; the wheel and the scroll bars scroll. A click on a column head asks
// the adapter to sort (SMcAdapterBase::OnSort); dragging a column's right
// edge resizes it unless the header has fixWidth="1".
//
// Attributes of both lists: itemHeight, itemSkin (row background by state:
// 0 normal, 1 hover, 2 selected), colorItemBkgnd, colorItemHover,
// colorItemSel, colorDivider (line under each row). SMcListView also takes
// headerHeight. The header takes itemSkin (states normal, hover, pressed),
// sortSkin (states up, down), fixWidth and the colours colorText,
// colorBkgnd.
#pragma once

#include "ui/SWindow.h"

#include <pugixml.hpp>

#include <vector>

class QScrollBar;

namespace SOUI {

class ISkinObj;
class SAdapterBase;
class SItemPanel;
class SItemViewBase;

// The mark a column head shows: none, sorted up, sorted down.
enum SortMark : int { SortMark_None = 0, SortMark_Up = 1, SortMark_Down = 2 };

enum ListEventNumber : int {
    kEventLVSelChanged = 12500,
    kEventHeaderClick = 12510,
    kEventHeaderItemChanged = 12511,
};

// The selected row changed by the user's hand (a press on a row or a key).
struct EventLVSelChanged : EventArgs {
    static constexpr int EventID = kEventLVSelChanged;
    EventLVSelChanged(SWindow* from, int oldSelection, int newSelection)
        : EventArgs(from, EventID), iOldSel(oldSelection), iNewSel(newSelection) {}
    int iOldSel;
    int iNewSel;
};

// A column head was clicked (pressed and released on the same head).
struct EventHeaderClick : EventArgs {
    static constexpr int EventID = kEventHeaderClick;
    EventHeaderClick(SWindow* from, int item) : EventArgs(from, EventID), iItem(item) {}
    int iItem;
};

// A column's width changed.
struct EventHeaderItemChanged : EventArgs {
    static constexpr int EventID = kEventHeaderItemChanged;
    EventHeaderItemChanged(SWindow* from, int item, int width) : EventArgs(from, EventID), iItem(item), nWidth(width) {}
    int iItem;
    int nWidth;
};

class IDataSetObserver {
public:
    virtual ~IDataSetObserver() = default;
    // The data changed; what was shown is still meaningful.
    virtual void onChanged() = 0;
    // What was shown no longer stands for the data.
    virtual void onInvalidated() = 0;
    // The adapter is being destroyed and must not be used any more.
    virtual void onAdapterDestroyed(SAdapterBase* adapter) = 0;
};

// Feeds a list view: how many rows, and what each row shows.
class SAdapterBase {
public:
    SAdapterBase() = default;
    SAdapterBase(const SAdapterBase&) = delete;
    SAdapterBase& operator=(const SAdapterBase&) = delete;
    // Tells the observers still registered that it is gone.
    virtual ~SAdapterBase();

    virtual int getCount() = 0;
    bool isEmpty() { return getCount() <= 0; }
    // Fills itemWindow, the panel of row position; builds its children from
    // templateNode (the layout's <template> element) when it has none yet.
    virtual void getView(int position, SItemPanel* itemWindow, const pugi::xml_node& templateNode) = 0;

    void registerDataSetObserver(IDataSetObserver* observer);
    void unregisterDataSetObserver(IDataSetObserver* observer);
    void notifyDataSetChanged();
    void notifyDataSetInvalidated();

private:
    std::vector<IDataSetObserver*> observers_;
};

// Feeds a multi-column list view.
class SMcAdapterBase : public SAdapterBase {
public:
    // The name of the template child that is column's cell (columns count
    // from 0).
    virtual QString GetColumnName(int column) const = 0;
    // The user asked to sort by column. marks holds every column's mark as
    // shown; the adapter may change them. True accepts: the header then
    // shows marks. The base refuses.
    virtual bool OnSort(int column, std::vector<SortMark>& marks);
};

// One row of a list view. Its user data and children belong to the adapter.
class SItemPanel : public SWindow {
    SOUI_CLASS_NAME(SItemPanel, SWindow, "itempanel")

public:
    SItemPanel(SItemViewBase* owner, QWidget* parent);

    // The row position it shows.
    int GetItemIndex() const { return index_; }
    SItemViewBase* GetOwner() const { return owner_; }
    // Its SWindow children; 0 before the adapter built the row.
    int GetChildrenCount() const;

protected:
    void OnPaint(QPainter& painter) override;
    void OnClick() override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Presses and clicks on the row's controls count for the row too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SItemViewBase;
    // Watches every widget inside the row (for eventFilter).
    void WatchDescendants();

    SItemViewBase* owner_;
    int index_ = -1;
    bool childPressed_ = false;
};

// What SListView and SMcListView share: the rows, the selection, scrolling.
class SItemViewBase : public SWindow, private IDataSetObserver {
public:
    ~SItemViewBase() override;

    // The selected row, -1 when none.
    int GetSel() const { return sel_; }
    // Selects row (none for -1 or a row that does not exist) and scrolls it
    // into view. notify: fire EventLVSelChanged when the selection changes.
    void SetSel(int row, bool notify = false);
    // Rows shown (the adapter's count when they were last bound).
    int GetItemCount() const { return static_cast<int>(panels_.size()); }
    // Null for a row that does not exist.
    SItemPanel* GetItemPanel(int position) const;
    int GetItemHeight() const { return itemHeight_; }
    // Scrolls so that row position is wholly visible.
    void EnsureVisible(int position);
    // The <template> element; empty when the layout gave none.
    pugi::xml_node GetTemplate() const { return template_.document_element(); }

    // Takes the <template> element and what OnChildElement accepts.
    void CreateChildren(const pugi::xml_node& node) override;

protected:
    SItemViewBase();

    void AttachAdapter(SAdapterBase* adapter);
    SAdapterBase* Adapter() const { return adapter_; }

    // A child element other than <template>; true when taken.
    virtual bool OnChildElement(const pugi::xml_node&) { return false; }
    // Room above the rows (for a header).
    virtual int TopInset() const { return 0; }
    // The width the rows need; they are at least as wide as the view.
    virtual int ContentWidth() const { return 0; }
    // Places a bound row's children.
    virtual void LayoutItem(SItemPanel*) {}
    // The rows scrolled sideways to offset.
    virtual void OnScrolledTo(int) {}
    // Places the rows, the scroll bars and the view again.
    void UpdateLayout();
    // Places every row's children again.
    void LayoutItems();

    void DrawItemState(QPainter& painter, const QRect& rect, uint32_t state);

    void onAdapterDestroyed(SAdapterBase* adapter) override;
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class SItemPanel;

    // Where the rows go for a number of rows, and which scroll bars show.
    struct Geometry {
        QRect view;
        int rowWidth = 0;
        int contentHeight = 0;
        bool vertical = false;
        bool horizontal = false;
    };
    Geometry ComputeGeometry(int rows) const;
    void PlacePanel(SItemPanel* panel, int position, int rowWidth);
    void onChanged() override;
    void onInvalidated() override;
    // Binds every row again; fresh: build every panel anew.
    void Rebuild(bool fresh);
    void RetirePanel(SItemPanel* panel);
    void ApplyScroll();

    SAdapterBase* adapter_ = nullptr;
    pugi::xml_document template_;
    int itemHeight_ = 28;
    // itemHeight given by the template (wins over the list's).
    bool templateHeight_ = false;
    std::vector<SItemPanel*> panels_;
    int sel_ = -1;
    bool binding_ = false;
    bool rebindAgain_ = false;
    bool rebindFresh_ = false;
    QWidget* viewport_;
    // Holds the rows; moved inside the viewport to scroll.
    QWidget* canvas_;
    QScrollBar* vScroll_;
    QScrollBar* hScroll_;
    ISkinObj* itemSkin_ = nullptr;
    QColor colorItemBkgnd_;
    QColor colorItemHover_;
    QColor colorItemSel_;
    QColor colorDivider_;
};

class SListView : public SItemViewBase {
    SOUI_CLASS_NAME(SListView, SItemViewBase, "listview")

public:
    SListView();
    // Shows adapter's rows (null: none). The adapter is not owned.
    void SetAdapter(SAdapterBase* adapter);
    SAdapterBase* GetAdapter() const { return Adapter(); }
};

// Column heads: text, width and sort mark per column.
class SHeaderCtrl : public SWindow {
    SOUI_CLASS_NAME(SHeaderCtrl, SWindow, "header")

public:
    SHeaderCtrl();

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // Inserts a column before index (appends for -1 or past the end); gives
    // its index. text may be "@string/name".
    int InsertItem(int index, const QString& text, int width);
    void DeleteAllItems();
    // The text as given (raw) or translated.
    QString GetItemText(int index, bool raw = false) const;
    // 0 for a column that does not exist.
    int GetItemWidth(int index) const;
    // Fires EventHeaderItemChanged when the width changes.
    void SetItemWidth(int index, int width);
    SortMark GetItemSort(int index) const;
    void SetItemSort(int index, SortMark mark);
    // Column index's head in the header's coordinates (after scrolling).
    QRect GetItemRect(int index) const;
    // Where column index starts in the rows (before scrolling).
    int GetItemLeft(int index) const;
    int GetTotalWidth() const;
    // The head under point, -1 when none.
    int HitTest(const QPoint& point) const;
    // Shifts the heads left by offset, as the rows under them are.
    void SetScrollOffset(int offset);
    int GetHeaderHeight() const { return height_; }

    // <items><item width="">text</item>...</items>
    void CreateChildren(const pugi::xml_node& node) override;
    QSize GetDesiredSize() const override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Item {
        QString text;
        int width;
        SortMark sort;
    };
    // The column whose right edge is under x, -1 when none.
    int DividerAt(int x) const;
    void DrawSortMark(QPainter& painter, const QRect& head, SortMark mark);

    std::vector<Item> items_;
    int offset_ = 0;
    int height_ = 28;
    bool fixWidth_ = false;
    int hoverItem_ = -1;
    int pressedItem_ = -1;
    int dragItem_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
    ISkinObj* itemSkin_ = nullptr;
    ISkinObj* sortSkin_ = nullptr;
};

class SMcListView : public SItemViewBase {
    SOUI_CLASS_NAME(SMcListView, SItemViewBase, "mclistview")

public:
    SMcListView();
    // Shows adapter's rows (null: none). The adapter is not owned.
    void SetAdapter(SMcAdapterBase* adapter);
    SMcAdapterBase* GetAdapter() const { return mcAdapter_; }
    SHeaderCtrl* GetHeaderCtrl() const { return header_; }

protected:
    // <header>: its attributes and items go to the header.
    bool OnChildElement(const pugi::xml_node& element) override;
    int TopInset() const override;
    int ContentWidth() const override;
    void LayoutItem(SItemPanel* panel) override;
    void OnScrolledTo(int offset) override;
    void onAdapterDestroyed(SAdapterBase* adapter) override;
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;

private:
    void PlaceHeader();
    void SortBy(int column);

    SHeaderCtrl* header_;
    SMcAdapterBase* mcAdapter_ = nullptr;
};

}  // namespace SOUI
