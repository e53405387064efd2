/*
 * Adapters tell the list views about their data, and the views turn each adapter row into an
 * SItemPanel placed on a canvas inside a clipping viewport, with scroll bars that move that
 * canvas. A data notice reaches onChanged or onInvalidated, which runs Rebuild: panels are kept or
 * retired, each row is bound with the adapter's getView and the row template, its cells are
 * placed, and UpdateLayout then sizes the viewport, bars and canvas. SHeaderCtrl draws resizable,
 * clickable columns and follows the horizontal scroll through SetScrollOffset. SMcListView puts a
 * header above the rows, places each row's cells under the columns and passes header clicks to the
 * adapter's OnSort.
 */
#include "ui/SListView.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace SOUI {

namespace {

// The look without skins: dark rows on a dark ground, a faint line under
// each row, a light wash under the mouse and a blue wash on the selection.
const QColor kListBackground(0x1E, 0x21, 0x28);
// The colours with a fourth value are translucent, so the hover, selection and divider washes
// blend with the item colour or background beneath them.
const QColor kRowHover(255, 255, 255, 12);
const QColor kRowSelected(0x4C, 0x8D, 0xF0, 64);
const QColor kRowDivider(255, 255, 255, 14);
const QColor kHeaderBackground(0x25, 0x29, 0x32);
const QColor kHeaderHover(255, 255, 255, 12);
const QColor kHeaderPressed(255, 255, 255, 24);
const QColor kHeaderText(0xAE, 0xB6, 0xC4);
const QColor kHeaderSeparator(255, 255, 255, 24);
const QColor kSortMarkColor(0x4C, 0x8D, 0xF0);
// The thickness of both scroll bars, and the room ComputeGeometry takes from the view for each bar
// it shows.
constexpr int kScrollBarSize = 10;
// The width a header item gets when its element has no width attribute.
constexpr int kDefaultColumnWidth = 80;
constexpr int kHeaderTextPadding = 8;
// Taken off the right of a column's text area when it shows a sort mark, so the text is elided
// before it reaches the mark.
constexpr int kSortMarkRoom = 14;
// How close to a column's right edge a press starts resizing it.
constexpr int kDividerReach = 4;

// Applied to both bars; the zero-sized add-line and sub-line parts leave the bars without arrow
// buttons.
const char* const kScrollBarStyle =
    "QScrollBar { background: #1B1E24; border: none; }"
    "QScrollBar::handle { background: #3A404C; border-radius: 3px; margin: 2px; min-height: 20px; min-width: 20px; }"
    "QScrollBar::handle:hover { background: #4A515F; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

// Casts without checking, so callers pass only mouse press or release events.
bool IsLeftButton(const QEvent* event) { return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton; }

}  // namespace

// The list is copied and cleared before anyone is told, so an observer that unregisters inside
// onAdapterDestroyed changes the emptied list, not the one being walked.
SAdapterBase::~SAdapterBase() {
    const std::vector<IDataSetObserver*> observers = observers_;
    observers_.clear();
    for (IDataSetObserver* observer : observers) observer->onAdapterDestroyed(this);
}

// Null and an observer already present are ignored, so each observer is told once per notice.
void SAdapterBase::registerDataSetObserver(IDataSetObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

// Removes the observer if present; an unknown one leaves the list unchanged.
void SAdapterBase::unregisterDataSetObserver(IDataSetObserver* observer) { std::erase(observers_, observer); }

void SAdapterBase::notifyDataSetChanged() {
    // An observer may unregister while it is told.
    const std::vector<IDataSetObserver*> observers = observers_;
    for (IDataSetObserver* observer : observers) observer->onChanged();
}

void SAdapterBase::notifyDataSetInvalidated() {
    // Walks a copy for the same reason as notifyDataSetChanged.
    const std::vector<IDataSetObserver*> observers = observers_;
    for (IDataSetObserver* observer : observers) observer->onInvalidated();
}

// Declining by default means SortBy leaves every header mark as it was.
bool SMcAdapterBase::OnSort(int, std::vector<SortMark>&) { return false; }

SItemPanel::SItemPanel(SItemViewBase* owner, QWidget* parent) : SWindow(parent), owner_(owner) {}

// Counts only direct children that are SWindows; plain widgets and other objects among the
// children are skipped.
int SItemPanel::GetChildrenCount() const {
    return static_cast<int>(std::count_if(children().begin(), children().end(),
                                          [](const QObject* child) { return dynamic_cast<const SWindow*>(child); }));
}

// Filters every descendant widget, however deep, so presses on the controls getView put in the row
// still select it; Rebuild calls it after each binding to reach controls added then.
void SItemPanel::WatchDescendants() {
    for (QWidget* widget : findChildren<QWidget*>()) widget->installEventFilter(this);
}

// The owner's state wash or skin is drawn over the background and under the text.
void SItemPanel::OnPaint(QPainter& painter) {
    DrawBackground(painter);
    owner_->DrawItemState(painter, rect(), GetState());
    DrawContentText(painter);
}

void SItemPanel::OnClick() {
    EventCmd command(this);
    FireEvent(command);
}

// A left press selects this row and notifies before the base handling sees the press.
void SItemPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) owner_->SetSel(index_, true);
    SWindow::mousePressEvent(event);
}

void SItemPanel::resizeEvent(QResizeEvent* event) {
    SWindow::resizeEvent(event);
    // After the base has handled the new size, the owner places the row's cells for it.
    owner_->LayoutItem(this);
}

bool SItemPanel::eventFilter(QObject* watched, QEvent* event) {
    // A left press on any watched control selects the row and remembers that the press began on a
    // control, so a later release can be matched to it.
    if (event->type() == QEvent::MouseButtonPress && IsLeftButton(event)) {
        childPressed_ = true;
        owner_->SetSel(index_, true);
    } else if (event->type() == QEvent::MouseButtonRelease && IsLeftButton(event) && childPressed_) {
        childPressed_ = false;
        // A press the control left to the row comes back to the row itself,
        // which then clicks on its own.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release position is mapped from the screen into the panel, so releasing outside the
        // row gives no click.
        const bool inside = rect().contains(mapFromGlobal(mouse->globalPosition()).toPoint());
        if (inside && !(GetState() & WndState_PushDown)) OnClick();
    }
    // Returns the base's answer, so the control still gets the event it was pressed with.
    return SWindow::eventFilter(watched, event);
}

// The canvas holds the row panels and is moved inside the viewport, which clips it; both bars stay
// hidden until UpdateLayout finds they are needed.
SItemViewBase::SItemViewBase()
    : viewport_(new QWidget(this)),
      canvas_(new QWidget(viewport_)),
      vScroll_(new QScrollBar(Qt::Vertical, this)),
      hScroll_(new QScrollBar(Qt::Horizontal, this)) {
    // Strong focus lets the arrow, Home and End keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    SetBackgroundColor(kListBackground);
    // Gives the selection event its name, so layouts can subscribe to it as on_lv_sel_changed.
    GetEventSet()->AddEvent(kEventLVSelChanged, QStringLiteral("on_lv_sel_changed"));
    for (QScrollBar* bar : {vScroll_, hScroll_}) {
        bar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
        bar->hide();
        // Every value change, whether from the user, the wheel, EnsureVisible or a new range,
        // moves the canvas.
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { ApplyScroll(); });
    }
}

SItemViewBase::~SItemViewBase() {
    // Unregisters so the adapter never calls back into a destroyed view.
    if (adapter_) adapter_->unregisterDataSetObserver(this);
}

// A row outside 0 to GetItemCount()-1 becomes -1, which clears the selection. A valid row is
// scrolled into view even when it is already selected. With 5 rows, selection 2 and SetSel(7,
// true), panel 2 loses its check and the event carries old 2 and new -1.
void SItemViewBase::SetSel(int row, bool notify) {
    if (row < 0 || row >= GetItemCount()) row = -1;
    if (row >= 0) EnsureVisible(row);
    if (row == sel_) return;
    const int old = sel_;
    sel_ = row;
    if (SItemPanel* panel = GetItemPanel(old)) panel->ModifyState(0, WndState_Check);
    if (SItemPanel* panel = GetItemPanel(row)) panel->ModifyState(WndState_Check, 0);
    if (!notify) return;
    EventLVSelChanged changed(this, old, row);
    FireEvent(changed);
}

SItemPanel* SItemViewBase::GetItemPanel(int position) const {
    // Null for any position outside the items, -1 included.
    if (position < 0 || position >= GetItemCount()) return nullptr;
    return panels_[static_cast<size_t>(position)];
}

// Scrolls as little as needed. With itemHeight 30, a 100-pixel view at value 0 and position 5, top
// is 150 and bottom 180, so value becomes 180-100=80; position 1 then has top 30 below 80, so
// value goes back to 30. It does nothing while the viewport has no height.
void SItemViewBase::EnsureVisible(int position) {
    const int view = viewport_->height();
    if (position < 0 || position >= GetItemCount() || view <= 0) return;
    const int top = position * itemHeight_;
    const int bottom = top + itemHeight_;
    int value = vScroll_->value();
    if (top < value)
        value = top;
    else if (bottom > value + view)
        value = bottom - view;
    // The bar clamps the value to its range, and a changed value reaches ApplyScroll through
    // valueChanged.
    vScroll_->setValue(value);
}

// Only template elements are kept by the view; every other element is offered to OnChildElement
// and, if refused, reported on stderr and dropped.
void SItemViewBase::CreateChildren(const pugi::xml_node& node) {
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) continue;
        const QString tag = QString::fromUtf8(element.name());
        if (tag.compare("template", Qt::CaseInsensitive) == 0) {
            // Reset before the copy, so template_ always holds just the last template element.
            template_.reset();
            template_.append_copy(element);
            for (const pugi::xml_attribute& attribute : element.attributes()) {
                if (QString::fromUtf8(attribute.name()).compare("itemHeight", Qt::CaseInsensitive) != 0) continue;
                // A template's itemHeight overrides the list's own itemheight attribute through
                // templateHeight_, and is kept at least 1, so "0" gives 1-pixel rows.
                itemHeight_ = std::max(1, ParseInt(QString::fromUtf8(attribute.value())));
                templateHeight_ = true;
            }
            continue;
        }
        if (OnChildElement(element)) continue;
        std::fprintf(stderr, "keylume: the list \"%s\" has no use for its \"%s\" element; it is left out\n",
                     qPrintable(GetName()), qPrintable(tag));
    }
    // Children are laid out before binding, so rows are placed in the final client area.
    LayoutChildren();
    // An adapter attached before the layout was read is bound again now that the template is
    // known.
    if (adapter_) Rebuild(true);
}

// Attaching the same adapter does nothing; any other change moves the observer registration,
// clears the selection and recreates every panel.
void SItemViewBase::AttachAdapter(SAdapterBase* adapter) {
    if (adapter == adapter_) return;
    if (adapter_) adapter_->unregisterDataSetObserver(this);
    adapter_ = adapter;
    if (adapter_) adapter_->registerDataSetObserver(this);
    sel_ = -1;
    Rebuild(true);
}

// A change keeps the existing panels, up to the new count, and binds them again; the selection
// survives unless it is past the new end.
void SItemViewBase::onChanged() { Rebuild(false); }

// Invalidation drops the selection and every panel.
void SItemViewBase::onInvalidated() {
    sel_ = -1;
    Rebuild(true);
}

void SItemViewBase::onAdapterDestroyed(SAdapterBase* adapter) {
    // Notices from an adapter this view no longer uses are ignored.
    if (adapter != adapter_) return;
    adapter_ = nullptr;
    sel_ = -1;
    Rebuild(true);
}

void SItemViewBase::Rebuild(bool fresh) {
    // An adapter that notifies while its rows are being bound gets one more
    // binding once this one is done.
    if (binding_) {
        rebindAgain_ = true;
        rebindFresh_ = rebindFresh_ || fresh;
        return;
    }
    binding_ = true;
    // At most three passes: an adapter that notifies on every binding cannot keep the view binding
    // forever.
    constexpr int kMaxPasses = 3;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        rebindAgain_ = false;
        // A negative count from the adapter is taken as no rows.
        const int count = adapter_ ? std::max(0, adapter_->getCount()) : 0;
        // A fresh rebuild retires every panel; otherwise only those past the new count go. With 10
        // panels and a count of 6, the last 4 are retired.
        const size_t keep = fresh ? 0 : static_cast<size_t>(count);
        while (panels_.size() > keep) {
            RetirePanel(panels_.back());
            panels_.pop_back();
        }
        const pugi::xml_node templateNode = GetTemplate();
        const int rowWidth = ComputeGeometry(count).rowWidth;
        // Binding stops early when a notice during getView asked for another pass, or when the
        // adapter went away meanwhile.
        for (int i = 0; i < count && adapter_ && !rebindAgain_; ++i) {
            const auto slot = static_cast<size_t>(i);
            if (slot >= panels_.size()) {
                // A new panel takes the template element's own attributes as loading attributes
                // before the adapter fills it.
                auto* panel = new SItemPanel(this, canvas_);
                for (const pugi::xml_attribute& attribute : templateNode.attributes())
                    panel->SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()),
                                        true);
                panels_.push_back(panel);
            }
            SItemPanel* panel = panels_[slot];
            panel->index_ = i;
            PlacePanel(panel, i, rowWidth);
            // Reused panels may still carry a check from earlier; this sets it on the selected row
            // and clears it on all others.
            panel->ModifyState(i == sel_ ? WndState_Check : 0, i == sel_ ? 0 : WndState_Check);
            panel->show();
            // The adapter fills the panel from the template; the cells are then placed and the new
            // controls watched for presses.
            adapter_->getView(i, panel, templateNode);
            LayoutItem(panel);
            panel->WatchDescendants();
        }
        // The next pass is fresh if any notice during this one asked for it.
        fresh = rebindFresh_;
        rebindFresh_ = false;
        if (!rebindAgain_) break;
    }
    binding_ = false;
    // A selection past the new end is cleared without firing the selection event.
    if (sel_ >= GetItemCount()) sel_ = -1;
    // Layout runs once, after all passes.
    UpdateLayout();
}

void SItemViewBase::RetirePanel(SItemPanel* panel) {
    // Its controls may be in the middle of an event: delete it later.
    panel->hide();
    panel->deleteLater();
}

// The area starts below TopInset. A vertical bar is needed when the rows are taller than the area,
// which narrows the view; a horizontal one when the content is wider; that bar shortens the view,
// which can call for a vertical bar after all. In a 300x200 area with 20-pixel rows and content
// width 310, 9 rows (180) need only the horizontal bar; 10 rows (200) exceed the 190 left, so a
// vertical bar is added and the view becomes 290 wide.
SItemViewBase::Geometry SItemViewBase::ComputeGeometry(int rows) const {
    const QRect client = GetClientRect();
    const QRect area(client.left(), client.top() + TopInset(), client.width(),
                     std::max(0, client.height() - TopInset()));
    Geometry geometry;
    geometry.contentHeight = rows * itemHeight_;
    const int contentWidth = ContentWidth();
    geometry.vertical = geometry.contentHeight > area.height();
    int viewWidth = area.width() - (geometry.vertical ? kScrollBarSize : 0);
    geometry.horizontal = contentWidth > viewWidth;
    const int viewHeight = std::max(0, area.height() - (geometry.horizontal ? kScrollBarSize : 0));
    if (!geometry.vertical && geometry.contentHeight > viewHeight) {
        geometry.vertical = true;
        viewWidth -= kScrollBarSize;
    }
    geometry.view = QRect(area.left(), area.top(), std::max(0, viewWidth), viewHeight);
    // Rows are at least as wide as the view, so they fill it when the content is narrower.
    geometry.rowWidth = std::max(geometry.view.width(), contentWidth);
    return geometry;
}

void SItemViewBase::PlacePanel(SItemPanel* panel, int position, int rowWidth) {
    // Rows stack by position in canvas coordinates, itemHeight apart.
    const QRect place(0, position * itemHeight_, rowWidth, itemHeight_);
    const bool resized = panel->size() != place.size();
    panel->setGeometry(place);
    // A hidden panel gets its resize event only once shown; its controls
    // are placed now so that the row is right before that.
    if (resized && !panel->isVisible()) {
        // Hidden panels get their layout and cells done here directly.
        panel->LayoutChildren();
        LayoutItem(panel);
    }
}

void SItemViewBase::UpdateLayout() {
    const Geometry geometry = ComputeGeometry(GetItemCount());
    const QRect& view = geometry.view;
    viewport_->setGeometry(view);
    // The bars sit just right of and just below the view. Content 200 tall in a 150-pixel view
    // gives a vertical range of 0 to 50.
    vScroll_->setGeometry(view.right() + 1, view.top(), kScrollBarSize, view.height());
    vScroll_->setRange(0, std::max(0, geometry.contentHeight - view.height()));
    vScroll_->setPageStep(std::max(1, view.height()));
    vScroll_->setSingleStep(itemHeight_);
    vScroll_->setVisible(geometry.vertical);
    hScroll_->setGeometry(view.left(), view.bottom() + 1, view.width(), kScrollBarSize);
    hScroll_->setRange(0, std::max(0, geometry.rowWidth - view.width()));
    hScroll_->setPageStep(std::max(1, view.width()));
    hScroll_->setSingleStep(20);
    hScroll_->setVisible(geometry.horizontal);

    // The canvas is at least as tall as the view, so it covers the whole viewport even with few
    // rows.
    canvas_->resize(geometry.rowWidth, std::max(geometry.contentHeight, view.height()));
    // Every row is re-placed, since the row width may have changed.
    for (size_t i = 0; i < panels_.size(); ++i) PlacePanel(panels_[i], static_cast<int>(i), geometry.rowWidth);
    // Run even when no bar value changed, so the canvas and header offset always match the bars.
    ApplyScroll();
}

void SItemViewBase::LayoutItems() {
    for (SItemPanel* panel : panels_) LayoutItem(panel);
}

void SItemViewBase::ApplyScroll() {
    // The canvas moves opposite to the bars, and the horizontal value is passed on so a header can
    // follow it.
    canvas_->move(-hScroll_->value(), -vScroll_->value());
    OnScrolledTo(hScroll_->value());
}

void SItemViewBase::DrawItemState(QPainter& painter, const QRect& rect, uint32_t state) {
    // Checked wins over hover: index 2 for the selection, 1 for hover, 0 otherwise. An item skin,
    // when set, is drawn by that index instead of all the colours.
    const int skinState = (state & WndState_Check) ? 2 : ((state & WndState_Hover) ? 1 : 0);
    if (itemSkin_) {
        itemSkin_->DrawByIndex(painter, rect, skinState);
        return;
    }
    if (colorItemBkgnd_.isValid()) painter.fillRect(rect, colorItemBkgnd_);
    if (skinState == 1) painter.fillRect(rect, colorItemHover_.isValid() ? colorItemHover_ : kRowHover);
    if (skinState == 2) painter.fillRect(rect, colorItemSel_.isValid() ? colorItemSel_ : kRowSelected);
    // rect.bottom() is the row's last pixel row, so the 1-pixel divider lies inside the row.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                     colorDivider_.isValid() ? colorDivider_ : kRowDivider);
}

bool SItemViewBase::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    // Ignored while the template sets the height, but outside loading the rows are still rebound.
    if (lowerName == "itemheight") {
        if (!templateHeight_) itemHeight_ = std::max(1, ParseInt(value));
        if (!loading) Rebuild(false);
        return true;
    }
    if (lowerName == "itemskin") {
        itemSkin_ = SkinByName(value);
    } else if (lowerName == "coloritembkgnd") {
        colorItemBkgnd_ = ColorByName(value);
    } else if (lowerName == "coloritemhover") {
        colorItemHover_ = ColorByName(value);
    } else if (lowerName == "coloritemsel") {
        colorItemSel_ = ColorByName(value);
    } else if (lowerName == "colordivider") {
        colorDivider_ = ColorByName(value);
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    // Any change to the item look repaints every row.
    for (SItemPanel* panel : panels_) panel->update();
    return true;
}

void SItemViewBase::resizeEvent(QResizeEvent* event) {
    SWindow::resizeEvent(event);
    UpdateLayout();
}

void SItemViewBase::wheelEvent(QWheelEvent* event) {
    // The step is three rows per notch of 120: with 24-pixel rows one notch moves 72 pixels. With
    // no delta or nothing to scroll, the event is ignored so a parent can take it.
    const int delta = event->angleDelta().y();
    if (delta == 0 || vScroll_->maximum() == 0) {
        event->ignore();
        return;
    }
    // Three rows for a notch of the wheel.
    vScroll_->setValue(vScroll_->value() - delta * 3 * itemHeight_ / 120);
    event->accept();
}

void SItemViewBase::keyPressEvent(QKeyEvent* event) {
    // From no selection (-1), Up gives max(0,-2)=0 and Down gives min(last,0)=0, so either selects
    // the first row. In an empty list last is -1 and nothing is selected, but the key is still
    // accepted.
    const int last = GetItemCount() - 1;
    int target = -1;
    switch (event->key()) {
        case Qt::Key_Up:
            target = std::max(0, sel_ - 1);
            break;
        case Qt::Key_Down:
            target = std::min(last, sel_ + 1);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = last;
            break;
        default:
            SWindow::keyPressEvent(event);
            return;
    }
    if (last >= 0) SetSel(target, true);
    event->accept();
}

SListView::SListView() = default;

void SListView::SetAdapter(SAdapterBase* adapter) { AttachAdapter(adapter); }

SHeaderCtrl::SHeaderCtrl() {
    // Gives the header's events names that layouts can subscribe by.
    GetEventSet()->AddEvent(kEventHeaderClick, QStringLiteral("on_header_click"));
    GetEventSet()->AddEvent(kEventHeaderItemChanged, QStringLiteral("on_header_item_changed"));
}

// The text is resolved through the application when one exists, the width is kept at least 0, and
// an index outside 0 to the count appends. Returns the index used.
int SHeaderCtrl::InsertItem(int index, const QString& text, int width) {
    const SApplication* app = SApplication::getSingletonPtr();
    const Item item{app ? app->ResolveString(text) : text, std::max(0, width), SortMark_None};
    if (index < 0 || index > GetItemCount()) index = GetItemCount();
    items_.insert(items_.begin() + index, item);
    update();
    return index;
}

void SHeaderCtrl::DeleteAllItems() {
    items_.clear();
    // No hover, press or divider drag may point at a removed item.
    hoverItem_ = pressedItem_ = dragItem_ = -1;
    update();
}

QString SHeaderCtrl::GetItemText(int index, bool raw) const {
    if (index < 0 || index >= GetItemCount()) return {};
    const QString& text = items_[static_cast<size_t>(index)].text;
    // raw gives the stored text; otherwise it is passed through Translate.
    return raw ? text : Translate(text);
}

int SHeaderCtrl::GetItemWidth(int index) const {
    if (index < 0 || index >= GetItemCount()) return 0;
    return items_[static_cast<size_t>(index)].width;
}

// Widths are clamped at 0, and an unchanged width fires no event; the change event is what makes a
// multi-column list relayout its rows.
void SHeaderCtrl::SetItemWidth(int index, int width) {
    if (index < 0 || index >= GetItemCount()) return;
    width = std::max(0, width);
    Item& item = items_[static_cast<size_t>(index)];
    if (item.width == width) return;
    item.width = width;
    update();
    EventHeaderItemChanged changed(this, index, width);
    FireEvent(changed);
}

SortMark SHeaderCtrl::GetItemSort(int index) const {
    if (index < 0 || index >= GetItemCount()) return SortMark_None;
    return items_[static_cast<size_t>(index)].sort;
}

void SHeaderCtrl::SetItemSort(int index, SortMark mark) {
    if (index < 0 || index >= GetItemCount()) return;
    items_[static_cast<size_t>(index)].sort = mark;
    update();
}

// The sum of the widths before index; an index past the end gives the total. With widths 80, 120
// and 60, GetItemLeft(2) is 200.
int SHeaderCtrl::GetItemLeft(int index) const {
    int left = 0;
    for (int i = 0; i < index && i < GetItemCount(); ++i) left += items_[static_cast<size_t>(i)].width;
    return left;
}

QRect SHeaderCtrl::GetItemRect(int index) const {
    if (index < 0 || index >= GetItemCount()) return {};
    // Shifted left by the scroll offset so the heads line up with scrolled cells.
    return {GetItemLeft(index) - offset_, 0, GetItemWidth(index), height()};
}

int SHeaderCtrl::GetTotalWidth() const { return GetItemLeft(GetItemCount()); }

int SHeaderCtrl::HitTest(const QPoint& point) const {
    // The first head containing the point; zero-width heads never match.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItemRect(i).contains(point)) return i;
    }
    return -1;
}

int SHeaderCtrl::DividerAt(int x) const {
    // With fixWidth set no divider is found, so no column can be resized.
    if (fixWidth_) return -1;
    // From the last: a column dragged down to nothing can be pulled out again.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        const int edge = GetItemLeft(i) + GetItemWidth(i) - offset_;
        // With right edges at 80 and 200 and no offset, x=197 is within the reach of 4 and picks
        // column 1.
        if (std::abs(x - edge) <= kDividerReach) return i;
    }
    return -1;
}

void SHeaderCtrl::SetScrollOffset(int offset) {
    if (offset == offset_) return;
    offset_ = offset;
    update();
}

// Only items elements are read; each child becomes a column from its text attribute or, failing
// that, its trimmed element text, with width 80 when none is given.
void SHeaderCtrl::CreateChildren(const pugi::xml_node& node) {
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) continue;
        if (QString::fromUtf8(element.name()).compare("items", Qt::CaseInsensitive) != 0) {
            std::fprintf(stderr, "keylume: the header \"%s\" has no use for its \"%s\" element; it is left out\n",
                         qPrintable(GetName()), element.name());
            continue;
        }
        for (pugi::xml_node item = element.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element) continue;
            const pugi::xml_attribute width = item.attribute("width");
            const pugi::xml_attribute text = item.attribute("text");
            InsertItem(-1, QString::fromUtf8(text ? text.value() : item.text().get()).trimmed(),
                       width ? ParseInt(QString::fromUtf8(width.value())) : kDefaultColumnWidth);
        }
    }
}

// Wide enough for every column, as tall as the height attribute set.
QSize SHeaderCtrl::GetDesiredSize() const { return {GetTotalWidth(), height_}; }

bool SHeaderCtrl::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "height") {
        // The height is kept for the desired size and also passed on to the base.
        height_ = std::max(0, ParseInt(value));
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    if (lowerName == "itemskin") {
        itemSkin_ = SkinByName(value);
    } else if (lowerName == "sortskin") {
        sortSkin_ = SkinByName(value);
    } else if (lowerName == "fixwidth") {
        fixWidth_ = ParseBool(value);
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    update();
    return true;
}

void SHeaderCtrl::OnPaint(QPainter& painter) {
    // The default header colour is used only when neither a background colour nor a skin is set.
    if (BackgroundColor().isValid() || BackgroundSkin())
        DrawBackground(painter);
    else
        painter.fillRect(rect(), kHeaderBackground);
    const QColor textColor = TextColor().isValid() ? TextColor() : kHeaderText;
    painter.setFont(font());
    for (int i = 0; i < GetItemCount(); ++i) {
        const QRect head = GetItemRect(i);
        // Empty heads and heads scrolled wholly outside the control are skipped.
        if (head.isEmpty() || head.right() < 0 || head.left() > width()) continue;
        const int state = i == pressedItem_ ? 2 : (i == hoverItem_ ? 1 : 0);
        if (itemSkin_)
            itemSkin_->DrawByIndex(painter, head, state);
        else if (state != 0)
            painter.fillRect(head, state == 2 ? kHeaderPressed : kHeaderHover);

        const SortMark mark = GetItemSort(i);
        QRect textRect = head.adjusted(kHeaderTextPadding, 0, -kHeaderTextPadding, 0);
        if (mark != SortMark_None) textRect.setRight(textRect.right() - kSortMarkRoom);
        const QString text = QFontMetrics(font()).elidedText(GetItemText(i), Qt::ElideRight, textRect.width());
        // A disabled header draws its text at half opacity in the same colour.
        painter.setPen(isEnabled() ? textColor : QColor(textColor.red(), textColor.green(), textColor.blue(), 128));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        // Without an item skin, each head gets a thin separator on its right edge, 6 pixels short
        // of top and bottom.
        if (!itemSkin_) painter.fillRect(QRect(head.right(), head.top() + 6, 1, head.height() - 12), kHeaderSeparator);
        DrawSortMark(painter, head, mark);
    }
    painter.fillRect(QRect(0, height() - 1, width(), 1), kHeaderSeparator);
}

// A sort skin is drawn by index, 0 for up and 1 for down, right-aligned inside the padding;
// otherwise an 8 by 5 triangle is painted there, pointing up or down.
void SHeaderCtrl::DrawSortMark(QPainter& painter, const QRect& head, SortMark mark) {
    if (mark == SortMark_None) return;
    if (sortSkin_) {
        const QSize size = sortSkin_->GetSkinSize();
        const QRect place(head.right() - kHeaderTextPadding - size.width(), head.center().y() - size.height() / 2,
                          size.width(), size.height());
        sortSkin_->DrawByIndex(painter, place, mark == SortMark_Up ? 0 : 1);
        return;
    }
    const QPointF centre(head.right() - kHeaderTextPadding - 4.0, head.center().y() + 0.5);
    QPainterPath triangle;
    if (mark == SortMark_Up) {
        triangle.moveTo(centre + QPointF(-4, 2.5));
        triangle.lineTo(centre + QPointF(4, 2.5));
        triangle.lineTo(centre + QPointF(0, -2.5));
    } else {
        triangle.moveTo(centre + QPointF(-4, -2.5));
        triangle.lineTo(centre + QPointF(4, -2.5));
        triangle.lineTo(centre + QPointF(0, 2.5));
    }
    triangle.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, kSortMarkColor);
    painter.restore();
}

void SHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        // A press near a divider starts a resize and takes priority over pressing the head under
        // it.
        dragItem_ = DividerAt(point.x());
        if (dragItem_ >= 0) {
            dragStartX_ = point.x();
            dragStartWidth_ = GetItemWidth(dragItem_);
        } else {
            pressedItem_ = HitTest(point);
        }
        update();
    }
    SWindow::mousePressEvent(event);
}

void SHeaderCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The new width is the start width plus the distance moved: starting at x=180 with width 100,
    // moving to x=150 gives 70; moving further left stops at 0.
    if (dragItem_ >= 0) {
        SetItemWidth(dragItem_, dragStartWidth_ + point.x() - dragStartX_);
    } else {
        const int hover = HitTest(point);
        if (hover != hoverItem_) {
            hoverItem_ = hover;
            update();
        }
        // The resize cursor shows whenever the mouse is near a divider.
        if (DividerAt(point.x()) >= 0)
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
    }
    event->accept();
}

void SHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int pressed = pressedItem_;
        const bool dragged = dragItem_ >= 0;
        pressedItem_ = dragItem_ = -1;
        update();
        // A click fires only when no resize happened and the button is released over the same head
        // it was pressed on.
        if (!dragged && pressed >= 0 && HitTest(event->position().toPoint()) == pressed) {
            EventHeaderClick click(this, pressed);
            FireEvent(click);
        }
    }
    SWindow::mouseReleaseEvent(event);
}

void SHeaderCtrl::leaveEvent(QEvent* event) {
    // Leaving clears the hover and the resize cursor.
    hoverItem_ = -1;
    unsetCursor();
    update();
    SWindow::leaveEvent(event);
}

SMcListView::SMcListView() : header_(new SHeaderCtrl()) {
    header_->setParent(this);
    // A header click asks the adapter to sort by that column; returning false lets other
    // subscribers see the event too.
    header_->GetEventSet()->SubscribeEvent(kEventHeaderClick, [this](EventArgs* args) {
        SortBy(static_cast<EventHeaderClick*>(args)->iItem);
        return false;
    });
    // A column width change relays out the rows and every row's cells.
    header_->GetEventSet()->SubscribeEvent(kEventHeaderItemChanged, [this](EventArgs*) {
        UpdateLayout();
        LayoutItems();
        return false;
    });
    PlaceHeader();
}

// The typed pointer is kept for column names and sorting before the adapter is attached.
void SMcListView::SetAdapter(SMcAdapterBase* adapter) {
    mcAdapter_ = adapter;
    AttachAdapter(adapter);
}

bool SMcListView::OnChildElement(const pugi::xml_node& element) {
    // Takes only a header element: its attributes go to the header, its items become columns, and
    // the rows are placed under it.
    if (QString::fromUtf8(element.name()).compare("header", Qt::CaseInsensitive) != 0) return false;
    for (const pugi::xml_attribute& attribute : element.attributes())
        header_->SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()), true);
    header_->CreateChildren(element);
    header_->OnCreated();
    PlaceHeader();
    LayoutItems();
    return true;
}

void SMcListView::PlaceHeader() {
    // The position is rebuilt from the header height, then children and rows are laid out again so
    // the rows start below it.
    header_->SetAttribute(QStringLiteral("pos"), QStringLiteral("0,0,-0,@%1").arg(header_->GetHeaderHeight()));
    LayoutChildren();
    UpdateLayout();
}

// A hidden header takes no room above the rows.
int SMcListView::TopInset() const { return header_->isHidden() ? 0 : header_->GetHeaderHeight(); }

// The content is as wide as all columns, so columns wider than the view bring the horizontal bar.
int SMcListView::ContentWidth() const { return header_->GetTotalWidth(); }

// For each column, the adapter names a cell, found among the panel's children, that is given the
// column's left and width and the row's full height. Columns with no name, or with no such child,
// are skipped.
void SMcListView::LayoutItem(SItemPanel* panel) {
    if (!mcAdapter_) return;
    const QRect client = panel->GetClientRect();
    for (int column = 0; column < header_->GetItemCount(); ++column) {
        const QString name = mcAdapter_->GetColumnName(column);
        SWindow* cell = name.isEmpty() ? nullptr : panel->FindChildByName(name, 1);
        if (!cell) continue;
        const QRect place(header_->GetItemLeft(column), client.top(), header_->GetItemWidth(column), client.height());
        const bool resized = cell->size() != place.size();
        cell->setGeometry(place);
        if (resized && !cell->isVisible()) cell->LayoutChildren();
    }
}

// The header follows the horizontal scroll so its heads stay over their cells.
void SMcListView::OnScrolledTo(int offset) { header_->SetScrollOffset(offset); }

void SMcListView::onAdapterDestroyed(SAdapterBase* adapter) {
    // The typed pointer is cleared before the base rebuilds, so no later layout or sort uses the
    // destroyed adapter.
    if (adapter == Adapter()) mcAdapter_ = nullptr;
    SItemViewBase::onAdapterDestroyed(adapter);
}

bool SMcListView::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    // headerheight becomes the header's own height, after which the header and rows are placed
    // again.
    if (lowerName != "headerheight") return SItemViewBase::OnAttribute(lowerName, value, loading);
    header_->SetAttribute(QStringLiteral("height"), value, loading);
    PlaceHeader();
    return true;
}

void SMcListView::SortBy(int column) {
    // The adapter gets the current marks of every column and may change them; they are written
    // back only when it returns true, and only for as many columns as both the header and the list
    // have.
    if (!mcAdapter_ || column < 0 || column >= header_->GetItemCount()) return;
    std::vector<SortMark> marks;
    for (int i = 0; i < header_->GetItemCount(); ++i) marks.push_back(header_->GetItemSort(i));
    if (!mcAdapter_->OnSort(column, marks)) return;
    const int shown = std::min(header_->GetItemCount(), static_cast<int>(marks.size()));
    for (int i = 0; i < shown; ++i) header_->SetItemSort(i, marks[static_cast<size_t>(i)]);
}

}  // namespace SOUI
