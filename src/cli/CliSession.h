// CliSession: keylumectl's connection to the core, built in the order the
// application builds it: configuration, macro library, HID platform (traced on
// request), the tool's own members of the shared groups, then the device and
// the keyboard logic.
//
//   CliSession session(options, FindFileLocations());   // its config.xml and macro.xml
//   ... look up names in session.Config() and session.Members().library ...
//   int exit = session.Connect(error); // finds, opens and reads the keyboard
//   session.Members().slot.SetCurrent(2, 0, false, false);
//   WaitUntilChangesDelivered();
//   session.Reconnect();               // a fresh logic reads the keyboard again
//
// The tool never calls the logic: like the keyboard page it changes its own
// members and notifies, and reads what the logic published into them.
#pragma once

#include "config/AppConfig.h"
#include "config/FileLocations.h"
#include "cli/CliOptions.h"
#include "cli/TracingHidPlatform.h"
#include "device/HidDevice.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "keyboard/KeyboardLogic.h"
#include "keyboard/KeyboardPeerMembers.h"
#include "macro/MacroLibrary.h"

#include <memory>
#include <string>

// The tool holds the members a keyboard page holds.
using ToolMembers = KeyboardPeerMembers;

class CliSession {
public:
    // Bare --simulate uses where's default state file.
    CliSession(const GlobalOptions& options, const FileLocations& where);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Builds the device and the logic and waits for the full read. kExitDone,
    // or kExitNoKeyboard / kExitNoPermission / kExitNotTaken with a one-line
    // message in error.
    int Connect(std::string& error);
    // Destroys the logic and builds a fresh one, which finds, opens and reads
    // the keyboard anew; waits for the read. Same results as Connect.
    int Reconnect(std::string& error);

    // The message of the virtual keyboard's failed save of its state file;
    // empty when the file holds the memory, or on a real keyboard.
    std::string StateFileFailure() const;

    AppConfig& Config() { return config_; }
    MacroLibrary& Library() { return *library_; }
    ToolMembers& Members() { return *members_; }
    KeyboardLogic& Logic() { return *logic_; }

private:
    void Disconnect();

    FileLocations where_;
    AppConfig config_;
    std::unique_ptr<MacroLibrary> library_;
    std::unique_ptr<HidPlatform> platform_;
    VirtualHidPlatform* virtual_ = nullptr;
    std::string stateFile_;
    std::unique_ptr<TracingHidPlatform> tracing_;
    std::unique_ptr<ToolMembers> members_;
    std::unique_ptr<HidDevice> device_;
    std::unique_ptr<KeyboardLogic> logic_;
};
