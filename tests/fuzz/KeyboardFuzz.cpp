// Puts the keyboard logic in front of a keyboard whose every answer comes from
// the input: the full read at connection with the macro import, then the page's
// direct key assignment, macro download, key painting and register edit. Besides
// crashes, hangs and sanitizer reports, it stops on a report that is not 521
// bytes with report ID 0, a transfer on a handle that is not open, an answer
// fetched without its request, and a write of mode registers, key colours, key
// codes or macros after a read that stopped early.
//
// The input is one stream, taken in the order the calls happen (all transfers
// run on the delivery thread, one at a time, and the page acts only after every
// change was delivered, so one input always gives the same calls):
// - SetFeature takes one byte; 0xF0-0xFF makes the call fail.
// - GetFeature takes one byte; 0xF0-0xFF makes it fail, 0xE0-0xEF answers with
//   a wrong echo (the low two bits pick command, bit 7 missing, offset or
//   index), anything else with the right one. Unless it failed, as many data
//   bytes follow as the request asked for.
// - Each page action takes its parameters where it starts (see below).
// Once the input runs out every call fails, and a page action uses zeros.
#include "device/FeatureTransfer.h"
#include "device/HidDevice.h"
#include "device/HidPlatform.h"
#include "keyboard/KeyboardLogic.h"
#include "keyboard/KeyboardPeerMembers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr HidHandle kWriteHandle = 1;
constexpr HidHandle kReadHandle = 2;
// The keyboard's configuration interface, the only interface present.
const wchar_t* const kKeyboardPath = LR"(\\?\hid#vid_1a2c&pid_1512&mi_03#7&2a4c0d6&0&0003#{x})";

[[noreturn]] void Violation(const char* what) {
    std::fprintf(stderr, "keyboard_fuzz: %s\n", what);
    std::abort();
}

bool ForbiddenAfterIncompleteRead(uint8_t command) {
    return command == kCommandModeRegister || command == kCommandKeyColours || command == kCommandKeyCodes ||
           command == kCommandMacro;
}

class FuzzKeyboard : public HidPlatform {
public:
    FuzzKeyboard(const uint8_t* data, size_t size) : next_(data), end_(data + size) {}

    std::optional<uint8_t> TakeByte() {
        std::lock_guard guard(lock_);
        return TakeByteLocked();
    }

    // Copies up to size bytes into destination; what the input lacks stays as it was.
    void TakeInto(void* destination, size_t size) {
        std::lock_guard guard(lock_);
        const size_t taken = std::min(size, static_cast<size_t>(end_ - next_));
        std::memcpy(destination, next_, taken);
        next_ += taken;
    }

    // Called once the read at connection has ended: after a read that stopped
    // early, the keyboard must not have been written and may not be any more.
    void ReadEnded(bool incomplete) {
        std::lock_guard guard(lock_);
        if (incomplete && forbiddenWrites_ != 0) Violation("a table was written during a read that stopped early");
        writesForbidden_ = incomplete;
    }

    std::vector<std::wstring> EnumerateInterfaces() override { return {kKeyboardPath}; }

    HidHandle Open(const std::wstring& path, HidAccess access, HidOpenError* error) override {
        std::lock_guard guard(lock_);
        if (path != kKeyboardPath) {
            if (error) *error = HidOpenError::NotFound;
            return kInvalidHidHandle;
        }
        const HidHandle handle = access == HidAccess::Write ? kWriteHandle : kReadHandle;
        (handle == kWriteHandle ? writeOpen_ : readOpen_) = true;
        return handle;
    }

    bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) override {
        std::lock_guard guard(lock_);
        CheckReport(report, size);
        if (handle != kWriteHandle || !writeOpen_) Violation("SetFeature on a handle that is not open for writing");
        FeatureFrame frame;
        std::memcpy(&frame, report + 1, sizeof frame);
        if (frame.length == 0 || frame.length > kMaxChunkLength) Violation("a frame carries a length outside 1-512");
        request_.reset();
        const std::optional<uint8_t> control = TakeByteLocked();
        if (!control || *control >= 0xF0) return false;
        if (frame.command & kReadRequestBit) {
            request_ = frame;
            std::memset(request_->data, 0, sizeof request_->data);
        } else if (ForbiddenAfterIncompleteRead(frame.command)) {
            if (writesForbidden_) Violation("a table was written after a read that stopped early");
            ++forbiddenWrites_;
        }
        return true;
    }

    bool GetFeature(HidHandle handle, uint8_t* report, size_t size) override {
        std::lock_guard guard(lock_);
        CheckReport(report, size);
        if (handle != kReadHandle || !readOpen_) Violation("GetFeature on a handle that is not open for reading");
        if (!request_) Violation("GetFeature without a read request before it");
        FeatureFrame answer = *std::exchange(request_, std::nullopt);
        const std::optional<uint8_t> control = TakeByteLocked();
        if (!control || *control >= 0xF0) return false;
        if (static_cast<size_t>(end_ - next_) < answer.length) {
            next_ = end_;
            return false;
        }
        if ((*control & 0xF0) == 0xE0) {
            switch (*control & 3) {
                case 0: answer.command = static_cast<uint8_t>(answer.command + 1) | kReadRequestBit; break;
                case 1: answer.command &= static_cast<uint8_t>(~kReadRequestBit); break;
                case 2: answer.offset += 1; break;
                default: answer.index ^= 1; break;
            }
        }
        std::memcpy(answer.data, next_, answer.length);
        next_ += answer.length;
        std::memcpy(report + 1, &answer, sizeof answer);
        return true;
    }

    void CancelIo(HidHandle) override {}

    bool Close(HidHandle handle) override {
        std::lock_guard guard(lock_);
        if (handle == kWriteHandle) writeOpen_ = false;
        if (handle == kReadHandle) readOpen_ = false;
        return true;
    }

    HidWaitable StartWatching() override { return kNoHidWaitable; }
    std::vector<HidNotice> TakeNotices() override { return {}; }

private:
    static void CheckReport(const uint8_t* report, size_t size) {
        if (size != kHidReportSize) Violation("a report is not 521 bytes");
        if (report[0] != 0) Violation("a report does not carry report ID 0");
    }

    std::optional<uint8_t> TakeByteLocked() {
        if (next_ == end_) return std::nullopt;
        return *next_++;
    }

    std::mutex lock_;
    const uint8_t* next_;
    const uint8_t* const end_;
    bool writeOpen_ = false;
    bool readOpen_ = false;
    // The read request the next GetFeature answers; its data field is cleared.
    std::optional<FeatureFrame> request_;
    bool writesForbidden_ = false;
    int forbiddenWrites_ = 0;
};

uint8_t Byte(FuzzKeyboard& keyboard) { return keyboard.TakeByte().value_or(0); }

// Parameters: type (mod 3), key index (mod 128, so some lie past the last key),
// key code (2 bytes).
void AssignKey(KeyboardPeerMembers& page, FuzzKeyboard& keyboard) {
    macrokey_pack_t request;
    request.type = Byte(keyboard) % 3;
    request.keyIndex = Byte(keyboard) % 128;
    keyboard.TakeInto(&request.keyCode, sizeof request.keyCode);
    page.request.Current() = request;
    page.request.NotifyAll(1, true);
    WaitUntilChangesDelivered();
}

// Parameters: library groups holding a slot (count mod 4, then each slot as a
// signed byte), type (below 0x80 gives 3, else the byte), key index (mod 128),
// the record's name length (mod 38) and name, repeat, event count, and the
// events the count asks for (at most the record's capacity).
void DownloadMacro(KeyboardPeerMembers& page, FuzzKeyboard& keyboard) {
    for (int held = Byte(keyboard) % 4; held > 0; --held) {
        MacroRecordGroup group;
        group.info.Current().id = static_cast<int8_t>(Byte(keyboard));
        page.library.PushBack(group);
    }
    WaitUntilChangesDelivered();
    macrokey_pack_t request;
    const uint8_t type = Byte(keyboard);
    request.type = type < 0x80 ? 3 : type;
    request.keyIndex = Byte(keyboard) % 128;
    macro_record_t& record = request.record;
    keyboard.TakeInto(record.name, Byte(keyboard) % sizeof record.name);
    record.repeat = Byte(keyboard);
    record.count = Byte(keyboard);
    keyboard.TakeInto(record.events, std::min<size_t>(record.count, kMacroEventCapacity) * sizeof record.events[0]);
    page.request.Current() = request;
    page.request.NotifyAll(1, true);
    WaitUntilChangesDelivered();
}

// Parameters: keys to paint (count mod 8), then each key (mod 108) and its colour (4 bytes).
void PaintKeys(KeyboardPeerMembers& page, FuzzKeyboard& keyboard) {
    for (int keys = Byte(keyboard) % 8; keys > 0; --keys) {
        const uint32_t key = Byte(keyboard) % kKeyColourCount;
        rgba_t colour;
        keyboard.TakeInto(&colour, sizeof colour);
        if (key < page.colours.Count()) page.colours.At(key) = colour;
    }
    page.colours.NotifyPeers(1, false);
    WaitUntilChangesDelivered();
}

// Parameters: the register's 9 bytes.
void EditRegister(KeyboardPeerMembers& page, FuzzKeyboard& keyboard) {
    _reg_mode_t reg;
    keyboard.TakeInto(&reg, sizeof reg);
    page.state.selectingKeys.Current() = reg;
    page.state.selectingKeys.NotifyPeers(0, false);
    WaitUntilChangesDelivered();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Finding and opening the device prints diagnostic lines on standard
    // output at every run; libFuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) std::perror("keyboard_fuzz: standard output stays open");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzKeyboard keyboard(data, size);
    SetHidPlatform(&keyboard);
    {
        HidDevice device(keyboard);
        KeyboardPeerMembers page;
        {
            KeyboardLogic logic(&device);
            WaitUntilChangesDelivered();
            keyboard.ReadEnded(page.state.readState.Current() == kKeyboardReadIncomplete);
            AssignKey(page, keyboard);
            DownloadMacro(page, keyboard);
            PaintKeys(page, keyboard);
            EditRegister(page, keyboard);
        }
        WaitUntilChangesDelivered();
    }
    SetHidPlatform(nullptr);
    return 0;
}
