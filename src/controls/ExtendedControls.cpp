/*
 * Implements the extended check box, radio box and edit box. Both toggle boxes offer each
 * attribute to a ToggleIcon first and fall back to their base class for other names. When drawing,
 * they paint the state image, if one is set, and then the icon; their text rectangle is moved past
 * the icon's size and both offsets. SEditEx swallows Enter, fires its own event instead, and
 * intercepts left-button presses and releases.
 */
#include "controls/ExtendedControls.h"

#include "config/TextNumbers.h"
#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

using namespace SOUI;

namespace {

// "%d,%d": each number that cannot be read keeps its value, and so does the
// second when the first is missing.
void ScanPoint(const QString& text, QPoint& point) {
    // The QByteArray holds the null-terminated bytes that at points into, so it must stay alive
    // while they are read.
    const QByteArray bytes = text.toUtf8();
    const char* at = bytes.constData();
    int32_t x = 0;
    const size_t read = textnumbers::ReadSigned32(at, x);
    // When the first number has no digits, both coordinates keep their values.
    if (read == 0) return;
    point.setX(x);
    at += read;
    int32_t y = 0;
    // The comma must follow the first number's last digit at once. "3, 4" sets (3, 4) because the
    // reader skips the space after the comma, but with "3 ,4" only x becomes 3.
    if (*at == ',' && textnumbers::ReadSigned32(at + 1, y) != 0) point.setY(y);
}

}  // namespace

bool ToggleIcon::TakeAttribute(const QString& lowerName, const QString& value) {
    if (lowerName == "iconskin") {
        skin = SkinByName(value);
    } else if (lowerName == "iconpos") {
        ScanPoint(value, offset);
    } else if (lowerName == "textx") {
        textOffset.setX(ParseInt(value));
    } else if (lowerName == "texty") {
        textOffset.setY(ParseInt(value));
    } else {
        return false;
    }
    return true;
}

// Without a skin the icon counts as 0 by 0, so only the offsets move the text.
QSize ToggleIcon::IconSize() const { return skin ? skin->GetSkinSize() : QSize(0, 0); }

// There is no state image until an attribute sets checkSkin_; GetDesiredSize and DrawCheckImage
// test it for null.
SCheckBoxEx::SCheckBoxEx(QWidget* parent) : SCheckBox(parent) { checkSkin_ = nullptr; }

QSize SCheckBoxEx::GetDesiredSize() const { return checkSkin_ ? checkSkin_->GetSkinSize() : SWindow::GetDesiredSize(); }

bool SCheckBoxEx::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    // Repaints only after an icon attribute was taken; base attributes leave repainting to the
    // base class.
    if (!icon_.TakeAttribute(lowerName, value)) return SCheckBox::OnAttribute(lowerName, value, loading);
    update();
    return true;
}

int SCheckBoxEx::GetCheckImageIndex() const {
    const uint32_t state = GetState();
    if (state & WndState_PushDown) return 2;
    if (state & WndState_Hover) return 1;
    // Pressed beats hovered, which beats checked. Checked with a 4-state skin gives 3; std::max
    // keeps 0 for a skin that reports no states.
    if (IsChecked()) return checkSkin_ ? std::max(0, checkSkin_->GetStates() - 1) : 0;
    return 0;
}

void SCheckBoxEx::DrawCheckImage(QPainter& painter) {
    const QRect client = GetClientRect();
    if (checkSkin_) checkSkin_->DrawByIndex(painter, client, GetCheckImageIndex());
    // The icon follows the box's state also without a state image: a toggle
    // icon (the record button's) is all that shows whether it is checked.
    if (icon_.skin)
        icon_.skin->DrawByIndex(painter, QRect(client.topLeft() + icon_.offset, icon_.IconSize()),
                                GetEightStateIndex());
}

QRect SCheckBoxEx::GetTextRect() const {
    QRect text = GetClientRect();
    // For example, a client rectangle at (0,0), iconPos "0,2", a 16-wide icon and textX 8 give a
    // text rectangle starting at x 24 and y 2.
    text.setLeft(text.left() + icon_.textOffset.x() + icon_.offset.x() + icon_.IconSize().width());
    text.setTop(text.top() + icon_.textOffset.y() + icon_.offset.y());
    return text;
}

SRadioBoxEx::SRadioBoxEx(QWidget* parent) : SRadioBox(parent) { checkSkin_ = nullptr; }

QSize SRadioBoxEx::GetDesiredSize() const { return checkSkin_ ? checkSkin_->GetSkinSize() : SWindow::GetDesiredSize(); }

bool SRadioBoxEx::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "gravity") {
        // The values must match exactly. Any other value returns false without repainting and is
        // not passed on to the base class.
        if (value == "left" || value == "top")
            gravity_ = Gravity_Near;
        else if (value == "center")
            gravity_ = Gravity_Center;
        else if (value == "right" || value == "bottom")
            gravity_ = Gravity_Far;
        else
            return false;
    } else if (!icon_.TakeAttribute(lowerName, value)) {
        return SRadioBox::OnAttribute(lowerName, value, loading);
    }
    update();
    return true;
}

int SRadioBoxEx::GetRadioImageIndex() const {
    const int states = checkSkin_ ? checkSkin_->GetStates() : 0;
    // Disabled beats checked, which beats hovered, and each index is capped by the skin's last
    // state. With 4 states the results are 3, 2 and 1; with 2 states they are 1, 1 and 1; with no
    // skin, clamp(-1, ...) gives 0.
    if (IsDisabled(true)) return std::clamp(states - 1, 0, 3);
    if (IsChecked()) return std::clamp(states - 1, 0, 2);
    if (GetState() & WndState_Hover) return std::clamp(states - 1, 0, 1);
    return 0;
}

void SRadioBoxEx::DrawCheckImage(QPainter& painter) {
    const QRect client = GetClientRect();
    if (checkSkin_) {
        QRect target = client;
        // Gravity_Near and Gravity_Far both draw over the whole client rectangle; only centre
        // shrinks the target to the skin's size.
        if (gravity_ == Gravity_Center) {
            const QSize size = checkSkin_->GetSkinSize();
            target = QRect(QPoint(client.left() + (client.width() - size.width()) / 2,
                                  client.top() + (client.height() - size.height()) / 2),
                           size);
        }
        checkSkin_->DrawByIndex(painter, target, GetRadioImageIndex());
    }
    if (icon_.skin) {
        const QSize size = icon_.IconSize();
        // With a client height of 24, a 16-high icon and iconPos y 2, the icon's top is client top
        // + 4 + 2 = 6.
        const QPoint at(client.left() + icon_.offset.x(),
                        client.top() + (client.height() - size.height()) / 2 + icon_.offset.y());
        icon_.skin->DrawByIndex(painter, QRect(at, size), GetEightStateIndex());
    }
}

QRect SRadioBoxEx::GetTextRect() const {
    QRect text = GetClientRect();
    text.setLeft(text.left() + icon_.textOffset.x() + icon_.offset.x() + icon_.IconSize().width());
    // With iconPos y 2 and textY 0, the text starts 4 below the client top.
    text.setTop(text.top() + icon_.textOffset.y() + 2 * icon_.offset.y());
    return text;
}

SEditEx::SEditEx(QWidget* parent) : SEdit(parent) {
    // Registering the event lets layouts subscribe to it by the name "on_key_enter".
    GetEventSet()->AddEvent(EventKeyEnter::EventID, QStringLiteral("on_key_enter"));
}

bool SEditEx::OnEditKeyPress(QKeyEvent* event) {
    // Both the main Return key and the keypad Enter key count. Returning true keeps either key
    // from inserting anything.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    EventKeyEnter enter(this);
    FireEvent(enter);
    return true;
}

bool SEditEx::OnEditMouseButton(QMouseEvent* event) {
    // Double clicks and other buttons return false and are not intercepted here.
    if (event->button() != Qt::LeftButton || event->type() == QEvent::MouseButtonDblClick) return false;
    // The field is enabled first, so that the focus step below finds it enabled.
    if (IsDisabled()) EnableWindow(true);
    // The editor never sees the press, so it would not take the focus itself.
    if (event->type() == QEvent::MouseButtonPress && isEnabled()) GetLineEdit()->setFocus(Qt::MouseFocusReason);
    return true;
}
