/*
 * Wraps a QSlider laid over the client rectangle: the slider takes all input and holds range and
 * value, while this window repaints itself from up to three skins or leaves the painting to a dark
 * style sheet. The slider's valueChanged signal is the only path to EventSliderPos. Every setter
 * from code wraps its slider call in a QSignalBlocker, so code-driven changes, including the value
 * clamping that a new range can cause, stay silent. ApplyStyle must run again after any change of
 * orientation or skin, because the style sheet depends on both.
 */
#include "ui/SSliderBar.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"
#include "ui/SStdCtrls.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

#include <algorithm>

namespace SOUI {

// Starts horizontal with range 0..100 and page step 10, the same step SetRange would derive for
// that range.
SSliderBar::SSliderBar(QWidget* parent) : SWindow(parent), slider_(new QSlider(Qt::Horizontal, this)) {
    slider_->setGeometry(GetClientRect());
    slider_->setRange(0, 100);
    slider_->setPageStep(10);
    // Focus given to this window passes to the slider, so keyboard steps work without clicking the
    // slider first.
    setFocusProxy(slider_);
    // Repaints on every change because the skinned thumb and fill are drawn from the slider's
    // value. Blocked signals never reach this lambda.
    QObject::connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        update();
        EventSliderPos moved(this, value);
        FireEvent(moved);
    });
    // The thumb's pushed look.
    QObject::connect(slider_, &QSlider::sliderPressed, this, [this] { update(); });
    QObject::connect(slider_, &QSlider::sliderReleased, this, [this] { update(); });
    // Without skins, this sets the dark style sheet from the start.
    ApplyStyle();
}

// The page step is a tenth of the span and at least 1. For example, 0..100 gives 10 and 0..5 gives
// 1.
void SSliderBar::SetRange(int minimum, int maximum) {
    {
        // QSlider clamps its value into the new range. The blocker keeps that clamp from firing
        // EventSliderPos.
        const QSignalBlocker quiet(slider_);
        slider_->setRange(minimum, maximum);
        slider_->setPageStep(std::max(1, (slider_->maximum() - slider_->minimum()) / 10));
    }
    update();
}

std::pair<int, int> SSliderBar::GetRange() const { return {slider_->minimum(), slider_->maximum()}; }

// QSlider clamps the value to its range. Nothing is fired, and the repaint happens even when the
// value did not change.
void SSliderBar::SetValue(int value) {
    {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(value);
    }
    update();
}

int SSliderBar::GetValue() const { return slider_->value(); }

bool SSliderBar::IsVertical() const { return slider_->orientation() == Qt::Vertical; }

// Takes its length from the slider's size hint. With skins, the thickness becomes the largest size
// among the skins present, measured across the axis. The space between the window and its client
// rectangle (padding and the like) is then added on both axes.
QSize SSliderBar::GetDesiredSize() const {
    const QRect client = GetClientRect();
    QSize size = slider_->sizeHint();
    if (HasSkins()) {
        QSize skins(0, 0);
        for (const ISkinObj* skin : {grooveSkin_, posSkin_, thumbSkin_})
            if (skin) skins = skins.expandedTo(skin->GetSkinSize());
        // Only the cross-axis dimension comes from the skins: width when vertical, height when
        // horizontal.
        size = IsVertical() ? QSize(skins.width(), size.height()) : QSize(size.width(), skins.height());
    }
    return size + QSize(width() - client.width(), height() - client.height());
}

// Re-applies a value read during loading, now that "min" and "max" have also been read. The value
// is then dropped so it is never applied again.
void SSliderBar::OnCreated() {
    if (layoutValue_) SetValue(*layoutValue_);
    layoutValue_.reset();
}

// Returns false only when neither this class nor SWindow knows the attribute.
bool SSliderBar::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    const auto skin = [&] { return SkinByName(value); };
    if (lowerName == "min") {
        // The maximum is raised to at least the new minimum, so the range stays valid. For
        // example, min=150 while max is 100 gives 150..150.
        SetRange(ParseInt(value), std::max(ParseInt(value), slider_->maximum()));
    } else if (lowerName == "max") {
        // The minimum is lowered to at most the new maximum. For example, max=-5 while min is 0
        // gives -5..-5.
        SetRange(std::min(ParseInt(value), slider_->minimum()), ParseInt(value));
    } else if (lowerName == "value") {
        // A layout may give the value before the range.
        if (loading) layoutValue_ = ParseInt(value);
        // This immediate SetValue is still clamped by the current range. OnCreated applies the
        // remembered value again once the range is complete.
        SetValue(ParseInt(value));
    } else if (lowerName == "vertical") {
        slider_->setOrientation(ParseBool(value) ? Qt::Vertical : Qt::Horizontal);
        ApplyStyle();
    } else if (lowerName == "bkgndskin") {
        grooveSkin_ = skin();
        ApplyStyle();
    } else if (lowerName == "posskin") {
        posSkin_ = skin();
        ApplyStyle();
    } else if (lowerName == "thumbskin") {
        thumbSkin_ = skin();
        ApplyStyle();
    } else if (SWindow::OnAttribute(lowerName, value, loading)) {
        // Padding and margin move the client rectangle, so the slider is fitted to it again.
        if (lowerName == "padding" || lowerName == "margin") slider_->setGeometry(GetClientRect());
    } else {
        return false;
    }
    return true;
}

bool SSliderBar::HasSkins() const { return grooveSkin_ || posSkin_ || thumbSkin_; }

void SSliderBar::ApplyStyle() {
    using namespace StdLook;
    // This is the Qt sub-control qualifier that the selectors below attach, such as
    // groove:horizontal.
    const QString way = IsVertical() ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    if (HasSkins()) {
        // The window paints the skins; the slider only takes the input, its
        // thumb as long as the thumb skin so that it is grabbed where it is seen.
        const QSize thumb = thumbSkin_ ? thumbSkin_->GetSkinSize() : QSize(0, 0);
        // This is the thumb skin's length along the slider's axis. With no thumb skin it is 0, and
        // the style sheet below uses at least 1px.
        const int length = IsVertical() ? thumb.height() : thumb.width();
        slider_->setStyleSheet(
            QStringLiteral("QSlider { background: transparent; }"
                           "QSlider::groove:%1 { background: transparent; border: none; }"
                           "QSlider::handle:%1 { background: transparent; border: none; %2: %3px; }")
                .arg(way, IsVertical() ? QStringLiteral("height") : QStringLiteral("width"))
                .arg(std::max(1, length)));
        update();
        return;
    }
    // Vertical sliders have their minimum at the bottom: the part below the
    // thumb is the filled one.
    const QString filled = IsVertical() ? QStringLiteral("add-page") : QStringLiteral("sub-page");
    const QString empty = IsVertical() ? QStringLiteral("sub-page") : QStringLiteral("add-page");
    const QString thickness = IsVertical() ? QStringLiteral("width") : QStringLiteral("height");
    const QString thumbMargin = IsVertical() ? QStringLiteral("0 -5px") : QStringLiteral("-5px 0");
    // The multi-argument arg fills %1 to %9 in order. The second arg call then fills the remaining
    // lowest placeholders, %10, %11 and %12. %3 appears twice, so the groove and the empty part
    // share the track colour.
    slider_->setStyleSheet(
        QStringLiteral("QSlider { background: transparent; }"
                       "QSlider::groove:%1 { %2: 4px; background: %3; border-radius: 2px; }"
                       "QSlider::%4:%1 { background: %5; border-radius: 2px; }"
                       "QSlider::%6:%1 { background: %3; border-radius: 2px; }"
                       "QSlider::handle:%1 { background: %7; width: 14px; height: 14px; margin: %8;"
                       " border-radius: 7px; }"
                       "QSlider::handle:%1:hover { background: %9; }"
                       "QSlider::handle:%1:pressed { background: %10; }"
                       "QSlider::%4:%1:disabled { background: %11; }"
                       "QSlider::handle:%1:disabled { background: %12; }")
            .arg(way, thickness, Css(QColor(kTrack)), filled, Css(QColor(kAccent)), empty, Css(QColor(kThumb)),
                 thumbMargin, Css(QColor(Qt::white)))
            .arg(Css(QColor(kAccentHover)), Css(QColor(kBorder)), Css(QColor(kTextDim))));
    update();
}

// Without a thumb skin the size is 0x0, and the rectangle shrinks to a point at the value's
// position.
QRect SSliderBar::ThumbRect() const {
    const QRect client = GetClientRect();
    const QSize thumb = thumbSkin_ ? thumbSkin_->GetSkinSize() : QSize(0, 0);
    if (IsVertical()) {
        // The usable span is the client height minus the thumb height. upsideDown=true puts the
        // minimum at the bottom, matching QSlider's vertical layout.
        const int offset = QStyle::sliderPositionFromValue(slider_->minimum(), slider_->maximum(), slider_->value(),
                                                           std::max(0, client.height() - thumb.height()), true);
        return QRect(QPoint(client.left() + (client.width() - thumb.width()) / 2, client.top() + offset), thumb);
    }
    // Example: client width 200, thumb width 20, range 0..100 and value 50 give a span of 180 and
    // an offset of 90, so the thumb's left edge is client.left() + 90.
    const int offset = QStyle::sliderPositionFromValue(slider_->minimum(), slider_->maximum(), slider_->value(),
                                                       std::max(0, client.width() - thumb.width()), false);
    return QRect(QPoint(client.left() + offset, client.top() + (client.height() - thumb.height()) / 2), thumb);
}

// Without skins, only the background is drawn, and the style-sheeted slider paints the rest. With
// skins, the groove, fill and thumb are painted in that order, so the thumb lies on top.
void SSliderBar::OnPaint(QPainter& painter) {
    DrawBackground(painter);
    if (!HasSkins()) return;
    const QRect client = GetClientRect();
    const QRect thumb = ThumbRect();
    const auto groove = [&](const ISkinObj* skin) {
        const QSize size = skin->GetSkinSize();
        if (IsVertical())
            return QRect(client.left() + (client.width() - size.width()) / 2, client.top(), size.width(),
                         client.height());
        return QRect(client.left(), client.top() + (client.height() - size.height()) / 2, client.width(),
                     size.height());
    };
    // Skin index 0 is enabled and 1 is disabled, for both the groove and the fill.
    if (grooveSkin_) grooveSkin_->DrawByIndex(painter, groove(grooveSkin_), isEnabled() ? 0 : 1);
    if (posSkin_) {
        // The fill runs from the minimum end to the thumb's centre: from the left when horizontal,
        // and from the thumb's centre down to the bottom when vertical.
        QRect filled = groove(posSkin_);
        if (IsVertical())
            filled.setTop(thumb.center().y());
        else
            filled.setRight(thumb.center().x());
        posSkin_->DrawByIndex(painter, filled, isEnabled() ? 0 : 1);
    }
    if (thumbSkin_) {
        // State priority is disabled (3), then pressed (2), then hover (1). Pressed comes from the
        // slider because the slider receives the mouse.
        int state = 0;
        if (!isEnabled())
            state = 3;
        else if (slider_->isSliderDown())
            state = 2;
        else if (GetState() & WndState_Hover)
            state = 1;
        thumbSkin_->DrawByIndex(painter, thumb, state);
    }
}

// Keeps the slider covering the client rectangle as the window is resized.
void SSliderBar::resizeEvent(QResizeEvent* event) {
    slider_->setGeometry(GetClientRect());
    SWindow::resizeEvent(event);
}

}  // namespace SOUI
