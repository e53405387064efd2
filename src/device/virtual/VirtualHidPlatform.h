// VirtualHidPlatform: the HidPlatform of one virtual keyboard (see
// VirtualKeyboard.h), installed instead of the system's for --simulate and in
// tests of the whole program.
//
// The keyboard shows four interfaces of 1a2c:1512 in the Windows path form,
// mi_00 to mi_03, for example
//   \\?\hid#vid_1a2c&pid_1512&mi_03#7&1a2b3c4d&0&0003#{4d1e55b2-f16f-11cf-88cb-001111000030}
// or, with splitCollections, interface 3 as two top-level collections
// (&mi_03&col01 and &mi_03&col02) that both lead to the firmware. Only the
// interface-3 paths talk to the firmware: the other interfaces open, but every
// transfer on them fails. Paths match without regard to case.
//
// Handles: every Open returns a fresh handle, for one direction: SetFeature
// needs one opened for writing, GetFeature one opened for reading. Close
// forgets the handle. A transfer on a closed or unknown handle, or on a handle
// opened before the keyboard was last unplugged, fails; opening while the
// keyboard is unplugged fails with NotFound, while access is denied with
// PermissionDenied, and with options.heldByAnotherProgram with InUse.
// Unplugging also drops a pending read request; the memory stays.
//
// State file: when options.stateFile names one, the memory is loaded from it
// at construction (a missing file starts the factory state; a file that is not
// a whole state file, a folder, a FIFO, a device or a file far larger than any
// keyboard's state cannot be used at all, and is left as it is: see
// VirtualStateFile.h), and the whole file is replaced after every change of
// memory (a temporary file in the same folder,
// renamed over it, so a reader never sees half a file). Before every transfer
// the file is looked at again, and a content changed by another run (or
// another platform in this run) becomes the memory: separate runs share one
// keyboard. A file that has not changed since it was last read or written is
// not read again. Every write
// (and every change of the socket) reads, changes and replaces the file under
// a lock shared with the other runs, so each report is taken whole, as by a
// real keyboard, whichever program sends it. The file
// also holds the socket (plugged, access denied, answering): Plug, Unplug and
// SetAccessDenied write it, and a socket changed in the file takes effect at
// the next enumeration, open or transfer, or at once while watching (the
// watch descriptor then also wakes on the file's folder). The format is that
// of KeyboardStateToXml (VirtualKeyboard.h).
//
// Every member is safe to call from any thread: the host transfers on one
// thread while the UI thread opens, closes, plugs and unplugs.
#pragma once

#include "device/CrossProcessLock.h"
#include "device/HidPlatform.h"
#include "device/virtual/VirtualKeyboard.h"
#include "device/virtual/VirtualNoticeWatch.h"
#include "device/virtual/VirtualStateFile.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct VirtualHidOptions {
    // The memory the keyboard leaves the factory with, and returns to on a
    // factory reset.
    VirtualKeyboardState factoryState = FactoryKeyboardState();
    VirtualKeyboardFaults faults;
    // Shows product 0x1111 in the paths, as a keyboard that needs a firmware update.
    bool olderFirmware = false;
    bool splitCollections = false;
    // The socket to start with; a readable state file's own socket wins.
    bool plugged = true;
    bool accessDenied = false;
    // Every open fails with InUse, as when another program holds the keyboard
    // without sharing it.
    bool heldByAnotherProgram = false;
    // Empty: the memory lives only as long as the platform.
    std::string stateFile;
    // Added to every SetFeature and GetFeature.
    std::chrono::milliseconds latency{0};
    // This many transfers succeed, then every transfer fails. Empty: no limit.
    std::optional<uint64_t> failAfterCalls;
    // Keeps every report for Record(). Off, nothing is kept: a long run would
    // otherwise grow without end.
    bool recordTransfers = false;
    // A failed save of the state file is said once on the standard error; off
    // for a caller that asks StateFileSaveFailure and says it itself.
    bool saveFailuresOnStandardError = true;
};

// One SetFeature or GetFeature as the platform saw it.
struct RecordedReport {
    enum class Direction { SetFeature, GetFeature };
    Direction direction;
    // SetFeature: the report handed in. GetFeature: the report handed back, or
    // as the caller passed it when the call failed.
    std::vector<uint8_t> report;
    bool succeeded;
};

class VirtualHidPlatform : public HidPlatform {
public:
    // Throws std::invalid_argument when options.factoryState cannot be
    // addressed, VirtualStateFileError when options.stateFile cannot be used.
    explicit VirtualHidPlatform(VirtualHidOptions options = {});
    ~VirtualHidPlatform() override;
    VirtualHidPlatform(const VirtualHidPlatform&) = delete;
    VirtualHidPlatform& operator=(const VirtualHidPlatform&) = delete;

    std::vector<std::wstring> EnumerateInterfaces() override;
    HidHandle Open(const std::wstring& path, HidAccess access, HidOpenError* error) override;
    bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) override;
    bool GetFeature(HidHandle handle, uint8_t* report, size_t size) override;
    void CancelIo(HidHandle handle) override;
    bool Close(HidHandle handle) override;
    // Ready when notices wait. Notices are kept
    // only from the first call on.
    HidWaitable StartWatching() override;
    std::vector<HidNotice> TakeNotices() override;
    // With a state file, every run that names the same file locks the same
    // keyboard; without one, no other process can reach it.
    std::string UpdateLockKey(const std::wstring& path) override;

    // Plugging in announces the arrival of every interface, unplugging the
    // removal of every interface. Each does nothing when already so.
    void Plug();
    void Unplug();
    bool IsPlugged() const;
    void SetAccessDenied(bool denied);

    void SetFaults(const VirtualKeyboardFaults& faults);
    void SetLatency(std::chrono::milliseconds latency);
    // From now on this many transfers succeed, then every one fails. Empty: no limit.
    void SetFailAfterCalls(std::optional<uint64_t> calls);

    // Copies of the memory (as this platform last saw the state file) and of
    // the transfers so far, oldest first (none unless options.recordTransfers).
    VirtualKeyboardState Memory() const;
    // Why the last save of the state file failed; empty when it holds the
    // memory (or there is no state file).
    std::string StateFileSaveFailure() const;
    std::vector<RecordedReport> Record() const;
    void ClearRecord();

private:
    struct Interface {
        std::wstring path;
        bool reachesFirmware;
    };
    struct OpenHandle {
        HidAccess access;
        bool reachesFirmware;
        uint64_t connection;
    };

    void WaitLatency() const;
    // Counts one transfer and tells whether it reaches the firmware; takes
    // over changes of the state file when it does.
    bool StartTransfer(HidHandle handle, HidAccess access);
    void RecordTransfer(RecordedReport::Direction direction, const uint8_t* report, size_t size, bool succeeded);
    void Announce(HidNoticeKind kind);
    void PlugIn();
    void PullOut();
    void ApplySocket(const VirtualSocket& socket);
    void LoadStateFile();
    void ReloadChangedStateFile();
    void SaveStateFile();
    // Held around reading, changing and replacing the state file.
    CrossProcessLock LockStateFile() const;

    mutable std::mutex mutex_;
    VirtualKeyboard keyboard_;
    std::vector<Interface> interfaces_;
    std::map<HidHandle, OpenHandle> handles_;
    HidHandle nextHandle_ = 1;
    bool plugged_;
    bool accessDenied_;
    const bool heldByAnotherProgram_;
    // Every transfer fails (the state file's answers="no").
    bool silent_ = false;
    // Counts plug-ins; handles opened in an earlier connection are dead.
    uint64_t connection_ = 0;
    std::chrono::milliseconds latency_;
    std::optional<uint64_t> callsLeft_;
    bool recordTransfers_;
    std::vector<RecordedReport> record_;
    // Ready when notices wait and, with a state file, when its folder changed.
    VirtualNoticeWatch watch_;
    std::vector<HidNotice> notices_;
    std::string stateFile_;
    VirtualStateFile stateFileOnDisk_;
    // The state file's absolute path, naming the keyboard's locks.
    std::string stateFileKey_;
    // The file's content as last read or written, to notice another writer.
    std::string stateFileText_;
    const bool saveFailuresOnStandardError_;
    std::string saveFailure_;
    // Why the file was last refused, so each refusal is said once.
    std::string refusalReported_;
};
