// VirtualKeyboard: a model of the keyboard's firmware, so that keylume can be
// tried without hardware (--simulate) and the whole program can be tested.
// VirtualHidPlatform puts it behind the HidPlatform interface; tests may also
// drive it directly.
//
// The firmware keeps its memory as plain bytes, one object per command and
// index, in exactly the layouts the host sends and reads; the constants in
// namespace firmware name every field. It takes one 521-byte feature report at
// a time (byte 0 the report ID, 0; the frame fields below):
// - a report whose command byte has bit 7 set asks to read: the firmware
//   remembers command, index, offset and length, and the next GetFeature is
//   answered with the echo of command (bit 7 set), offset and index, the
//   length, and the requested bytes of the addressed object at that offset;
// - any other report writes its data bytes into the addressed object at the
//   report's offset.
//
// The objects (P profiles, M modes, S custom slots, C macro slots):
//
//   command  index                      object                          bytes  access
//   1        0                          device information              90     read
//   2        0                          control block                   12     read, write
//   3        mode m < M                 mode attributes of m            62     read
//   4        read: profile p < P        selected mode of p              1      read
//            write: 0                   selected mode of the active     1      write, value < M
//                                       profile
//   5        p x M + m                  register of mode m in profile p 9      read, write
//   6        0                          active profile                  1      read, write, value < P
//   7        read: slot s < S           key colours of slot s           432    read
//            write: 0                   key colours of the custom slot  432    write
//   8        0                          custom slot                     1      read, write, value < S
//   9        0                          key-code table                  218    read, write
//   10       macro slot < C             macro record                    367    read, write
//
// Writing 0xFFFF into the factory-reset word of the control block restores the
// factory state given at construction; other words are only stored. Bytes
// 78-79, 80-81 and 84-85 of the device information always report the real
// P, M and C (unless a fault says otherwise), whatever the stored block holds.
//
// The firmware refuses, and the driver call fails without any change:
// a report that is not 521 bytes or whose report ID is not 0; an unknown
// command; a length of 0 or above 512; an index with no object; a write to a
// read-only object; a chunk that reaches past the end of its object; a
// selector (commands 4, 6, 8) written with a value it cannot select; a write
// of key colours while the custom slot has no colours. A refused read request
// also drops the request pending before it. A GetFeature with no pending
// request fails; each request is answered once. Writes leave a pending
// request alone, so an answer shows the memory as it is when it is fetched.
//
// Not thread-safe: VirtualHidPlatform serialises every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace firmware {

// Frame fields of a feature report, counted from the report ID at byte 0.
inline constexpr size_t kReportIdAt = 0;
inline constexpr size_t kFrameOffsetAt = 1;  // 32 bits: object offset of the chunk
inline constexpr size_t kFrameLengthAt = 5;  // 16 bits: data bytes in the chunk
inline constexpr size_t kFrameCommandAt = 7;
inline constexpr size_t kFrameIndexAt = 8;
inline constexpr size_t kFrameDataAt = 9;
inline constexpr size_t kMaxChunkLength = 512;
inline constexpr uint8_t kReadFlag = 0x80;

enum class Command : uint8_t {
    DeviceInformation = 1,
    Control = 2,
    ModeAttributes = 3,
    ProfileMode = 4,
    ModeRegister = 5,
    ActiveProfile = 6,
    KeyColours = 7,
    CustomSlot = 8,
    KeyCodes = 9,
    Macro = 10,
};

// Device information block.
inline constexpr size_t kDeviceInformationSize = 90;
inline constexpr size_t kSignatureAt = 0;  // ASCII, NUL-padded
inline constexpr size_t kSignatureSize = 32;
inline constexpr size_t kProfileCountAt = 78;   // 16 bits
inline constexpr size_t kModeCountAt = 80;      // 16 bits
inline constexpr size_t kMacroCapacityAt = 84;  // 16 bits
inline constexpr std::string_view kSignature = "keylume virtual keyboard";

// Control block.
inline constexpr size_t kControlSize = 12;
inline constexpr size_t kNotifyMaskAt = 8;    // 16 bits, stored only
inline constexpr size_t kFactoryResetAt = 10;  // 16 bits
inline constexpr uint16_t kFactoryResetWord = 0xFFFF;

// Mode attributes: what a lighting mode offers.
inline constexpr size_t kModeAttributesSize = 62;
inline constexpr size_t kModeFlagsAt = 0;  // 16 bits, the kMode* flags
inline constexpr size_t kModeNameAt = 2;   // NUL-terminated, NUL-padded
inline constexpr size_t kModeNameSize = 60;
inline constexpr uint16_t kModeRandomColour = 0x0002;
inline constexpr uint16_t kModeForeground = 0x0004;
inline constexpr uint16_t kModeBackground = 0x0008;
inline constexpr uint16_t kModePerKey = 0x0010;
inline constexpr uint16_t kModeSpeed = 0x0020;
inline constexpr uint16_t kModeForegroundBrightness = 0x0040;
inline constexpr uint16_t kModeBackgroundBrightness = 0x0080;
inline constexpr uint16_t kModeLeftRight = 0x0100;
inline constexpr uint16_t kModeTopBottom = 0x0200;
inline constexpr uint16_t kModeClockwise = 0x0400;
inline constexpr uint16_t kAllModeFlags = 0x07FE;

// Mode register: the settings of one mode in one profile.
inline constexpr size_t kModeRegisterSize = 9;
inline constexpr size_t kForegroundBrightnessAt = 0;
inline constexpr size_t kBackgroundBrightnessAt = 1;
inline constexpr size_t kMotionAt = 2;  // bits 0-3 speed, 4-5 direction, 7 random foreground
inline constexpr uint8_t kSpeedMask = 0x0F;
inline constexpr int kDirectionShift = 4;  // 0 right, 1 left, 2 top, 3 bottom
inline constexpr uint8_t kRandomForegroundBit = 0x80;
inline constexpr size_t kForegroundColourAt = 3;  // red, green, blue
inline constexpr size_t kBackgroundColourAt = 6;  // red, green, blue

// Key colours of one custom slot: red, green, blue, alpha per key position.
inline constexpr size_t kColourKeyCount = 108;
inline constexpr size_t kColourSize = 4;
inline constexpr size_t kKeyColoursSize = kColourKeyCount * kColourSize;

// Key-code table: one 16-bit word per key position (type in bits 12-15).
inline constexpr size_t kCodeKeyCount = 109;
inline constexpr size_t kKeyCodesSize = kCodeKeyCount * 2;

// Macro record.
inline constexpr size_t kMacroRecordSize = 367;
inline constexpr size_t kMacroNameAt = 0;  // NUL-terminated, NUL-padded
inline constexpr size_t kMacroNameSize = 38;
inline constexpr size_t kMacroRepeatAt = 38;
inline constexpr size_t kMacroEventCountAt = 39;
// Events of 3 bytes: device key code, delay bits 0-7, delay bits 8-14 with bit 7 set while pressed.
inline constexpr size_t kMacroEventsAt = 40;
inline constexpr size_t kMacroEventSize = 3;
inline constexpr size_t kMacroMaxEvents = 109;

// Indexes are one byte, so no command addresses more objects than this.
inline constexpr size_t kMaxObjectsPerCommand = 256;

using DeviceInformation = std::array<uint8_t, kDeviceInformationSize>;
using ControlBlock = std::array<uint8_t, kControlSize>;
using ModeAttributes = std::array<uint8_t, kModeAttributesSize>;
using ModeRegister = std::array<uint8_t, kModeRegisterSize>;
using KeyColours = std::array<uint8_t, kKeyColoursSize>;
using KeyCodes = std::array<uint8_t, kKeyCodesSize>;
using MacroRecord = std::array<uint8_t, kMacroRecordSize>;

uint16_t Read16(std::span<const uint8_t> bytes, size_t at);
void Write16(std::span<uint8_t> bytes, size_t at, uint16_t value);

}  // namespace firmware

// The whole memory of the keyboard. P is the number of entries of
// selectedModes, M of modeAttributes; modeRegisters holds P x M registers.
struct VirtualKeyboardState {
    firmware::DeviceInformation deviceInformation{};
    firmware::ControlBlock control{};
    std::vector<firmware::ModeAttributes> modeAttributes;
    std::vector<firmware::ModeRegister> modeRegisters;  // mode m of profile p at p x M + m
    std::vector<uint8_t> selectedModes;                 // one per profile
    uint8_t activeProfile = 0;
    uint8_t customSlot = 0;
    std::vector<firmware::KeyColours> customSlots;
    firmware::KeyCodes keyCodes{};
    std::vector<firmware::MacroRecord> macros;

    size_t ProfileCount() const { return selectedModes.size(); }
    size_t ModeCount() const { return modeAttributes.size(); }

    bool operator==(const VirtualKeyboardState&) const = default;
};

// The keyboard as it leaves the factory: 3 profiles, 12 lighting modes whose
// flags together use every attribute bit, 4 custom slots of 108 colours, 109
// unassigned keys and 16 empty macro slots. Tests copy it and vary it.
VirtualKeyboardState FactoryKeyboardState();

// Empty when every object of state can be addressed with a one-byte index and
// the registers match profiles x modes; otherwise what is wrong.
std::string KeyboardStateProblem(const VirtualKeyboardState& state);

// How the keyboard sits on the machine. It is kept in the state file beside
// the memory, so that another program (a test, a script) can plug the
// keyboard in, pull it out, take away the permission to open it or silence it
// while a run is using it.
struct VirtualSocket {
    bool plugged = true;
    // Opening fails with PermissionDenied, as on a machine without the udev rule.
    bool accessDenied = false;
    // Opening works, but every transfer fails, as with a keyboard whose
    // firmware has stopped answering.
    bool silent = false;

    bool operator==(const VirtualSocket&) const = default;
};

// The state as XML, every object as hexadecimal bytes, in this order:
//   <keyboard format="1" activeProfile="0" customSlot="0">
//     <information>90 bytes</information>
//     <control>12 bytes</control>
//     <mode>62 bytes</mode>                      one per mode
//     <profile selectedMode="0">                 one per profile
//       <register>9 bytes</register>             one per mode
//     </profile>
//     <slot>432 bytes</slot>                     one per custom slot
//     <keyCodes>218 bytes</keyCodes>
//     <macro>367 bytes</macro>                   one per macro slot
//   </keyboard>
// A socket other than the default adds plugged="no", access="denied" and
// answers="no" to <keyboard>; each is left out when it has its default.
std::string KeyboardStateToXml(const VirtualKeyboardState& state, const VirtualSocket& socket = {});

// Reads what KeyboardStateToXml writes. Empty when the text is not such a
// document, an object has the wrong size, or KeyboardStateProblem objects.
// When socket is not null and the state is read, it receives the socket.
std::optional<VirtualKeyboardState> KeyboardStateFromXml(std::string_view xml, VirtualSocket* socket = nullptr);

// Misbehaviour on demand, to see how the host copes with a faulty keyboard.
struct VirtualKeyboardFaults {
    // Which echo field of an answer is wrong: the command, offset or index is
    // answered one higher than requested (the command keeps bit 7).
    enum class Echo { Right, WrongCommand, WrongOffset, WrongIndex };
    Echo echo = Echo::Right;
    // Counts the device information reports instead of the real ones.
    std::optional<uint16_t> reportedProfiles;
    std::optional<uint16_t> reportedModes;
    std::optional<uint16_t> reportedMacroCapacity;
    // Mode names fill their whole field with '*' instead of ending in NUL.
    bool unterminatedModeNames = false;
    // Every macro record written is stored with this event count.
    std::optional<uint8_t> storedMacroEventCount;
};

class VirtualKeyboard {
public:
    enum class Outcome { Refused, Accepted, MemoryChanged };

    // Starts from factory, which a factory reset restores. Throws
    // std::invalid_argument when KeyboardStateProblem objects to it.
    explicit VirtualKeyboard(VirtualKeyboardState factory);

    // One SetFeature: a read request or a write.
    Outcome Receive(std::span<const uint8_t> report);
    // One GetFeature: fills report (521 bytes) with the answer to the pending
    // read request. False, leaving report as it was, when there is none or it
    // can no longer be served.
    bool Answer(std::span<uint8_t> report);

    // Power is lost: a pending read request is forgotten, the memory stays.
    void PowerCycle();

    const VirtualKeyboardState& Memory() const { return memory_; }
    // Takes over memory that was saved elsewhere. Throws std::invalid_argument
    // when KeyboardStateProblem objects to it.
    void SetMemory(VirtualKeyboardState memory);

    const VirtualKeyboardFaults& Faults() const { return faults_; }
    void SetFaults(const VirtualKeyboardFaults& faults) { faults_ = faults; }

private:
    struct ReadRequest {
        uint8_t command;  // without the read flag
        uint8_t index;
        uint32_t offset;
        uint16_t length;
    };

    enum class Access { Read, Write };

    // The memory that (command, index) addresses for access; empty when there
    // is no such object.
    std::span<uint8_t> Object(uint8_t command, uint8_t index, Access access);
    // A copy of the object a read sees, faults applied; empty when there is none.
    std::optional<std::vector<uint8_t>> ReadableObject(uint8_t command, uint8_t index);
    // Whether the object of command may hold updated.
    bool AcceptsValue(uint8_t command, std::span<const uint8_t> updated) const;
    void AfterWrite(uint8_t command, std::span<uint8_t> object);

    VirtualKeyboardState factory_;
    VirtualKeyboardState memory_;
    VirtualKeyboardFaults faults_;
    std::optional<ReadRequest> pending_;
};
