// SSliderBar ("sliderbar"): a value in a range, moved by the user, wrapping
// a QSlider that fills the client rectangle (horizontal, or vertical with
// "vertical", where the minimum is at the bottom).
//
// Only the user's moves (dragging the thumb, clicking the groove, keys,
// wheel) fire EventSliderPos with the new position, once per change;
// SetRange and SetValue from code fire nothing.
//
// Attributes: "min", "max" (default 0 and 100), "value" (applied after the
// range once the layout is read), "vertical". With the skins "bkgndSkin"
// (the groove, across the whole length), "posSkin" (the groove's part from
// the minimum to the thumb; both show state 1 while disabled if they have
// it) and "thumbSkin" (states normal, hover, pushed, disabled) the window
// paints the slider from them; without, the slider has the dark look of the
// standard controls.
#pragma once

#include "ui/SWindow.h"

#include <optional>
#include <utility>

class QSlider;

namespace SOUI {

class SSliderBar : public SWindow {
    SOUI_CLASS_NAME(SSliderBar, SWindow, "sliderbar")

public:
    explicit SSliderBar(QWidget* parent = nullptr);

    // A minimum above the maximum swaps them; the value is clamped into the
    // new range.
    void SetRange(int minimum, int maximum);
    // (minimum, maximum)
    std::pair<int, int> GetRange() const;
    // Clamped to the range.
    void SetValue(int value);
    int GetValue() const;
    bool IsVertical() const;

    QSlider* GetSlider() const { return slider_; }
    QSize GetDesiredSize() const override;
    void OnCreated() override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool HasSkins() const;
    void ApplyStyle();
    // The thumb in this window's coordinates, for painting from skins.
    QRect ThumbRect() const;

    QSlider* slider_;
    ISkinObj* grooveSkin_ = nullptr;
    ISkinObj* posSkin_ = nullptr;
    ISkinObj* thumbSkin_ = nullptr;
    std::optional<int> layoutValue_;
};

}  // namespace SOUI
