// The standard controls that paint themselves: text ("text"), image ("img"),
// button ("button"), image button ("imgbtn"), check box ("check") and radio
// box ("radio"); the dark look every standard control falls back on; and
// RegisterStandardControls, which registers all standard control classes
// (these, the edits, the combo box and the slider) with the object factory.
//
// Colours: a control that paints its own face (the built-in button face,
// edit field, combo box, slider) picks text that reads on that face unless
// the layout gives "colorText"; text on the parent's background (text, check
// and radio labels) follows the window text colour like any window.
//
// Check and radio boxes read the attribute "skin" as their check (radio)
// image with states, not as a background (a background is "colorBkgnd").
// The image sits at the left of the client rectangle, vertically centred,
// with the text to its right. It shows the eight-state index: unchecked
// normal 0, hover 1, pushed 2, disabled 3; checked normal 4, hover 5, pushed
// 6, disabled 7. A skin with fewer states shows its last state for the
// indices beyond it, so a check image should carry all eight. Without a
// "skin" a built-in image of the dark look is drawn; a derived class that
// wants none sets checkSkin_ to null in its constructor.
#pragma once

#include "ui/SWindow.h"

#include <QRgb>

namespace SOUI {

class SApplication;

// Registers "window" and every standard control class by its tag.
void RegisterStandardControls(SApplication& app);

// The dark, calm look of the standard controls.
namespace StdLook {
inline constexpr QRgb kField = 0xFF1D2026;        // edit and combo fields
inline constexpr QRgb kFace = 0xFF2C3038;         // button faces
inline constexpr QRgb kFaceHover = 0xFF363B45;
inline constexpr QRgb kFacePressed = 0xFF23262D;
inline constexpr QRgb kFaceDisabled = 0xFF24272D;
inline constexpr QRgb kPopup = 0xFF24272E;        // drop-down lists
inline constexpr QRgb kBorder = 0xFF3D424D;
inline constexpr QRgb kBorderHover = 0xFF555C69;
inline constexpr QRgb kTrack = 0xFF3A3F4A;        // slider grooves
inline constexpr QRgb kAccent = 0xFF3D8BFD;
inline constexpr QRgb kAccentHover = 0xFF5C9DFF;
inline constexpr QRgb kAccentPressed = 0xFF2F6FD0;
inline constexpr QRgb kText = 0xFFE4E7EC;
inline constexpr QRgb kTextDim = 0xFF7D8490;      // cue texts, disabled text
inline constexpr QRgb kThumb = 0xFFE4E7EC;

// A colour as a style sheet writes it.
QString Css(const QColor& color);
}  // namespace StdLook

// Text with the window's colour, font and alignment; "multiLines" or
// "wordWrap" breaks long lines at word boundaries.
class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, "text")

public:
    explicit SStatic(QWidget* parent = nullptr);

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void DrawContentText(QPainter& painter) override;

private:
    bool wordWrap_ = false;
};

// A skin in state "iconIndex", stretched over the client rectangle or, with
// "keepAspect", scaled to fit it and centred. Its desired size is the skin's.
class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, "img")

public:
    explicit SImageWnd(QWidget* parent = nullptr);
    void SetSkin(ISkinObj* skin);
    ISkinObj* GetSkin() const { return skin_; }
    void SetIcon(int index);
    int GetIcon() const { return iconIndex_; }
    QSize GetDesiredSize() const override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter& painter) override;

private:
    ISkinObj* skin_ = nullptr;
    int iconIndex_ = 0;
    bool keepAspect_ = false;
};

// A push button: its "skin" (states normal, hover, pushed, disabled) over the
// whole window, or the built-in face without one, and the text centred. A
// left-button press and release inside fires EventCmd.
class SButton : public SWindow {
    SOUI_CLASS_NAME(SButton, SWindow, "button")

public:
    explicit SButton(QWidget* parent = nullptr);
    QSize GetDesiredSize() const override;

protected:
    void DrawBackground(QPainter& painter) override;
    void OnClick() override;
    // 0 normal, 1 hover, 2 pushed, 3 disabled.
    int GetStateIndex() const;
    // False for buttons that show nothing but their skin.
    bool drawFace_ = true;
};

// A button that shows only its skin (and its text when it has one).
class SImageButton : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, "imgbtn")

public:
    explicit SImageButton(QWidget* parent = nullptr);
};

// What check and radio boxes share: the state image, the text beside it,
// the eight-state index and the attributes "skin" and "checked".
class SToggleBox : public SWindow {
public:
    ISkinObj* GetCheckSkin() const { return checkSkin_; }
    // The image's width, a gap, the text; as high as the taller of them.
    QSize GetDesiredSize() const override;

protected:
    SToggleBox(ISkinObj* builtInSkin, QWidget* parent);
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    // Background, then the state image, then the text.
    void OnPaint(QPainter& painter) override;
    virtual void DrawCheckImage(QPainter& painter);
    // The client rectangle right of the image and its gap.
    QRect GetTextRect() const override;
    // Where the state image goes: the left of the client rectangle, centred
    // vertically, in the skin's size.
    QRect GetCheckImageRect() const;
    // 0 normal, 1 hover, 2 pushed, 3 disabled (this window or an ancestor);
    // plus 4 when checked.
    int GetEightStateIndex() const;

    // The check (radio) image; null draws none.
    ISkinObj* checkSkin_;
    static constexpr int kTextGap = 6;
};

// A click toggles the check (WndState_Check through ModifyState, which fires
// EventSwndStateChanged), then fires EventCmd.
class SCheckBox : public SToggleBox {
    SOUI_CLASS_NAME(SCheckBox, SToggleBox, "check")

public:
    explicit SCheckBox(QWidget* parent = nullptr);

protected:
    void OnClick() override;
};

// Radio boxes with the same parent form one group. A click checks the box
// (it never unchecks it) and fires EventCmd; checking one, by a click or by
// SetCheck, first unchecks the others of its group. Every check and uncheck
// fires EventSwndStateChanged.
class SRadioBox : public SToggleBox {
    SOUI_CLASS_NAME(SRadioBox, SToggleBox, "radio")

public:
    explicit SRadioBox(QWidget* parent = nullptr);
    void SetCheck(bool checked) override;

protected:
    void OnClick() override;
};

}  // namespace SOUI
