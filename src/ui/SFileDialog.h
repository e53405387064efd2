// The platform's dialogs to choose one file to open or to save: the desktop's
// own where it offers one, Qt's otherwise (and offscreen, where a test finds
// the dialog as the active modal widget and answers it). Captions and the
// filter's descriptions are shown translated.
//
//   QString file = SFileSaveDialog(owner, "Save keyboard setup", "my.keylume.xml",
//                                  "Keyboard setups (*.keylume.xml);;All files (*)");
//   if (file.isEmpty()) return;   // the user cancelled
#pragma once

#include <QString>

class QWidget;

namespace SOUI {

// The chosen file, or empty when the user cancelled. filter is Qt's: entries
// "Description (*.a *.b)" separated by ";;".
QString SFileOpenDialog(QWidget* owner, const QString& caption, const QString& filter);
// The same for a file to write; suggestedName is the proposed name, in the
// folder last used by either dialog. The dialog asks before an existing file
// is replaced.
QString SFileSaveDialog(QWidget* owner, const QString& caption, const QString& suggestedName,
                        const QString& filter);

}  // namespace SOUI
