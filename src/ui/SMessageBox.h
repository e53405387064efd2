// Modal message boxes with an OK or an OK and a Cancel button.
//
// The box is built from the layout "LAYOUT:SYS_XML_MSGBOX", which names its
// controls: "msgtitle" shows the caption, "msgtext" the text, "msgicon" the
// icon, and "btnSwitch" is a plain container whose first child window holds
// the OK button and whose second holds the OK and Cancel buttons; the box
// shows the one its type asks for. Buttons carry the ids 1 (OK) and 2
// (Cancel) and end the box with their id when they fire their command event.
// Without that layout the box builds a plain one of its own, so the message
// is always seen. Texts are shown translated.
//
// The text is often what the user must act on (commands to type, a device
// path), so "msgtext" keeps it as its window text but shows it in a
// read-only text view that can be selected with mouse and keyboard and
// copied. The box grows from the layout's size to its text, up to the
// screen: lines wrap at word boundaries, and a word wider than the box (a
// long path) anywhere; what is still taller than the screen scrolls.
#pragma once

#include "ui/SHostWnd.h"

class QTextEdit;

namespace SOUI {

enum MessageBoxType : unsigned {
    MB_OK = 0,
    MB_OKCANCEL = 1,
};

class SMessageBoxDlg : public SHostDialog {
    SOUI_CLASS_NAME(SMessageBoxDlg, SHostDialog, "messagebox")

public:
    SMessageBoxDlg(const QString& text, const QString& caption, unsigned type);

    // The shown button with id; null when there is none.
    SWindow* FindButton(int id) const;
    // The view that shows the text inside "msgtext"; null when the layout
    // has no "msgtext".
    QTextEdit* TextView() const { return textView_; }

protected:
    bool CreateDialogWindow(QWidget* owner) override;
    // Closing a box with only OK gives IDOK, otherwise IDCANCEL.
    intptr_t DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    bool OnHostEvent(EventArgs* args) override;
    // Enter gives IDOK; Escape closes the box.
    void keyPressEvent(QKeyEvent* event) override;
    // Keeps the text view over "msgtext", which paints nothing of its own.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPlainLayout();
    void ShowContent();
    void ShowText(SWindow& frame);
    void FitToText();
    void PlaceTextView();
    bool OkOnly() const { return (type_ & 0xFu) != MB_OKCANCEL; }

    QString text_;
    QString caption_;
    unsigned type_;
    SWindow* textFrame_ = nullptr;
    QTextEdit* textView_ = nullptr;
};

// Shows the box over owner (may be null) until a button ends it; gives IDOK
// or IDCANCEL.
int SMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);

}  // namespace SOUI
