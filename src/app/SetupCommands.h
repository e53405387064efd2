// The main window's "Save keyboard setup..." and "Load keyboard setup..."
// entries of its more menu: the platform's file dialog, then a full read of
// the keyboard into a setup file, or a setup file restored through the
// keyboard logic. A restore runs on a thread of its own with its own members
// of the logic's groups, as another front end would, while the window shows
// its progress and stays responsive; the outcome, with what was left out, is
// told in a message box.
//
//   SetupCommands setup(window, config);          // before the logic goes
//   setup.PrepareMenu(menu, connected);           // entries say when there is no keyboard
//   if (command == kCommandLoadSetup) setup.Load(logic);
#pragma once

#include "config/AppConfig.h"
#include "config/SavingFiles.h"
#include "keyboard/KeyboardLogic.h"
#include "keyboard/SetupRestore.h"

#include <QObject>
#include <QPointer>

#include <thread>
#include <utility>
#include <vector>

class QProgressDialog;

namespace SOUI {
class SMenu;
}

// Commands of the more menu.
inline constexpr unsigned kCommandSaveSetup = 2;
inline constexpr unsigned kCommandLoadSetup = 3;

class SetupCommands : public QObject {
public:
    // config names function keys and combinations in the file; may be null.
    // ownFiles are the program's own files, which a setup is never saved over.
    SetupCommands(QWidget& window, AppConfig* config, std::vector<OwnFile> ownFiles = {})
        : window_(window), config_(config), ownFiles_(std::move(ownFiles)) {}
    // Waits for a restore that still runs.
    ~SetupCommands() override;

    // Without a keyboard, or while a restore runs, the entries say so and
    // cannot be chosen.
    void PrepareMenu(SOUI::SMenu& menu, bool connected) const;
    void Save(KeyboardLogic& logic);
    void Load(KeyboardLogic& logic);

private:
    void ShowProgress(size_t done, size_t total);
    void Finished(const SetupOutcome& outcome);

    QWidget& window_;
    AppConfig* config_;
    std::vector<OwnFile> ownFiles_;
    std::thread restore_;
    QPointer<QProgressDialog> progress_;
};
