// Edit boxes: SRichEdit ("richedit") and SEdit ("edit", which also answers
// the class tests "richedit" and "window") wrap a single-line QLineEdit that
// fills the client rectangle; the window paints the field behind it (its
// "skin" or "colorBkgnd", else the dark field of the standard look, with an
// accent border while it has the focus).
//
// The window text is the edited text as it stands, never translated, and is
// kept in step with the editor both ways. Every change of it, typed or set
// from code, fires EventRENotify with kEditNotifyChange; setting the text it
// already has fires nothing.
//
// Attributes besides the window's own (colours, font, "align", padding):
// "cueText" (shown while empty, "@string/" resolved and translated),
// "cueColor", "readOnly", "number" (only digits can be typed), "maxBuf"
// (most characters) and "password".
//
// A derived edit sees the inner editor's key presses and mouse button
// events before the editor does, also while the edit is disabled: its
// OnEditKeyPress and OnEditMouseButton give true to consume one.
#pragma once

#include "ui/SWindow.h"

class QLineEdit;
class QValidator;
class QKeyEvent;
class QMouseEvent;

namespace SOUI {

class SRichEdit : public SWindow {
    SOUI_CLASS_NAME(SRichEdit, SWindow, "richedit")

public:
    explicit SRichEdit(QWidget* parent = nullptr);
    ~SRichEdit() override;

    QString GetWindowText(bool raw = false) const override;
    void SetWindowText(const QString& text) override;
    QLineEdit* GetLineEdit() const { return lineEdit_; }
    QSize GetDesiredSize() const override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void DrawBackground(QPainter& painter) override;
    // The editor shows the text.
    void DrawContentText(QPainter&) override {}
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A key press in the editor; true consumes it.
    virtual bool OnEditKeyPress(QKeyEvent*) { return false; }
    // A mouse button press, release or double click in the editor; true
    // consumes it.
    virtual bool OnEditMouseButton(QMouseEvent*) { return false; }

private:
    void ApplyStyle();

    QLineEdit* lineEdit_;
    QValidator* digitsOnly_;
    QColor cueColor_;
};

class SEdit : public SRichEdit {
    SOUI_CLASS_NAME(SEdit, SRichEdit, "edit")

public:
    explicit SEdit(QWidget* parent = nullptr);
};

}  // namespace SOUI
