/*
 * Implements a tab control whose children are tab pages read from the layout. The pages' heads are
 * laid out in a strip along the top or left, and only the current page is shown, in the area left
 * over. HeadRects computes every head's rectangle afresh from fonts, skins and attributes on each
 * call. Hit testing, repainting, the strip and page area, and painting all derive from it, so
 * nothing is cached. Page creation, selection and resizing end in ShowCurrentPage and PlacePages,
 * which keep exactly the current page visible and every page positioned in the page area. The
 * mouse drives selection and hover and fires the tab events.
 */
#include "ui/STabCtrl.h"

#include "ui/SApp.h"
#include "ui/SListView.h"
#include "ui/SSkin.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace SOUI {

namespace {

// The look without skins: a quiet dark strip, a lighter wash under the
// hovered and current heads and a blue bar marking the current one.
const QColor kHeadAreaColor(0x1B, 0x1E, 0x24);
// These washes are translucent white, so they lighten whatever the head strip is painted with.
const QColor kHoverWash(255, 255, 255, 12);
const QColor kCurrentWash(255, 255, 255, 22);
const QColor kAccentColor(0x4C, 0x8D, 0xF0);
const QColor kDividerColor(255, 255, 255, 24);
const QColor kTextNormal(0x9A, 0xA3, 0xB2);
const QColor kTextHover(0xD5, 0xDA, 0xE3);
const QColor kTextCurrent(0xFF, 0xFF, 0xFF);
// The accent bar's thickness in pixels, on the bottom edge of a top head or the left edge of a
// left head.
constexpr int kAccentThickness = 3;
constexpr int kHeadPadding = 16;
constexpr int kIconLeft = 10;
constexpr int kIconGap = 6;
// This is the lower bound on head height and on the strip's default height.
constexpr int kMinHeadHeight = 32;

}  // namespace

// The raw title is the stored one. Otherwise it goes through Translate.
QString STabPage::GetTitle(bool raw) const {
    return raw ? title_ : Translate(title_);
}

void STabPage::SetTitle(const QString& title) {
    title_ = title;
    if (STabCtrl* owner = Owner()) owner->update();
}

void STabPage::SetIconIndex(int index) {
    iconIndex_ = index;
    if (STabCtrl* owner = Owner()) owner->update();
}

bool STabPage::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "title") {
        const SApplication* app = SApplication::getSingletonPtr();
        // The title is resolved through the application's string table when an application exists;
        // otherwise the value is taken literally.
        SetTitle(app ? app->ResolveString(value) : value);
    } else if (lowerName == "iconindex") {
        // An empty value stores -1, so DrawItemIcon falls back to the page's own position in the
        // control.
        SetIconIndex(value.trimmed().isEmpty() ? -1 : ParseInt(value));
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

void STabPage::enterEvent(QEnterEvent* event) {
    // The control stops seeing the mouse once it is over a page, so the page
    // tells it that no head is under the mouse any more.
    if (STabCtrl* owner = Owner()) owner->SetHoverItem(-1);
    SWindow::enterEvent(event);
}

// This is null when the parent is not a tab control. Each setter then stores its value without
// repainting.
STabCtrl* STabPage::Owner() const { return dynamic_cast<STabCtrl*>(parentWidget()); }

// Out-of-range indices return false and change nothing. Reselecting the current page returns true
// without an event. Otherwise the event carries the old index, which is -1 when nothing was
// selected before.
bool STabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return false;
    if (index == curSel_) return true;
    const int old = curSel_;
    curSel_ = index;
    ShowCurrentPage();
    // Only the strip is repainted for the head change; the page area changes through the
    // visibility switch.
    update(GetTitleRect());
    EventTabSelChanged changed(this, old, index);
    FireEvent(changed);
    return true;
}

STabPage* STabCtrl::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return pages_[static_cast<size_t>(index)];
}

// Example: a 60x16 title gives a width of 60 + 32 = 92 and a height of max(32, 16+16) = 32. A
// 16x16 icon adds 16 + 6, for a width of 114. An empty title still reserves one line of font
// height.
QSize STabCtrl::NaturalHeadSize(int index) const {
    const QFontMetrics metrics(font());
    const QString title = DisplayTitle(index);
    const QSize text = title.isEmpty() ? QSize(0, metrics.height()) : metrics.size(0, title);
    int width = text.width() + 2 * kHeadPadding;
    int height = std::max(kMinHeadHeight, text.height() + kHeadPadding);
    if (iconSkin_) {
        const QSize icon = iconSkin_->GetSkinSize();
        width += icon.width() + (title.isEmpty() ? 0 : kIconGap);
        height = std::max(height, icon.height() + kHeadPadding);
    }
    return {width, height};
}

std::vector<QRect> STabCtrl::HeadRects() const {
    const int count = GetItemCount();
    std::vector<QSize> sizes;
    sizes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) sizes.push_back(NaturalHeadSize(i));
    const QSize skinSize = tabSkin_ ? tabSkin_->GetSkinSize() : QSize();
    // For each axis, a positive attribute wins, then a positive skin dimension, then the measured
    // size.
    auto fixedOr = [](int attribute, int skin, int natural) {
        if (attribute > 0) return attribute;
        return skin > 0 ? skin : natural;
    };
    int widest = 0;
    int tallest = kMinHeadHeight;
    for (const QSize& size : sizes) {
        widest = std::max(widest, size.width());
        tallest = std::max(tallest, size.height());
    }

    const QRect client = GetClientRect();
    std::vector<QRect> rects;
    rects.reserve(sizes.size());
    // Heads start at tabPos_ along the strip. Each following head starts after the previous head's
    // size plus interSize_. Example: tabPos_ 10, widths 92 and 80 and a gap of 2 place the heads
    // at x 10 and 104.
    int along = tabPos_;
    for (int i = 0; i < count; ++i) {
        const QSize natural = sizes[static_cast<size_t>(i)];
        // Top heads differ in width but share the tallest height, while left heads share the
        // widest width and differ in height. Either way, the strip's cross size is uniform.
        if (align_ == Align::Top) {
            const int width = fixedOr(tabWidth_, skinSize.width(), natural.width());
            const int height = fixedOr(tabHeight_, skinSize.height(), tallest);
            rects.emplace_back(client.left() + along, client.top(), width, height);
            along += width + interSize_;
        } else {
            const int width = fixedOr(tabWidth_, skinSize.width(), widest);
            const int height = fixedOr(tabHeight_, skinSize.height(), natural.height());
            rects.emplace_back(client.left(), client.top() + along, width, height);
            along += height + interSize_;
        }
    }
    return rects;
}

QRect STabCtrl::GetItemRect(int index) const {
    if (index < 0 || index >= GetItemCount()) return {};
    // The whole vector is computed to return one entry.
    return HeadRects()[static_cast<size_t>(index)];
}

QRect STabCtrl::GetTitleRect() const {
    const QRect client = GetClientRect();
    const std::vector<QRect> heads = HeadRects();
    const QSize skinSize = tabSkin_ ? tabSkin_->GetSkinSize() : QSize();
    if (align_ == Align::Top) {
        int height = tabHeight_ > 0 ? tabHeight_ : (skinSize.height() > 0 ? skinSize.height() : kMinHeadHeight);
        // With pages, the first head fixes the strip's thickness. Without pages, the strip falls
        // back to the attribute, then the skin, then kMinHeadHeight.
        if (!heads.empty()) height = heads.front().height();
        return {client.left(), client.top(), client.width(), std::min(height, client.height())};
    }
    // A left strip with no pages, no tabWidth and no skin width is 0 wide, so the page area takes
    // the whole client.
    int width = tabWidth_ > 0 ? tabWidth_ : (skinSize.width() > 0 ? skinSize.width() : 0);
    if (!heads.empty()) width = heads.front().width();
    // The strip is clamped to the client rectangle, so it never pushes the page area out of the
    // window.
    return {client.left(), client.top(), std::min(width, client.width()), client.height()};
}

QRect STabCtrl::GetPageRect() const {
    QRect area = GetClientRect();
    const QRect title = GetTitleRect();
    if (align_ == Align::Top)
        area.setTop(title.bottom() + 1);
    else
        area.setLeft(title.right() + 1);
    return area;
}

// Returns the first head containing the point. Gaps between heads and the rest of the strip give
// -1.
int STabCtrl::HitTest(const QPoint& point) const {
    const std::vector<QRect> heads = HeadRects();
    for (size_t i = 0; i < heads.size(); ++i) {
        if (heads[i].contains(point)) return static_cast<int>(i);
    }
    return -1;
}

// Accepts only elements whose tag matches the page tag, compared case-insensitively. Other
// elements, and any tag whose class is not a tab page, are reported on stderr and skipped.
void STabCtrl::CreateChildren(const pugi::xml_node& node) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return;
    const QString pageTag = GetPageTag();
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) continue;
        const QString tag = QString::fromUtf8(element.name());
        if (tag.compare(pageTag, Qt::CaseInsensitive) != 0) {
            std::fprintf(stderr, "keylume: the tab control \"%s\" takes \"%s\" pages only; its \"%s\" is left out\n",
                         qPrintable(GetName()), qPrintable(pageTag), qPrintable(tag));
            continue;
        }
        SWindow* window = app->CreateWindowByName(tag);
        if (!window->IsClass(STabPage::GetClassName())) {
            std::fprintf(stderr, "keylume: the class of the tag \"%s\" is not a tab page; the element is left out\n",
                         qPrintable(tag));
            delete window;
            continue;
        }
        auto* page = static_cast<STabPage*>(window);
        // The page is reparented before its attributes are set, so its title and icon setters
        // reach this control through Owner().
        page->setParent(this);
        for (const pugi::xml_attribute& attribute : element.attributes())
            page->SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()), true);
        page->CreateChildren(element);
        page->OnCreated();
        // A page is added only after its own children are built and OnCreated has run. Until then,
        // GetItemCount does not count it.
        pages_.push_back(page);
    }
    if (curSel_ < 0 || curSel_ >= GetItemCount()) {
        // A current selection that is already valid is kept. Otherwise a valid initial "curSel" is
        // used, then the first page, or -1 when there are no pages.
        curSel_ = initialSel_ >= 0 && initialSel_ < GetItemCount() ? initialSel_ : (pages_.empty() ? -1 : 0);
    }
    ShowCurrentPage();
    PlacePages();
}

void STabCtrl::ShowCurrentPage() {
    // Hide first so that two pages never show at once.
    for (int i = 0; i < GetItemCount(); ++i) {
        // With curSel_ at -1, every page is hidden.
        if (i != curSel_) pages_[static_cast<size_t>(i)]->SetVisible(false);
    }
    if (STabPage* page = GetItem(curSel_)) page->SetVisible(true);
}

void STabCtrl::PlacePages() {
    const QRect client = GetClientRect();
    const QRect area = GetPageRect();
    // The position is the page area's offset inside the client. Example: a top strip 32 high gives
    // "0,32,-0,-0".
    const QString position =
        QStringLiteral("%1,%2,-0,-0").arg(area.left() - client.left()).arg(area.top() - client.top());
    for (STabPage* page : pages_) page->SetAttribute(QStringLiteral("pos"), position);
    // Re-runs the layout so the new positions take effect.
    LayoutChildren();
}

// The leave event for the old head fires before the hover event for the new one. Each head
// involved is repainted.
void STabCtrl::SetHoverItem(int index) {
    if (index == hoverItem_) return;
    const int old = hoverItem_;
    hoverItem_ = index;
    if (old >= 0) {
        InvalidateItem(old);
        EventTabItemLeave leave(this, old);
        FireEvent(leave);
    }
    if (index >= 0) {
        InvalidateItem(index);
        EventTabItemHover hover(this, index);
        FireEvent(hover);
    }
}

int STabCtrl::GetItemState(int index) const {
    // The current head shows as current even while hovered.
    if (index == curSel_) return TabHead_Current;
    if (index == hoverItem_) return TabHead_Hover;
    return TabHead_Normal;
}

void STabCtrl::InvalidateItem(int index) {
    const QRect rect = GetItemRect(index);
    // The widened current head and the gaps reach beyond the head itself.
    if (!rect.isEmpty()) update(rect.adjusted(-interSize_, -interSize_, interSize_, interSize_));
}

QString STabCtrl::DisplayTitle(int index) const {
    const STabPage* page = GetItem(index);
    if (!page) return {};
    const QString title = page->GetTitle();
    if (textDir_ == TextDir::Horizontal) return title;
    QStringList letters;
    // Each QChar gets its own line. Example: "Tab" becomes "T\na\nb", which NaturalHeadSize then
    // measures as three lines.
    for (const QChar letter : title) letters.append(QString(letter));
    return letters.join('\n');
}

QRect STabCtrl::GetIconRect(const QRect& head) const {
    if (!iconSkin_) return {};
    const QSize size = iconSkin_->GetSkinSize();
    // A negative offset means automatic placement: 10px from the head's left edge and centred
    // vertically. Example: a 32-high head with a 16-high icon gives y 8.
    const int x = iconOffset_.x() >= 0 ? iconOffset_.x() : kIconLeft;
    const int y = iconOffset_.y() >= 0 ? iconOffset_.y() : (head.height() - size.height()) / 2;
    return {head.left() + x, head.top() + y, size.width(), size.height()};
}

void STabCtrl::OnPaint(QPainter& painter) {
    DrawBackground(painter);
    DrawHeads(painter);
    const QRect pageArea = GetPageRect();
    // The frame skin covers the page area; otherwise a 1px divider is drawn on the strip's last
    // row or column, next to the pages.
    if (frameSkin_) {
        frameSkin_->DrawByIndex(painter, pageArea, 0);
    } else if (align_ == Align::Top) {
        painter.fillRect(QRect(pageArea.left(), pageArea.top() - 1, pageArea.width(), 1), kDividerColor);
    } else {
        painter.fillRect(QRect(pageArea.left() - 1, pageArea.top(), 1, pageArea.height()), kDividerColor);
    }
}

void STabCtrl::DrawHeads(QPainter& painter) {
    const QRect title = GetTitleRect();
    painter.save();
    // The clip keeps heads that run past the strip, such as heads beyond the client width, from
    // spilling into the page area.
    painter.setClipRect(title);
    // The dark strip colour is used only when neither a background colour nor a background skin is
    // set.
    if (!BackgroundColor().isValid() && !BackgroundSkin()) painter.fillRect(title, kHeadAreaColor);
    const std::vector<QRect> heads = HeadRects();
    for (size_t i = 0; i < heads.size(); ++i) {
        // The gap skin is drawn only between heads, never before the first head or after the last.
        if (i > 0 && interSkin_ && interSize_ > 0) {
            const QRect& previous = heads[i - 1];
            const QRect gap = align_ == Align::Top
                                  ? QRect(previous.right() + 1, heads[i].top(), interSize_, heads[i].height())
                                  : QRect(heads[i].left(), previous.bottom() + 1, heads[i].width(), interSize_);
            interSkin_->DrawByIndex(painter, gap, 0);
        }
        const int index = static_cast<int>(i);
        DrawItem(painter, heads[i], index, GetItemState(index));
    }
    painter.restore();
}

void STabCtrl::DrawItem(QPainter& painter, const QRect& rect, int index, int state) {
    // Heads with an empty rectangle, such as a zero tabWidth from the skin, are skipped
    // completely.
    if (rect.isEmpty()) return;
    DrawItemBackground(painter, rect, state);
    DrawItemIcon(painter, GetIconRect(rect), index, state);
    DrawItemText(painter, rect, index, state);
}

void STabCtrl::DrawItemBackground(QPainter& painter, const QRect& rect, int state) {
    if (tabSkin_) {
        // The head state (normal, hover or current) is used directly as the skin's state index.
        tabSkin_->DrawByIndex(painter, rect, state);
        return;
    }
    if (state == TabHead_Hover) painter.fillRect(rect, kHoverWash);
    if (state != TabHead_Current) return;
    painter.fillRect(rect, kCurrentWash);
    // Example: a top head at y 0 with height 32 gets its bar on rows 29 to 31.
    const QRect bar = align_ == Align::Top
                          ? QRect(rect.left(), rect.bottom() + 1 - kAccentThickness, rect.width(), kAccentThickness)
                          : QRect(rect.left(), rect.top(), kAccentThickness, rect.height());
    painter.fillRect(bar, kAccentColor);
}

void STabCtrl::DrawItemIcon(QPainter& painter, const QRect& iconRect, int index, int) {
    const STabPage* page = GetItem(index);
    if (!iconSkin_ || !page || iconRect.isEmpty()) return;
    // The page's own icon index is used when set; otherwise the index is the head's position.
    iconSkin_->DrawByIndex(painter, iconRect, page->GetIconIndex() >= 0 ? page->GetIconIndex() : index);
}

void STabCtrl::DrawItemText(QPainter& painter, const QRect& rect, int index, int state) {
    const QString title = DisplayTitle(index);
    if (title.isEmpty()) return;
    QColor color;
    if (state == TabHead_Current)
        color = colorTextSel_.isValid() ? colorTextSel_ : kTextCurrent;
    else if (state == TabHead_Hover)
        color = colorTextHover_.isValid() ? colorTextHover_ : kTextHover;
    else
        color = TextColor().isValid() ? TextColor() : kTextNormal;
    // Disabled text keeps its colour at half the alpha.
    if (!isEnabled()) color.setAlpha(color.alpha() / 2);

    QRect area = rect;
    int alignment = Qt::AlignCenter;
    if (textOffset_.x() >= 0) {
        area.setLeft(rect.left() + textOffset_.x());
        // A text x offset replaces horizontal centring with left alignment from that offset.
        alignment = (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    } else if (iconSkin_ && iconOffset_.x() < 0) {
        // Centred in what the icon leaves free.
        area.setLeft(GetIconRect(rect).right() + 1 + kIconGap);
    }
    if (textOffset_.y() >= 0) {
        area.setTop(rect.top() + textOffset_.y());
        // A text y offset likewise switches to top alignment.
        alignment = (alignment & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
    }
    painter.save();
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(area, alignment, title);
    painter.restore();
}

bool STabCtrl::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "cursel") {
        // Before any page exists, the index is kept for CreateChildren; afterwards, it selects the
        // page at once.
        if (pages_.empty())
            initialSel_ = ParseInt(value);
        else
            SetCurSel(ParseInt(value));
        return true;
    }
    // These animation attributes are accepted and have no effect.
    if (lowerName == "animatesteps" || lowerName == "animatetype" || lowerName == "interpolator") return true;
    if (lowerName == "tabwidth") {
        tabWidth_ = ParseInt(value);
    } else if (lowerName == "tabheight") {
        tabHeight_ = ParseInt(value);
    } else if (lowerName == "tabpos") {
        tabPos_ = ParseInt(value);
    } else if (lowerName == "tabintersize") {
        // Negative gaps are stored as 0.
        interSize_ = std::max(0, ParseInt(value));
    } else if (lowerName == "tabinterskin") {
        interSkin_ = SkinByName(value);
    } else if (lowerName == "tabskin") {
        tabSkin_ = SkinByName(value);
    } else if (lowerName == "iconskin") {
        iconSkin_ = SkinByName(value);
    } else if (lowerName == "frameskin") {
        frameSkin_ = SkinByName(value);
    } else if (lowerName == "icon-x") {
        iconOffset_.setX(ParseInt(value));
    } else if (lowerName == "icon-y") {
        iconOffset_.setY(ParseInt(value));
    } else if (lowerName == "text-x") {
        textOffset_.setX(ParseInt(value));
    } else if (lowerName == "text-y") {
        textOffset_.setY(ParseInt(value));
    } else if (lowerName == "tabalign") {
        // Only "left", with any case and surrounding space, gives a left strip; any other value
        // gives a top strip.
        align_ = value.trimmed().compare("left", Qt::CaseInsensitive) == 0 ? Align::Left : Align::Top;
    } else if (lowerName == "textdir") {
        const QString direction = value.trimmed().toLower();
        textDir_ = direction == "vertical" || direction == "ver" || direction == "1" ? TextDir::Vertical
                                                                                     : TextDir::Horizontal;
    } else if (lowerName == "colortexthover") {
        colorTextHover_ = ColorByName(value);
    } else if (lowerName == "colortextsel") {
        colorTextSel_ = ColorByName(value);
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    // Outside loading, a changed head attribute can change the strip, so the pages are placed
    // again. During loading, CreateChildren places them once at the end.
    if (!loading) PlacePages();
    update();
    return true;
}

void STabCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int hit = HitTest(event->position().toPoint());
        // A press on a gap or on empty strip space changes nothing. The base handler runs in every
        // case.
        if (hit >= 0) SetCurSel(hit);
    }
    SWindow::mousePressEvent(event);
}

void STabCtrl::mouseMoveEvent(QMouseEvent* event) {
    SetHoverItem(HitTest(event->position().toPoint()));
    // The event is accepted here and not passed on to SWindow.
    event->accept();
}

void STabCtrl::leaveEvent(QEvent* event) {
    // Leaving the control clears the hover and fires the leave event for the hovered head.
    SetHoverItem(-1);
    SWindow::leaveEvent(event);
}

void STabCtrl::resizeEvent(QResizeEvent* event) {
    // The page area follows the client size, so the pages are repositioned before the base handler
    // runs.
    PlacePages();
    SWindow::resizeEvent(event);
}

// This makes the tab tags and the list view tags creatable through the application.
void RegisterTabAndListClasses(SApplication& app) {
    app.RegisterWindowClass<STabCtrl>();
    app.RegisterWindowClass<STabPage>();
    app.RegisterWindowClass<SListView>();
    app.RegisterWindowClass<SMcListView>();
    app.RegisterWindowClass<SHeaderCtrl>();
}

}  // namespace SOUI
