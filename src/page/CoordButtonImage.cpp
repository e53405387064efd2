/*
 * Turns a key map file into clickable key rectangles drawn over a skin image. ReadCoordButtons
 * reads the first `positions` element into a list of keys, which OnCreated loads from the layout's
 * coords attribute, relative to the program folder. The control sees the host window's mouse
 * messages through a message filter and converts host coordinates to its own with Origin. Left
 * clicks go to the listener and, unless it takes them, check keys by the click type; in selection
 * mode releases and left drags mark keys selected and publish the selection. OnPaint layers the
 * skin, key colours, the skin's hover and checked parts, foregrounds and selection frames.
 */
#include "page/CoordButtonImage.h"

#include "ui/SApp.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>

namespace {

using SOUI::SHostWnd;

// Marks "no point" for the press and current points; the bands are drawn only while a press is
// active.
constexpr QPoint kNoPoint(-1, -1);
constexpr int kFrameRadius = 1;
// Indices of skin states; a state is used only when the skin has more states than its index.
constexpr int kHoverState = 1;
constexpr int kCheckedState = 2;
constexpr int kDisabledState = 3;

// Attribute and element names match without regard to case: "RECT" reads as "rect".
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// A decimal number at text[pos] as "%d" reads one: white space, a sign,
// digits. Its size is capped far beyond 32 bits, so that saturating to the
// field's type gives the nearest value. False when there are no digits.
bool ScanNumber(std::string_view text, size_t& pos, int64_t& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // Digits past the cap keep the magnitude at 2^40, so "99999999999999" saturates to INT32_MAX
    // in ToInt32 instead of wrapping.
    constexpr int64_t kCap = int64_t{1} << 40;
    const size_t digits = pos;
    int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        magnitude = std::min(kCap, magnitude * 10 + (text[pos] - '0'));
    // No digits, as in "" or "-", leaves value and reports false; pos has already passed any
    // spaces and sign.
    if (pos == digits) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t ReadInt(std::string_view text) {
    size_t pos = 0;
    int64_t value = 0;
    return ScanNumber(text, pos, value) ? ToInt32(value) : 0;
}

// A colour; a negative number is no colour.
uint32_t ReadColour(std::string_view text) {
    size_t pos = 0;
    int64_t value = 0;
    if (!ScanNumber(text, pos, value)) return 0;
    // Negative values clamp to 0, no colour, and values beyond 32 bits clamp to 0xFFFFFFFF.
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
}

// "x,y,w,h" with the spaces removed, read as "%d,%d,%d,%d" reads it: the
// numbers up to the first that does not read stay 0.
CoordButtonInfo::Rect ReadRect(std::string_view text) {
    std::string packed(text);
    std::erase(packed, ' ');
    int64_t numbers[4] = {0, 0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= packed.size() || packed[pos] != ',') break;
            ++pos;
        }
        if (!ScanNumber(packed, pos, numbers[i])) break;
    }
    const int32_t x = ToInt32(numbers[0]);
    const int32_t y = ToInt32(numbers[1]);
    // Width and height become right and bottom: "10, 20, 30, 40" gives left 10, top 20, right 40,
    // bottom 60, the sums clamped to 32 bits.
    return {x, y, ToInt32(int64_t{x} + ToInt32(numbers[2])), ToInt32(int64_t{y} + ToInt32(numbers[3]))};
}

// seq is the key's position in the list; unknown attributes are ignored, and a repeated attribute
// name leaves the last value read.
CoordButtonInfo ReadKey(const pugi::xml_node& node, int32_t seq) {
    CoordButtonInfo key;
    key.seq = seq;
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        const char* name = attribute.name();
        const std::string_view value = attribute.value();
        if (SameName(name, "id"))
            key.id = ReadInt(value);
        else if (SameName(name, "value"))
            key.value = ReadInt(value);
        else if (SameName(name, "index"))
            key.index = ReadInt(value);
        else if (SameName(name, "name"))
            key.name = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toStdWString();
        else if (SameName(name, "rect"))
            key.rect = ReadRect(value);
        else if (SameName(name, "bground"))
            key.bground = ReadColour(value);
        else if (SameName(name, "fground"))
            key.fground = ReadColour(value);
    }
    return key;
}

// Half-open, as key rectangles are: a band whose right or bottom lies before
// its left or top holds nothing.
bool Contains(const CoordButtonInfo::Rect& rect, int x, int y) {
    // The right and bottom edges are outside: a key from 10 to 40 holds x 39 but not 40.
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

bool Contains(const CoordButtonInfo::Rect& rect, const QPoint& point) { return Contains(rect, point.x(), point.y()); }

// A key for painting. A file may put keys anywhere; painting needs only
// what meets the control, and the coordinates stay far from overflowing.
QRect ToQRect(const CoordButtonInfo::Rect& rect) {
    // Clamping to ±2^20 keeps the later subtraction and Qt's width arithmetic within int; QRect's
    // right and bottom are inclusive, hence the minus 1.
    const auto near = [](int32_t value) { return static_cast<int>(std::clamp<int64_t>(value, -(1 << 20), 1 << 20)); };
    return QRect(QPoint(near(rect.left), near(rect.top)), QPoint(near(rect.right) - 1, near(rect.bottom) - 1));
}

}  // namespace

std::vector<CoordButtonInfo> ReadCoordButtons(const QString& path) {
    std::vector<CoordButtonInfo> keys;
    pugi::xml_document document;
    // A file that is missing or does not parse gives an empty list.
    if (!document.load_file(QFile::encodeName(path).constData(), pugi::parse_default, pugi::encoding_auto)) return keys;
    for (const pugi::xml_node& top : document.children()) {
        if (top.type() != pugi::node_element || !SameName(top.name(), "positions")) continue;
        // Every child node of the first matching element becomes a key; later top-level elements
        // are not read.
        for (const pugi::xml_node& child : top.children())
            keys.push_back(ReadKey(child, static_cast<int32_t>(keys.size())));
        break;
    }
    return keys;
}

CoordButtonImage::CoordButtonImage(QWidget* parent)
    : SWindow(parent), framePen_(SOUI::MakePen(SOUI::PenStyle::Dash, 2, SOUI::ColorFromRgba(0xFFFFFFFF))) {}

CoordButtonImage::~CoordButtonImage() {
    // Only a host found in OnCreated has the filter, so only then is it removed.
    if (host_) host_->RemoveMessageFilter(this);
}

void CoordButtonImage::OnCreated() {
    const SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (app && !coordsFile_.isEmpty()) {
        // Layouts may name the file the Windows way.
        QString name = coordsFile_;
        name.replace('\\', '/');
        // A name without a leading slash gets one, so "maps\\k.xml" becomes appdir/maps/k.xml.
        const QString path = app->GetAppDir() + (name.startsWith('/') ? QString() : QStringLiteral("/")) + name;
        keys_ = ReadCoordButtons(path);
        // An empty list is reported whether the file is missing or just holds no keys;
        // QFileInfo::exists decides which reason is given.
        if (keys_.empty())
            app->NoteLoadFailure({coordsFile_, path,
                                  QFileInfo::exists(path) ? QStringLiteral("not a key map") : QStringLiteral("missing")});
    }
    SWindow::OnCreated();
    // The filter is added only once, even if OnCreated runs again.
    if (!host_) {
        host_ = SHostWnd::FromWidget(this);
        if (host_) host_->AddMessageFilter(this);
    }
}

void CoordButtonImage::SetListener(std::unique_ptr<IListenerProxy> listener) { listener_ = std::move(listener); }

void CoordButtonImage::SetSelectionMode(bool on) {
    selectionMode_ = on;
    update();
}

void CoordButtonImage::SetDrawForeground(bool on) {
    drawForegrounds_ = on;
    update();
}

const CoordButtonInfo* CoordButtonImage::GetKey(int position) const {
    // Positions outside the list give null, so the getters below return 0 or false and the setters
    // do nothing.
    return position >= 0 && position < GetKeyCount() ? &keys_[static_cast<size_t>(position)] : nullptr;
}

CoordButtonInfo* CoordButtonImage::MutableKey(int position) {
    return position >= 0 && position < GetKeyCount() ? &keys_[static_cast<size_t>(position)] : nullptr;
}

uint32_t CoordButtonImage::GetKeyForeground(int position) const {
    const CoordButtonInfo* key = GetKey(position);
    return key ? key->fground : 0;
}

void CoordButtonImage::SetKeyForeground(int position, uint32_t rgba) {
    if (CoordButtonInfo* key = MutableKey(position)) key->fground = rgba;
}

bool CoordButtonImage::IsKeyChecked(int position) const {
    const CoordButtonInfo* key = GetKey(position);
    return key && key->checked;
}

void CoordButtonImage::SetKeyChecked(int position, bool checked) {
    if (CoordButtonInfo* key = MutableKey(position)) key->checked = checked;
}

// The skin's size when there is one, so the key coordinates match the drawn image.
QSize CoordButtonImage::GetDesiredSize() const { return skin_ ? skin_->GetSkinSize() : SWindow::GetDesiredSize(); }

bool CoordButtonImage::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    const SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (lowerName == "select") {
        // Only "0" and "false" in any case turn selection off; any other value, including an empty
        // one, turns it on.
        selectionMode_ = value != "0" && value.compare("false", Qt::CaseInsensitive) != 0;
    } else if (lowerName == "type") {
        clickType_ = SOUI::ParseInt(value);
    } else if (lowerName == "skin") {
        skin_ = SOUI::SkinByName(value);
        update();
    } else if (lowerName == "coords") {
        coordsFile_ = app ? app->ResolveString(value) : value;
    } else {
        // The tip is kept for ShowToolTip and still handed to the base class.
        if (lowerName == "tip") layoutTip_ = app ? app->ResolveString(value) : value;
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

// The filter sees messages for the whole host in host coordinates; each handler checks the point
// against this control itself, and a hidden control ignores them all.
void CoordButtonImage::PreTranslateMessage(const SOUI::SMessage& message) {
    if (!isVisible()) return;
    switch (message.message) {
        case SOUI::WM_LBUTTONDOWN:
            OnLeftDown(message.pt);
            break;
        case SOUI::WM_LBUTTONUP:
            OnLeftUp(message.pt);
            break;
        case SOUI::WM_MOUSEMOVE:
            OnMouseMove(message.pt);
            break;
        case SOUI::WM_RBUTTONDOWN:
            OnRightDown(message.pt);
            break;
        case SOUI::WM_RBUTTONUP:
            OnRightUp();
            break;
        case SOUI::WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        default:
            break;
    }
}

// The control's top-left corner in host coordinates; without a host it is (0, 0).
QPoint CoordButtonImage::Origin() const { return host_ ? mapTo(host_.data(), QPoint(0, 0)) : QPoint(0, 0); }

QRect CoordButtonImage::RectInHost() const { return QRect(Origin(), size()); }

// The first key in list order wins where keys overlap.
CoordButtonInfo* CoordButtonImage::KeyAt(const QPoint& point) {
    const auto found =
        std::find_if(keys_.begin(), keys_.end(), [&](const CoordButtonInfo& key) { return Contains(key.rect, point); });
    return found == keys_.end() ? nullptr : &*found;
}

CoordButtonInfo* CoordButtonImage::FirstKeyWithId(int id) {
    const auto found =
        std::find_if(keys_.begin(), keys_.end(), [&](const CoordButtonInfo& key) { return key.id == id; });
    return found == keys_.end() ? nullptr : &*found;
}

// Type 1 works like a radio group whose checked key can be unchecked again, type 2 toggles one
// key, and any other type checks nothing.
void CoordButtonImage::CheckByClick(int id) {
    CoordButtonInfo* key = FirstKeyWithId(id);
    if (!key) return;
    const bool wasChecked = key->checked;
    if (clickType_ == 1) {
        for (CoordButtonInfo& each : keys_) each.checked = false;
        key->checked = !wasChecked;
    } else if (clickType_ == 2) {
        key->checked = !wasChecked;
    }
}

void CoordButtonImage::OnLeftDown(const QPoint& point) {
    // A press elsewhere in the host (a slider, a tab head) is no click and
    // no rubber band of the map, even when the mouse then moves over it.
    if (!RectInHost().contains(point)) return;
    leftPressed_ = true;
    leftPressPoint_ = point;
    currentPoint_ = point;
    pressedId_ = -1;
    // Keys are kept in the control's own coordinates, so the host point is shifted by Origin
    // first.
    const QPoint local = point - Origin();
    if (const CoordButtonInfo* key = KeyAt(local)) {
        // The listener gets a copy of the key rather than a reference into keys_.
        const CoordButtonInfo pressed = *key;
        // When the listener returns false the key is checked by click type; with no listener
        // nothing is checked.
        if (listener_ && !listener_->OnClick(pressed.id, pressed.seq, pressed, false, local.x(), local.y()))
            CheckByClick(pressed.id);
        pressedId_ = pressed.id;
    }
    update();
}

void CoordButtonImage::OnLeftUp(const QPoint& point) {
    if (!leftPressed_) return;
    // A control of zero size takes no release, though the press state is still cleared below.
    if (!RectInHost().isEmpty()) {
        const QPoint local = point - Origin();
        if (!selectionMode_) {
            // A click is reported only when the release lands on a key with the pressed id;
            // pressedId_ is -1 after a press outside any key, which matches no key.
            const auto released = std::find_if(keys_.begin(), keys_.end(), [&](const CoordButtonInfo& key) {
                return key.id == pressedId_ && Contains(key.rect, local);
            });
            if (released != keys_.end()) {
                const CoordButtonInfo key = *released;
                if (listener_) listener_->OnClick(key.id, key.seq, key, true, local.x(), local.y());
                pressedId_ = -1;
            }
        } else {
            const QPoint pressLocal = leftPressPoint_ - Origin();
            // The first key holding both the press point and the release point has its selection
            // flipped; the selection is published after every release, flipped or not.
            const auto toggled = std::find_if(keys_.begin(), keys_.end(), [&](const CoordButtonInfo& key) {
                return Contains(key.rect, local) && Contains(key.rect, pressLocal);
            });
            if (toggled != keys_.end()) toggled->selected = !toggled->selected;
            PublishSelection();
        }
    }
    leftPressed_ = false;
    leftPressPoint_ = kNoPoint;
    update();
}

void CoordButtonImage::OnMouseMove(const QPoint& point) {
    // A right drag deselects keys inside its band, which works in either mode; a left drag in
    // selection mode selects them.
    if (rightDragging_) {
        currentPoint_ = point;
        MarkKeysInBand(rightPressPoint_, point, false);
    } else if (leftPressed_) {
        currentPoint_ = point;
        if (selectionMode_) MarkKeysInBand(leftPressPoint_, point, true);
        // Hover is cleared while the left button is held, so no key is lit while dragging.
        if (CoordButtonInfo* hovered = FirstKeyWithId(hoveredId_)) hovered->hover = false;
        hoveredId_ = -1;
    } else {
        // Hover tracking runs only with no button down, and the point is not checked against the
        // control, only against the keys.
        CoordButtonInfo* key = KeyAt(point - Origin());
        const int id = key ? key->id : -1;
        if (key) key->hover = true;
        // Only the key with the old hover id is cleared, and only when the id under the mouse has
        // changed.
        if (id != hoveredId_) {
            if (CoordButtonInfo* old = FirstKeyWithId(hoveredId_)) old->hover = false;
        }
        hoveredId_ = id;
        if (!key) currentPoint_ = kNoPoint;
        ShowToolTip(key ? QString::fromStdWString(key->name) : QString());
    }
    update();
}

void CoordButtonImage::OnRightDown(const QPoint& point) {
    if (!RectInHost().contains(point)) return;
    rightDragging_ = true;
    rightPressPoint_ = point;
    currentPoint_ = point;
    update();
}

void CoordButtonImage::OnRightUp() {
    rightDragging_ = false;
    rightPressPoint_ = kNoPoint;
    update();
}

void CoordButtonImage::OnMouseLeave() {
    // Leaving ends any press or drag without a click, so the next release in the host is ignored.
    leftPressed_ = false;
    rightDragging_ = false;
    leftPressPoint_ = kNoPoint;
    rightPressPoint_ = kNoPoint;
    currentPoint_ = kNoPoint;
    ShowToolTip(QString());
    if (CoordButtonInfo* hovered = FirstKeyWithId(hoveredId_)) hovered->hover = false;
    hoveredId_ = -1;
    // Publishing here delivers selections a left drag made before the mouse left, since no release
    // follows.
    if (selectionMode_) PublishSelection();
    update();
}

void CoordButtonImage::PublishSelection() {
    // Nothing is published while the control or a parent is disabled.
    if (!listener_ || IsDisabled(true)) return;
    std::vector<CoordButtonInfo> selected;
    std::copy_if(keys_.begin(), keys_.end(), std::back_inserter(selected),
                 [](const CoordButtonInfo& key) { return key.selected; });
    listener_->OnSelectionChanged(std::move(selected));
}

// The band runs half-open from `from` to `to` in local coordinates; a key is marked only when both
// its top-left and bottom-right corners lie inside it.
void CoordButtonImage::MarkKeysInBand(const QPoint& from, const QPoint& to, bool selected) {
    const QPoint origin = Origin();
    const CoordButtonInfo::Rect band{from.x() - origin.x(), from.y() - origin.y(), to.x() - origin.x(),
                                     to.y() - origin.y()};
    for (CoordButtonInfo& key : keys_) {
        if (Contains(band, key.rect.left, key.rect.top) && Contains(band, key.rect.right, key.rect.bottom))
            key.selected = selected;
    }
}

void CoordButtonImage::ShowToolTip(const QString& keyName) {
    // A key's name is shown as it is: "B" is a key, not the word a
    // translation has for "B".
    if (keyName.isEmpty())
        SetToolTipText(layoutTip_);
    else
        setToolTip(keyName);
}

void CoordButtonImage::OnPaint(QPainter& painter) {
    const bool enabled = !IsDisabled(true);
    if (skin_) {
        // A disabled control uses the skin's disabled state only when the skin has one; otherwise
        // the normal state.
        const int state = !enabled && skin_->GetStates() > kDisabledState ? kDisabledState : 0;
        skin_->DrawByIndex(painter, rect(), state);
    }
    // Background colours go under the skin's hover and checked parts, so those parts draw over
    // them.
    for (const CoordButtonInfo& key : keys_) {
        if (key.bground != 0) SOUI::FillRect(painter, ToQRect(key.rect), SOUI::ColorFromRgba(key.bground));
    }
    // Hover and checked parts are drawn only while enabled.
    if (skin_ && enabled) {
        if (skin_->GetStates() > kHoverState) PaintStateParts(painter, kHoverState, &CoordButtonInfo::hover);
        if (skin_->GetStates() > kCheckedState) PaintStateParts(painter, kCheckedState, &CoordButtonInfo::checked);
    }
    // Foregrounds are painted last of the key colours and cover the state parts beneath them.
    if (drawForegrounds_) {
        for (const CoordButtonInfo& key : keys_) {
            if (key.fground != 0) SOUI::FillRect(painter, ToQRect(key.rect), SOUI::ColorFromRgba(key.fground));
        }
    }
    if (!selectionMode_) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(framePen_);
    // With the pen of width 2, half is 1, and each frame is shifted by that amount around its
    // key's area.
    const int half = framePen_.width() / 2;
    for (const CoordButtonInfo& key : keys_) {
        if (!key.selected) continue;
        const QRect area = ToQRect(key.rect);
        const QRectF frame(QPointF(area.left() - half, area.top() + half),
                           QPointF(area.right() + 1 - half, area.bottom() + 1 + half));
        painter.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
    }
    if (rightDragging_)
        PaintBand(painter, rightPressPoint_, currentPoint_,
                  SOUI::MakePen(SOUI::PenStyle::Dot, framePen_.width(), framePen_.color()));
    else if (leftPressed_)
        PaintBand(painter, leftPressPoint_, currentPoint_, framePen_);
}

void CoordButtonImage::PaintStateParts(QPainter& painter, int state, bool CoordButtonInfo::*flag) const {
    // With no key carrying the flag, the skin state is not rendered at all.
    if (std::none_of(keys_.begin(), keys_.end(), [&](const CoordButtonInfo& key) { return key.*flag; })) return;
    // The whole state image is rendered once at the control's size, and only the key rectangles
    // are copied from it.
    const QImage parts = skin_->RenderState(state, size());
    for (const CoordButtonInfo& key : keys_) {
        if (!(key.*flag)) continue;
        // Intersecting with rect() keeps keys placed partly or wholly outside the control from
        // reaching past it.
        const QRect part = ToQRect(key.rect) & rect();
        if (!part.isEmpty()) SOUI::CopyOr(painter, part, parts, part);
    }
}

void CoordButtonImage::PaintBand(QPainter& painter, const QPoint& from, const QPoint& to, const QPen& pen) const {
    const QPoint origin = Origin();
    // Normalising lets a drag in any direction draw its band; the band is clipped to the control.
    const QRectF band = QRectF(QPointF(from - origin), QPointF(to - origin)).normalized() & QRectF(rect());
    if (band.isEmpty()) return;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(band, kFrameRadius, kFrameRadius);
}
