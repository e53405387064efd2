// keylume's own check box, radio box and edit box for its layouts:
// SCheckBoxEx ("checkex") and SRadioBoxEx ("radioex") put an icon beside the
// state image and place icon and text freely; SEditEx ("editex") turns the
// Enter key into EventKeyEnter and lets a click enable a disabled field.
// Register each with the application's object factory
// (app.RegisterWindowClass<SCheckBoxEx>()) so that layouts create it by tag:
//   <checkex name="chk_macro_record" iconSkin="skin_record" iconPos="0,2"
//            textX="8">Start record</checkex>
//
// Attributes of both toggle boxes (names without regard to case; the rest is
// the base box's, "skin" being the state image, none unless given):
// "iconSkin" (a skin of the pool, drawn in its own size with the eight-state
// index of the base box), "iconPos" ("x,y" offset of the icon from the
// client rectangle's corner; a number that cannot be read keeps its value),
// "textX" and "textY" (offset of the text beyond the icon; decimal or 0x
// hexadecimal, anything else 0). The radio box also takes "gravity": "left"
// or "top", "center", "right" or "bottom", written exactly so; with "center"
// the state image is drawn in its own size in the middle, otherwise it
// covers the client rectangle.
#pragma once

#include "ui/SEdit.h"
#include "ui/SStdCtrls.h"

namespace SOUI {
class ISkinObj;
}

// What the two toggle boxes add to their base: the icon, its offset and the
// text offset.
struct ToggleIcon {
    // Takes iconskin, iconpos, textx and texty; false for any other name.
    bool TakeAttribute(const QString& lowerName, const QString& value);
    QSize IconSize() const;

    SOUI::ISkinObj* skin = nullptr;
    QPoint offset;
    QPoint textOffset;
};

class SCheckBoxEx : public SOUI::SCheckBox {
    SOUI_CLASS_NAME(SCheckBoxEx, SOUI::SCheckBox, "checkex")

public:
    explicit SCheckBoxEx(QWidget* parent = nullptr);
    SOUI::ISkinObj* GetIconSkin() const { return icon_.skin; }
    QPoint GetIconPos() const { return icon_.offset; }
    QPoint GetTextOffset() const { return icon_.textOffset; }
    // The state image's size; without one, what the text needs.
    QSize GetDesiredSize() const override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    // The state image over the client rectangle, then the icon.
    void DrawCheckImage(QPainter& painter) override;
    // The client rectangle less the icon and both offsets.
    QRect GetTextRect() const override;
    // 2 pressed, 1 hovered, the image's last state checked, else 0.
    int GetCheckImageIndex() const;

private:
    ToggleIcon icon_;
};

class SRadioBoxEx : public SOUI::SRadioBox {
    SOUI_CLASS_NAME(SRadioBoxEx, SOUI::SRadioBox, "radioex")

public:
    enum Gravity { Gravity_Near = 0, Gravity_Center = 1, Gravity_Far = 2 };

    explicit SRadioBoxEx(QWidget* parent = nullptr);
    SOUI::ISkinObj* GetIconSkin() const { return icon_.skin; }
    QPoint GetIconPos() const { return icon_.offset; }
    QPoint GetTextOffset() const { return icon_.textOffset; }
    int GetGravity() const { return gravity_; }
    // The state image's size; without one, what the text needs.
    QSize GetDesiredSize() const override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    // The state image by gravity, then the icon centred vertically.
    void DrawCheckImage(QPainter& painter) override;
    // The client rectangle less the icon and the offsets; the icon's y
    // offset counts twice, so that centred text moves with the centred icon.
    QRect GetTextRect() const override;
    // For an image of n states: disabled 3, 2, 1 or 0; checked 2, 1 or 0;
    // hovered 1 or 0; else 0 (the highest the image has).
    int GetRadioImageIndex() const;

private:
    ToggleIcon icon_;
    int gravity_ = Gravity_Near;
};

// An edit whose Enter key fires EventKeyEnter ("on_key_enter") and inserts
// nothing. Left-button presses and releases never reach the editor (no
// caret placement by the mouse); a press gives the field the focus, and
// one on a field disabled on its own enables it first.
class SEditEx : public SOUI::SEdit {
    SOUI_CLASS_NAME(SEditEx, SOUI::SEdit, "editex")

public:
    explicit SEditEx(QWidget* parent = nullptr);

protected:
    bool OnEditKeyPress(QKeyEvent* event) override;
    bool OnEditMouseButton(QMouseEvent* event) override;
};
