/*
 * Carries out saving and loading of keyboard setups for the main window. Save reads the whole
 * keyboard through the logic, refuses the program's own files, and replaces the chosen file with
 * the setup as XML. Load parses the file first, so a bad file leaves the keyboard untouched, and
 * then runs the restore on restore_. That thread reports progress and its outcome back to this
 * object's thread through queued calls, and Finished joins it and tells the result. restore_ stays
 * joinable from Load until Finished, and PrepareMenu and Load check this so that only one restore
 * runs at a time.
 */
#include "app/SetupCommands.h"

#include "config/SavingFiles.h"
#include "macro/FileReplacer.h"
#include "ui/SApp.h"
#include "ui/SFileDialog.h"
#include "ui/SMenu.h"
#include "ui/SMessageBox.h"

#include <QAction>
#include <QProgressDialog>
#include <QStringList>

using namespace SOUI;

namespace {

constexpr char kFilter[] = "Keyboard setups (*.keylume.xml)";
constexpr char kCaption[] = "Keyboard setup";

void Tell(QWidget& window, const QString& text) { SMessageBox(&window, text, QString::fromLatin1(kCaption), MB_OK); }

QString Tr(const char* text) { return Translate(QString::fromUtf8(text)); }

QString LeftOutLine(const SetupLeftOut& part) {
    switch (part.kind) {
    case SetupLeftOut::Kind::Profile: return Tr("Profile P%1").arg(part.number);
    // Modes and slots are counted from 0 in the setup but shown from 1, so number 0 reads as
    // Lighting mode 1. Profiles show their number unchanged.
    case SetupLeftOut::Kind::Mode: return Tr("Lighting mode %1").arg(part.number + 1);
    case SetupLeftOut::Kind::Slot: return Tr("Custom slot %1").arg(part.number + 1);
    case SetupLeftOut::Kind::Macro: {
        const QString name = QString::fromStdWString(part.name);
        if (part.keys.empty()) return Tr("Macro \"%1\": no key plays it").arg(name);
        QStringList keys;
        // Keys are listed by their number in decimal, joined by commas.
        for (uint32_t key : part.keys) keys << QString::number(key);
        return Tr("Macro \"%1\" on keys %2: no free macro slot, these keys have their own function now")
            .arg(name, keys.join(QStringLiteral(", ")));
    }
    }
    return {};
}

}  // namespace

SetupCommands::~SetupCommands() {
    if (restore_.joinable()) restore_.join();
}

void SetupCommands::PrepareMenu(SMenu& menu, bool connected) const {
    const struct {
        unsigned command;
        const char* text;
        const char* withoutKeyboard;
    } entries[] = {
        {kCommandSaveSetup, "Save keyboard setup...", "Save keyboard setup: no keyboard connected"},
        {kCommandLoadSetup, "Load keyboard setup...", "Load keyboard setup: no keyboard connected"},
    };
    for (const auto& entry : entries) {
        QAction* item = menu.FindItem(static_cast<int>(entry.command));
        if (!item) continue;
        item->setText(Tr(connected ? entry.text : entry.withoutKeyboard));
        // A restore counts as running until Finished has joined its thread, so the entries stay
        // disabled until then.
        item->setEnabled(connected && !restore_.joinable());
    }
}

void SetupCommands::Save(KeyboardLogic& logic) {
    const QString path = SFileSaveDialog(&window_, QStringLiteral("Save keyboard setup"),
                                         QStringLiteral("keyboard.keylume.xml"), QString::fromLatin1(kFilter));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    KeyboardSetup setup;
    std::string failure;
    if (!ReadKeyboardSetup(logic, setup, failure)) {
        Tell(window_,
             Tr("The keyboard could not be read, so no setup was saved: %1").arg(QString::fromStdString(failure)));
        return;
    }
    const std::string file = path.toStdString();
    FileReplacer replacer;
    // A refusal from SaveRefusal stops the save before the file is touched. Otherwise a failing
    // Replace supplies the reason, and both kinds are reported in the same message.
    std::string reason = SaveRefusal(file, ownFiles_);
    if (reason.empty() && !replacer.Replace(file, SetupToXml(setup, config_))) reason = replacer.FailureReason();
    if (!reason.empty()) {
        Tell(window_, Tr("The keyboard setup could not be written to %1: %2.")
                          .arg(path, Translate(QString::fromStdString(reason))));
        return;
    }
    Tell(window_, Tr("The keyboard setup was saved to %1.").arg(path));
}

void SetupCommands::Load(KeyboardLogic& logic) {
    if (restore_.joinable()) return;
    const QString path = SFileOpenDialog(&window_, QStringLiteral("Load keyboard setup"), QString::fromLatin1(kFilter));
    if (path.isEmpty()) return;
    std::string contents;
    // The read is limited to kLargestSharedFile. When the read fails, its reason is shown;
    // otherwise SetupFromXml can set the reason for a file it rejects.
    const FileReadResult read = ReadWholeFile(path.toStdString(), contents, kLargestSharedFile);
    std::string reason = read.reason;
    std::optional<KeyboardSetup> file;
    if (read) file = SetupFromXml(contents, config_, reason);
    if (!file) {
        // The reasons that are always the same are translated.
        Tell(window_, Tr("%1 was not loaded, and the keyboard is unchanged: %2")
                          .arg(path, Translate(QString::fromStdString(reason))));
        return;
    }

    // With minimum and maximum both 0, the dialog shows a busy indicator until the first progress
    // report sets the maximum. Because autoClose and autoReset are off, it stays open until
    // Finished closes it.
    progress_ = new QProgressDialog(Tr("Loading the keyboard setup..."), QString(), 0, 0, &window_);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setCancelButton(nullptr);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->show();
    // logic is captured by reference, so it must outlive the thread. The main window resets the
    // setup commands, which join the thread, before it resets its logic.
    restore_ = std::thread([this, &logic, setup = std::move(*file)] {
        SetupOutcome outcome;
        {
            // The thread's own members, as another front end holds them.
            KeyboardPeerMembers members;
            SetupRestoreOptions options;
            options.progress = [this](size_t done, size_t total) {
                // The restore thread never touches widgets: each report is queued to this object's
                // thread.
                QMetaObject::invokeMethod(
                    this, [this, done, total] { ShowProgress(done, total); }, Qt::QueuedConnection);
            };
            outcome = SetupRestorer(logic, members).Restore(setup, options);
            WaitUntilChangesDelivered();
        }
        // The thread's last act is to queue Finished with a copy of the outcome, after its members
        // have gone out of scope.
        QMetaObject::invokeMethod(
            this, [this, outcome] { Finished(outcome); }, Qt::QueuedConnection);
    });
}

void SetupCommands::ShowProgress(size_t done, size_t total) {
    // progress_ is a QPointer, so reports that arrive after the dialog is deleted are dropped. For
    // done 10 of total 40, the bar gets maximum 40 and value 10.
    if (!progress_) return;
    progress_->setMaximum(static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
}

void SetupCommands::Finished(const SetupOutcome& outcome) {
    // The thread queued this call as its last step, so the join waits at most for the thread
    // function to return.
    if (restore_.joinable()) restore_.join();
    if (progress_) {
        progress_->close();
        progress_->deleteLater();
    }
    QString text;
    // A failure is reported before anything else. A successful restore with no changes means the
    // keyboard already held the setup.
    if (!outcome.succeeded)
        text = Tr("The keyboard setup was not loaded completely: %1").arg(QString::fromStdString(outcome.failure));
    else if (outcome.changes.empty())
        text = Tr("The keyboard holds this setup already; nothing was changed.");
    else
        text = Tr("The keyboard setup was loaded. Changes written and read back: %1.").arg(outcome.written);
    if (!outcome.leftOut.empty()) {
        QStringList lines;
        for (const SetupLeftOut& part : outcome.leftOut) lines << QStringLiteral("  ") + LeftOutLine(part);
        text += QStringLiteral("\n\n") + Tr("Left out, because this keyboard cannot take them:") + QLatin1Char('\n') +
                lines.join(QLatin1Char('\n'));
    }
    Tell(window_, text);
}
