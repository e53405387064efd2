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
#pragma once

#include "ui/SHostWnd.h"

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

protected:
    bool CreateDialogWindow(QWidget* owner) override;
    // Closing a box with only OK gives IDOK, otherwise IDCANCEL.
    intptr_t DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    bool OnHostEvent(EventArgs* args) override;
    // Enter gives IDOK; Escape closes the box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildPlainLayout();
    void ShowContent();
    bool OkOnly() const { return (type_ & 0xFu) != MB_OKCANCEL; }

    QString text_;
    QString caption_;
    unsigned type_;
};

// Shows the box over owner (may be null) until a button ends it; gives IDOK
// or IDCANCEL.
int SMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);

}  // namespace SOUI
