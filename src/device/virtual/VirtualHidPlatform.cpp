/*
 * Simulates the keyboard behind the HidPlatform interface: a fixed list of interface paths, open
 * handles kept in a map, and feature transfers handed to an in-memory VirtualKeyboard. Most
 * methods take mutex_; those that change what is saved (SetFeature, Plug, Unplug, SetAccessDenied)
 * first take a cross-process lock on the state file, so the order is file lock, then mutex. When a
 * state file is named, its text holds the keyboard's memory and the socket flags (plugged, access
 * denied, silent); most entry points reload it when it changed, and changes are written back, so
 * processes naming one file see one keyboard. Plugging in bumps a connection counter that retires
 * older handles, and each change queues notices for the watcher.
 */
#include "device/virtual/VirtualHidPlatform.h"

#include "device/ProgramName.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

namespace {

constexpr uint16_t kVendorId = 0x1A2C;
constexpr uint16_t kProductId = 0x1512;
constexpr uint16_t kOlderFirmwareProductId = 0x1111;
constexpr wchar_t kHidInterfaceClass[] = L"{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr int kFirmwareInterface = 3;
// A write waits this long for another program's write to the same state file.
constexpr std::chrono::milliseconds kStateFileLockWait{5000};

// Lower-case hex vid and pid, a two-digit decimal interface, an optional collection suffix and the
// instance as four hex digits: product 0x1512, interface 3, L"&col02" and instance 4 give a path
// holding "vid_1a2c&pid_1512&mi_03&col02" whose instance element ends in "0004".
std::wstring InterfacePath(uint16_t product, int interface, const wchar_t* collection, size_t instance) {
    wchar_t path[160];
    std::swprintf(path, std::size(path), L"\\\\?\\hid#vid_%04x&pid_%04x&mi_%02d%ls#7&1a2b3c4d&0&%04zx#%ls", kVendorId,
                  product, interface, collection, instance, kHidInterfaceClass);
    return path;
}

// Interfaces 0 to 2 come first, then the firmware interface once or as two collections, so a
// keyboard has four or five paths; each instance is the path's index in the list (0, 1, 2, then 3,
// or 3 and 4).
std::vector<std::wstring> InterfacePaths(uint16_t product, bool splitCollections) {
    std::vector<std::wstring> paths;
    for (int interface = 0; interface < kFirmwareInterface; ++interface) {
        paths.push_back(InterfacePath(product, interface, L"", paths.size()));
    }
    if (splitCollections) {
        paths.push_back(InterfacePath(product, kFirmwareInterface, L"&col01", paths.size()));
        paths.push_back(InterfacePath(product, kFirmwareInterface, L"&col02", paths.size()));
    } else {
        paths.push_back(InterfacePath(product, kFirmwareInterface, L"", paths.size()));
    }
    return paths;
}

// Ignores ASCII letter case only, so a caller holding upper-case hex digits still finds its
// interface; paths of different lengths never match.
bool SamePath(std::wstring_view a, std::wstring_view b) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

}  // namespace

VirtualHidPlatform::VirtualHidPlatform(VirtualHidOptions options)
    : keyboard_(std::move(options.factoryState)),
      plugged_(options.plugged),
      accessDenied_(options.accessDenied),
      heldByAnotherProgram_(options.heldByAnotherProgram),
      latency_(options.latency),
      callsLeft_(options.failAfterCalls),
      recordTransfers_(options.recordTransfers),
      stateFile_(std::move(options.stateFile)),
      stateFileOnDisk_(stateFile_),
      saveFailuresOnStandardError_(options.saveFailuresOnStandardError) {
    // The lock key is the absolute, lexically normalised path, so processes naming the same file
    // by different relative paths share one lock name; when absolute() fails, the name is used as
    // given.
    if (!stateFile_.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(stateFile_, error);
        stateFileKey_ = (error ? stateFile_ : absolute.lexically_normal().string());
    }
    keyboard_.SetFaults(options.faults);
    const uint16_t product = options.olderFirmware ? kOlderFirmwareProductId : kProductId;
    for (std::wstring& path : InterfacePaths(product, options.splitCollections)) {
        // The mi element is printed as two decimal digits, so kFirmwareInterface 3 shows as
        // &mi_03; only those interfaces pass StartTransfer's firmware check.
        const bool reachesFirmware = path.find(L"&mi_03") != std::wstring::npos;
        interfaces_.push_back({std::move(path), reachesFirmware});
    }
    // Loaded last, so a state file's memory and socket flags override factoryState and the plugged
    // and accessDenied options; a missing file leaves the options in place.
    LoadStateFile();
}

VirtualHidPlatform::~VirtualHidPlatform() = default;

std::vector<std::wstring> VirtualHidPlatform::EnumerateInterfaces() {
    std::lock_guard lock(mutex_);
    // Reloading first makes a plug or unplug written by another process show in this list.
    ReloadChangedStateFile();
    std::vector<std::wstring> paths;
    if (!plugged_) return paths;
    for (const Interface& interface : interfaces_) paths.push_back(interface.path);
    return paths;
}

HidHandle VirtualHidPlatform::Open(const std::wstring& path, HidAccess access, HidOpenError* error) {
    std::lock_guard lock(mutex_);
    ReloadChangedStateFile();
    const auto found = std::find_if(interfaces_.begin(), interfaces_.end(),
                                    [&](const Interface& interface) { return SamePath(interface.path, path); });
    // The checks run as not found, denied, in use, so an unplugged keyboard reports NotFound even
    // while access is also denied.
    if (!plugged_ || found == interfaces_.end()) {
        if (error) *error = HidOpenError::NotFound;
        return kInvalidHidHandle;
    }
    if (accessDenied_) {
        if (error) *error = HidOpenError::PermissionDenied;
        return kInvalidHidHandle;
    }
    if (heldByAnotherProgram_) {
        if (error) *error = HidOpenError::InUse;
        return kInvalidHidHandle;
    }
    const HidHandle handle = nextHandle_++;
    // Each handle records the connection it was opened on; after an unplug and plug-in it fails
    // every transfer, though Close still erases it.
    handles_[handle] = {access, found->reachesFirmware, connection_};
    if (error) *error = HidOpenError::None;
    return handle;
}

bool VirtualHidPlatform::SetFeature(HidHandle handle, const uint8_t* report, size_t size) {
    // Sleeping before any lock means a slow transfer holds neither the file lock nor the mutex
    // while it waits.
    WaitLatency();
    const CrossProcessLock fileLock = LockStateFile();
    std::lock_guard lock(mutex_);
    bool succeeded = false;
    // The write fails when the file lock was not held, the handle cannot write, or the keyboard
    // refuses; any outcome but Refused counts as success, only MemoryChanged is saved, and every
    // attempt is recorded. With no file lock, StartTransfer is not reached and spends nothing of
    // callsLeft_.
    if (fileLock.Held() && StartTransfer(handle, HidAccess::Write) && report != nullptr) {
        const VirtualKeyboard::Outcome outcome = keyboard_.Receive({report, size});
        if (outcome == VirtualKeyboard::Outcome::MemoryChanged) SaveStateFile();
        succeeded = outcome != VirtualKeyboard::Outcome::Refused;
    }
    RecordTransfer(RecordedReport::Direction::SetFeature, report, size, succeeded);
    return succeeded;
}

bool VirtualHidPlatform::GetFeature(HidHandle handle, uint8_t* report, size_t size) {
    WaitLatency();
    // Unlike SetFeature, a read takes no file lock and saves nothing.
    std::lock_guard lock(mutex_);
    const bool succeeded = StartTransfer(handle, HidAccess::Read) && report != nullptr &&
                           keyboard_.Answer({report, size});
    RecordTransfer(RecordedReport::Direction::GetFeature, report, size, succeeded);
    return succeeded;
}

void VirtualHidPlatform::CancelIo(HidHandle) {}

bool VirtualHidPlatform::Close(HidHandle handle) {
    std::lock_guard lock(mutex_);
    // A handle not in the map gives false; a handle left from an earlier connection is still
    // erased.
    return handles_.erase(handle) > 0;
}

HidWaitable VirtualHidPlatform::StartWatching() {
    std::lock_guard lock(mutex_);
    if (stateFile_.empty()) return watch_.Start({});
    std::filesystem::path folder = std::filesystem::path(stateFile_).parent_path();
    // A bare file name has no parent, so the current folder is watched; watching the folder lets
    // changes to the file made by other processes wake the watcher.
    if (folder.empty()) folder = ".";
    return watch_.Start(folder.string());
}

std::vector<HidNotice> VirtualHidPlatform::TakeNotices() {
    std::lock_guard lock(mutex_);
    // Changes are taken before the file is read, so a change made after this
    // read wakes the watcher again.
    if (watch_.TakeFolderChanges()) ReloadChangedStateFile();
    watch_.Clear();
    // Hands over the queued notices, oldest first as Announce appends them, and leaves the queue
    // empty.
    return std::exchange(notices_, {});
}

void VirtualHidPlatform::Plug() {
    const CrossProcessLock fileLock = LockStateFile();
    std::lock_guard lock(mutex_);
    // Reloading before testing plugged_ means a plug already made through the file by another
    // process is not done, announced or saved again.
    ReloadChangedStateFile();
    if (plugged_) return;
    PlugIn();
    SaveStateFile();
}

void VirtualHidPlatform::Unplug() {
    const CrossProcessLock fileLock = LockStateFile();
    std::lock_guard lock(mutex_);
    ReloadChangedStateFile();
    if (!plugged_) return;
    PullOut();
    SaveStateFile();
}

void VirtualHidPlatform::SetAccessDenied(bool denied) {
    const CrossProcessLock fileLock = LockStateFile();
    std::lock_guard lock(mutex_);
    ReloadChangedStateFile();
    // Only Open checks this flag, so handles already open keep working after access is denied.
    if (accessDenied_ == denied) return;
    accessDenied_ = denied;
    SaveStateFile();
}

bool VirtualHidPlatform::IsPlugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void VirtualHidPlatform::SetFaults(const VirtualKeyboardFaults& faults) {
    std::lock_guard lock(mutex_);
    keyboard_.SetFaults(faults);
}

void VirtualHidPlatform::SetLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}

void VirtualHidPlatform::SetFailAfterCalls(std::optional<uint64_t> calls) {
    std::lock_guard lock(mutex_);
    // A value n lets n more transfers through StartTransfer's budget, after which every transfer
    // fails; nullopt removes the limit.
    callsLeft_ = calls;
}

VirtualKeyboardState VirtualHidPlatform::Memory() const {
    std::lock_guard lock(mutex_);
    return keyboard_.Memory();
}

std::vector<RecordedReport> VirtualHidPlatform::Record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void VirtualHidPlatform::ClearRecord() {
    std::lock_guard lock(mutex_);
    record_.clear();
}

std::string VirtualHidPlatform::UpdateLockKey(const std::wstring&) {
    // The prefix differs from LockStateFile's, so the update lock and the state-file lock never
    // share a name while both follow the same normalised path.
    return stateFileKey_.empty() ? std::string() : "virtual keyboard:" + stateFileKey_;
}

CrossProcessLock VirtualHidPlatform::LockStateFile() const {
    // SetFeature checks Held() and fails without it; Plug, Unplug and SetAccessDenied go ahead
    // either way.
    return CrossProcessLock(stateFileKey_.empty() ? std::string() : "virtual keyboard file:" + stateFileKey_,
                            kStateFileLockWait);
}

void VirtualHidPlatform::WaitLatency() const {
    std::chrono::milliseconds latency;
    {
        std::lock_guard lock(mutex_);
        latency = latency_;
    }
    if (latency.count() <= 0) return;
    // Outside the lock, so a slow keyboard never holds up plugging or opening.
    // A plain sleep overshoots by the scheduler's slack (tens of microseconds
    // a call), which would read as host overhead in timings; so sleep most of
    // the way and yield for the rest, ending close to the latency itself.
    const auto deadline = std::chrono::steady_clock::now() + latency;
    constexpr auto kSlack = std::chrono::microseconds(200);
    // A 5 ms latency sleeps until 4.8 ms and yields for the last 0.2 ms; a latency of 200 µs or
    // less is spent yielding alone.
    if (latency > kSlack) std::this_thread::sleep_until(deadline - kSlack);
    while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// Runs with mutex_ held. The call budget is spent before any other check, so a transfer on an
// unknown handle still uses one up; it then fails on an unknown handle, an unplugged or silent
// keyboard, a handle from an earlier connection, the wrong direction, or an interface that does
// not reach the firmware.
bool VirtualHidPlatform::StartTransfer(HidHandle handle, HidAccess access) {
    if (callsLeft_) {
        if (*callsLeft_ == 0) return false;
        --*callsLeft_;
    }
    ReloadChangedStateFile();
    const auto found = handles_.find(handle);
    if (found == handles_.end() || !plugged_ || silent_ || found->second.connection != connection_) return false;
    return found->second.access == access && found->second.reachesFirmware;
}

void VirtualHidPlatform::RecordTransfer(RecordedReport::Direction direction, const uint8_t* report, size_t size,
                                        bool succeeded) {
    // The report is copied after the transfer, so a GetFeature record holds the answer, or the
    // bytes a failed answer left behind.
    if (!recordTransfers_) return;
    std::vector<uint8_t> bytes;
    if (report != nullptr) bytes.assign(report, report + size);
    record_.push_back({direction, std::move(bytes), succeeded});
}

void VirtualHidPlatform::Announce(HidNoticeKind kind) {
    // Nothing is queued before the watch starts; each change then queues one notice per interface
    // path and signals the waitable once.
    if (!watch_.Started()) return;
    for (const Interface& interface : interfaces_) notices_.push_back({kind, interface.path});
    watch_.Signal();
}

void VirtualHidPlatform::PlugIn() {
    plugged_ = true;
    // Bumping connection_ makes handles opened before the last unplug fail their transfers.
    ++connection_;
    Announce(HidNoticeKind::Arrival);
}

void VirtualHidPlatform::PullOut() {
    plugged_ = false;
    // Handles stay in the map; they fail while unplugged and, after the next PlugIn, because their
    // connection no longer matches.
    keyboard_.PowerCycle();
    Announce(HidNoticeKind::Removal);
}

void VirtualHidPlatform::ApplySocket(const VirtualSocket& socket) {
    accessDenied_ = socket.accessDenied;
    silent_ = socket.silent;
    // Plug changes go through PlugIn and PullOut, so a change read from the file is announced like
    // one made here; the two flags are simply copied.
    if (socket.plugged && !plugged_) PlugIn();
    if (!socket.plugged && plugged_) PullOut();
}

// Unlike ReloadChangedStateFile, which warns and keeps the memory, a refused or unreadable file
// here throws; the socket flags are copied without announcing, as it runs from the constructor,
// before StartWatching can be called.
void VirtualHidPlatform::LoadStateFile() {
    if (stateFile_.empty()) return;
    std::string reason;
    const VirtualStateFile::Outcome outcome = stateFileOnDisk_.ReadIfChanged(stateFileText_, reason);
    if (outcome == VirtualStateFile::Outcome::Refused) throw VirtualStateFileError(stateFile_, reason);
    if (outcome != VirtualStateFile::Outcome::Read) return;
    VirtualSocket socket;
    std::optional<VirtualKeyboardState> state = KeyboardStateFromXml(stateFileText_, &socket);
    // Someone's notes, or a state cut short: never replaced by the factory state.
    if (!state) throw VirtualStateFileError(stateFile_, "it is not a whole virtual keyboard's state");
    keyboard_.SetMemory(std::move(*state));
    plugged_ = socket.plugged;
    accessDenied_ = socket.accessDenied;
    silent_ = socket.silent;
}

void VirtualHidPlatform::ReloadChangedStateFile() {
    if (stateFile_.empty()) return;
    std::string text, reason;
    const VirtualStateFile::Outcome outcome = stateFileOnDisk_.ReadIfChanged(text, reason);
    if (outcome == VirtualStateFile::Outcome::Refused) {
        // A refusal is printed once per distinct reason, so a file that stays bad is not reported
        // on every call.
        if (reason != refusalReported_) {
            std::cerr << ProgramName() << ": the virtual keyboard's state file " << stateFile_ << " cannot be used ("
                      << reason << "); keeping the memory as it was\n";
        }
        refusalReported_ = reason;
        return;
    }
    // A refused file stays unchanged until it is replaced.
    if (outcome == VirtualStateFile::Outcome::Unchanged) return;
    // Every outcome past this point clears the remembered refusal, so the same reason is printed
    // again if the file goes bad later.
    refusalReported_.clear();
    // Text equal to what was last read or saved is skipped, so this process's own save is not
    // applied and announced a second time.
    if (outcome == VirtualStateFile::Outcome::Missing || text == stateFileText_) return;
    stateFileText_ = std::move(text);
    VirtualSocket socket;
    if (std::optional<VirtualKeyboardState> state = KeyboardStateFromXml(stateFileText_, &socket)) {
        keyboard_.SetMemory(std::move(*state));
        ApplySocket(socket);
    } else {
        std::cerr << ProgramName() << ": the virtual keyboard's state file " << stateFile_
                  << " was changed into something unreadable; keeping the memory as it was\n";
    }
}

// Memory and socket flags are written together; stateFileText_ changes only on success, so a later
// reload compares against the text really on disk. A failure is printed only when none is already
// recorded and printing is on, and its reason stays readable through StateFileSaveFailure until a
// save succeeds.
void VirtualHidPlatform::SaveStateFile() {
    if (stateFile_.empty()) return;
    std::string text = KeyboardStateToXml(keyboard_.Memory(), {plugged_, accessDenied_, silent_});
    if (stateFileOnDisk_.Replace(text)) {
        stateFileText_ = std::move(text);
        saveFailure_.clear();
        return;
    }
    if (saveFailure_.empty() && saveFailuresOnStandardError_)
        std::cerr << ProgramName() << ": cannot write the virtual keyboard's state file " << stateFile_ << " ("
                  << stateFileOnDisk_.FailureReason() << ")\n";
    saveFailure_ = stateFileOnDisk_.FailureReason();
}

std::string VirtualHidPlatform::StateFileSaveFailure() const {
    std::lock_guard lock(mutex_);
    return saveFailure_;
}
