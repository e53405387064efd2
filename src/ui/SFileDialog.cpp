/*
 * Wraps Qt's static open and save file dialogs. The caption and each filter entry's description
 * are translated before the dialog is shown. A function-local static remembers the folder of the
 * last chosen file, so either dialog starts where the previous one ended.
 */
#include "ui/SFileDialog.h"

#include "ui/SApp.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace SOUI {

namespace {

// The folder the last dialog ended in, so the next starts there.
QString& LastFolder() {
    // Shared by both dialogs for the life of the process; starts at the user's home folder.
    static QString folder = QDir::homePath();
    return folder;
}

// Translates the description of each entry, keeping its patterns.
QString TranslatedFilter(const QString& filter) {
    QStringList entries = filter.split(QStringLiteral(";;"));
    for (QString& entry : entries) {
        // The last '(' separates description from patterns. Example: "Keyboard setups
        // (*.keylume.xml)" becomes Translate("Keyboard setups") + " (*.keylume.xml)".
        const qsizetype patterns = entry.lastIndexOf(QLatin1Char('('));
        // No '(' (-1) or a '(' at the start (0) leaves the entry untouched.
        if (patterns <= 0) continue;
        entry = Translate(entry.left(patterns).trimmed()) + QLatin1Char(' ') + entry.mid(patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

QString Remembered(const QString& file) {
    // A cancelled dialog returns empty and leaves the remembered folder as it was.
    if (!file.isEmpty()) LastFolder() = QFileInfo(file).absolutePath();
    return file;
}

}  // namespace

QString SFileOpenDialog(QWidget* owner, const QString& caption, const QString& filter) {
    return Remembered(QFileDialog::getOpenFileName(owner, Translate(caption), LastFolder(), TranslatedFilter(filter)));
}

QString SFileSaveDialog(QWidget* owner, const QString& caption, const QString& suggestedName,
                        const QString& filter) {
    // The suggested name is placed in the remembered folder, so the save dialog opens there with
    // it filled in.
    return Remembered(QFileDialog::getSaveFileName(owner, Translate(caption),
                                                   QDir(LastFolder()).filePath(suggestedName),
                                                   TranslatedFilter(filter)));
}

}  // namespace SOUI
