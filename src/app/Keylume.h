// The keylume program: start-up, the message loop and shut-down, in that
// order, on the process's main thread.
//
//   keylume [--simulate[=FILE]] [--simulate-old-firmware] [--screenshot=PNG] [--help] [--version]
//
// --simulate runs on the virtual keyboard instead of hidraw, its memory kept
// in FILE, or without FILE in the default state file (see FileLocations);
// --simulate-old-firmware shows a virtual keyboard that still runs the older
// firmware (its memory for this run only, unless --simulate names a file).
// --screenshot renders the main window to PNG once it is shown and the
// keyboard has been read, and ends (exit code 0, or 1 when the picture
// cannot be written).
//
// FileLocations decides where the files are. What cannot be loaded from the
// resource folder (or the key maps of the data folder) is named once, on the
// standard error and in a plain message box: without the resource folder
// or the main window's layout keylume ends at once with exit code 3;
// otherwise it runs without what is missing (a missing picture is left
// blank, a missing page left empty).
//
// KeylumeProgram is the program between the application object and the end
// of the message loop, so tests can run it on an application of their own
// and a virtual keyboard of their own.
#pragma once

#include "app/MainDlg.h"
#include "app/SingleInstance.h"
#include "config/AppConfig.h"
#include "config/FileLocations.h"
#include "device/HidPlatform.h"
#include "macro/MacroLibrary.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QMessageBox;

namespace SOUI {
class SApplication;
}

// The exit code of a start that cannot build its main window.
constexpr int kCannotStartExitCode = 3;

struct KeylumeOptions {
    bool simulate = false;
    bool olderFirmware = false;
    // Bare --simulate: the state file is the default one.
    bool defaultStateFile = false;
    // Absolute; empty (without defaultStateFile) keeps the virtual keyboard's
    // memory for this run only.
    std::string stateFile;
    // Absolute; empty for a normal run.
    std::string screenshot;
    // Print the help or the version and end.
    bool help = false;
    bool version = false;
};

// Reads the command line; false (with the usage on the standard error) for
// an unknown option. Before the application object exists Qt's own
// arguments are still there (qtArgumentsLeft): a word with one dash, and the
// word after it unless that starts with a dash, is left to Qt (-platform
// offscreen, -reverse). Once Qt has taken its own, every word left must be
// keylume's.
bool ParseKeylumeOptions(int argc, char** argv, KeylumeOptions& options, bool qtArgumentsLeft);

// What --help prints.
const char* KeylumeHelpText();

class KeylumeProgram {
public:
    // app: the application object, created by the caller. where: the
    // files (resources, key maps, config.xml, macro.xml, the updater, the
    // udev rule). platform: the HID platform to use, or null for the one the
    // options ask for.
    KeylumeProgram(SOUI::SApplication& app, KeylumeOptions options, FileLocations where,
                   HidPlatform* platform = nullptr);
    // The files as FileLocations decides them for this process with
    // programFolder as the program folder.
    KeylumeProgram(SOUI::SApplication& app, KeylumeOptions options, const std::string& programFolder,
                   HidPlatform* platform = nullptr);
    // Shuts down in order: the main window (which stops the keyboard logic),
    // the translation, the macro library, the configuration.
    ~KeylumeProgram();
    KeylumeProgram(const KeylumeProgram&) = delete;
    KeylumeProgram& operator=(const KeylumeProgram&) = delete;

    // Everything up to the shown main window. False when nothing is left to
    // run: a second start (the running instance was asked to bring its
    // window back and nothing else happened), or a start that cannot build
    // its main window (CannotStart; the user was told, the lock is free).
    bool Start();
    bool CannotStart() const { return cannotStart_; }
    // The message loop until the main window is gone; its code.
    int Run();

    CMainDlg* MainWindow() const { return mainWindow_.get(); }
    const QString& InstanceName() const { return instanceName_; }

    // Tests see the plain message boxes of start-up here instead of waiting
    // for a click; null shows them.
    static void SetMessageBoxHook(std::function<void(QMessageBox&)> hook);

private:
    void TakeScreenshot();
    // Tells the user what cannot be loaded; false, for Start.
    bool GiveUp();

    SOUI::SApplication& app_;
    KeylumeOptions options_;
    FileLocations where_;
    HidPlatform* platform_;
    std::unique_ptr<HidPlatform> ownPlatform_;
    std::unique_ptr<AppConfig> config_;
    std::unique_ptr<MacroLibrary> library_;
    QString instanceName_;
    std::unique_ptr<SingleInstance> instance_;
    // This is the running instance (not a second start).
    bool claimed_ = false;
    bool cannotStart_ = false;
    std::unique_ptr<CMainDlg> mainWindow_;
};

// Registers keylume's own control classes with the object factory, in the
// program's order, so that its layouts can build them by tag.
void RegisterProgramClasses(SOUI::SApplication& app);

// The whole program: returns its exit code (the message loop's, 1 once the
// main window is gone; 0 for a second start, --help or --version; 2 for a
// usage error; kCannotStartExitCode without a main window). --help, --version
// and usage errors are answered before any Qt object exists, so they work
// without a display.
int RunKeylume(int argc, char** argv);
