/*
 * Builds and tears down the tool's link to the keyboard core. The constructor loads the
 * configuration, opens the macro library, picks a virtual or system HID platform, wraps it in a
 * tracer on request, installs it as the process-wide platform, and only then creates the shared
 * members. Connect creates the device and logic, waits for delivered changes, and turns open
 * errors and the published read state into exit codes. Reconnect clears what the last read
 * published before connecting again, and the destructor undoes everything in reverse.
 */
#include "cli/CliSession.h"

#include "device/SystemHidPlatform.h"
#include "device/virtual/VirtualHidPlatform.h"

#include <cstdio>

CliSession::CliSession(const GlobalOptions& options, const FileLocations& where) : where_(where) {
    LoadConfig(config_, where.configFile);
    library_ = std::make_unique<MacroLibrary>(where.macroFolder);
    // A non-empty reason makes the library refuse to save.
    if (!where.saveBlockedReason.empty()) library_->BlockSaving(where.saveBlockedReason);
    if (options.simulate) {
        VirtualHidOptions simulated;
        // An empty option path falls back to where's default state file.
        simulated.stateFile = options.stateFile.empty() ? where.stateFile : options.stateFile;
        simulated.saveFailuresOnStandardError = false;
        // Kept apart because simulated is moved away below, and StateFileFailure still needs the
        // path for its message.
        stateFile_ = simulated.stateFile;
        auto simulation = std::make_unique<VirtualHidPlatform>(std::move(simulated));
        // The raw pointer is taken before ownership moves into platform_ and stays valid while
        // platform_ holds the object; it stays null on a real keyboard.
        virtual_ = simulation.get();
        platform_ = std::move(simulation);
    } else {
        platform_ = MakeSystemHidPlatform();
    }
    // The tracer refers to *platform_, which is declared before tracing_ and so is destroyed after
    // it.
    if (options.trace) tracing_ = std::make_unique<TracingHidPlatform>(*platform_, stderr);
    SetHidPlatform(tracing_ ? static_cast<HidPlatform*>(tracing_.get()) : platform_.get());
    members_ = std::make_unique<ToolMembers>();
}

CliSession::~CliSession() {
    // The device and logic go first, then the members; the global platform is cleared last, while
    // platform_ and tracing_ still exist.
    Disconnect();
    members_.reset();
    WaitUntilChangesDelivered();
    SetHidPlatform(nullptr);
}

std::string CliSession::StateFileFailure() const {
    // With no virtual platform the reason is empty, so the result is empty too.
    const std::string reason = virtual_ ? virtual_->StateFileSaveFailure() : std::string();
    return reason.empty() ? reason
                          : "the virtual keyboard's state file " + stateFile_ + " cannot be written: " + reason;
}

int CliSession::Connect(std::string& error) {
    device_ = std::make_unique<HidDevice>();
    logic_ = std::make_unique<KeyboardLogic>(device_.get());
    // Lets what the new logic published reach the members before they are checked below.
    WaitUntilChangesDelivered();
    if (device_->LastOpenError() == HidOpenError::PermissionDenied) {
        error = "a keyboard is there but cannot be opened: permission denied; " + PermissionFixText(where_);
        return kExitNoPermission;
    }
    if (device_->LastOpenError() == HidOpenError::InUse) {
        error = "a keyboard is there but another program holds it open; close the keyboard's other software and "
                "try again";
        return kExitNoPermission;
    }
    if (members_->connection.Current() == 0) {
        error = "no keyboard found";
        return kExitNoKeyboard;
    }
    // A single locked state gets its own message; every other value that is not a single whole
    // read falls through to the next check.
    if (members_->state.readState.Count() == 1 && members_->state.readState.Current() == kKeyboardReadLocked) {
        error = "another program is changing the keyboard, so nothing was changed; try again when it is done";
        return kExitNotTaken;
    }
    if (members_->state.readState.Count() != 1 || members_->state.readState.Current() != kKeyboardReadWhole) {
        error = "the keyboard could not be read whole, so nothing was changed; unplug it and plug it in again";
        return kExitNotTaken;
    }
    return kExitDone;
}

int CliSession::Reconnect(std::string& error) {
    Disconnect();
    // Forget what the last read published, so that only the fresh read can
    // fill the members again.
    members_->connection.Current() = 0;
    members_->state.profileIndex.Assign(nullptr, 0, false);
    members_->state.modeAttr.Assign(nullptr, 0, false);
    const int notRead = kKeyboardNotRead;
    // Without this, a stale "whole" state could pass Connect's check when the fresh read publishes
    // nothing.
    members_->state.readState.Assign(&notRead, 1, false);
    return Connect(error);
}

void CliSession::Disconnect() {
    // Pending changes are delivered while the logic still exists. The logic is destroyed before
    // the device because it holds a raw pointer to it.
    WaitUntilChangesDelivered();
    logic_.reset();
    WaitUntilChangesDelivered();
    device_.reset();
}
