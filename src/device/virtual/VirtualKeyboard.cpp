/*
 * Builds the virtual keyboard's factory memory, turns memory and socket into the XML of the state
 * file and back, and carries out the keyboard's side of the report protocol. Receive checks a
 * frame. A write is pasted into a copy of the addressed object, checked by AcceptsValue, then
 * copied into memory and followed by AfterWrite. A read is only remembered in pending_ until
 * Answer fills the next report. Object maps a command and index to the bytes of memory_ under
 * separate read and write rules, and ReadableObject copies them and applies faults_.
 */
#include "device/virtual/VirtualKeyboard.h"

#include "device/HidPlatform.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <utility>

using namespace firmware;

namespace firmware {

// Little-endian: the byte at `at` is the low half, so bytes 34 12 give 0x1234; `at + 1` must lie
// inside bytes.
uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void Write16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace firmware

namespace {

// Two little-endian halves, the low one first: bytes 78 56 34 12 give 0x12345678.
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(Read16(bytes, at)) | static_cast<uint32_t>(Read16(bytes, at + 2)) << 16;
}

void Write32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    Write16(bytes, at, static_cast<uint16_t>(value));
    Write16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// ---- Factory state ----

struct Rgb {
    uint8_t red, green, blue;
};

// One row of the factory table. The name and flags go into the mode attributes, and the colours
// and direction go into every profile's register for that mode.
struct FactoryMode {
    std::string_view name;
    uint16_t flags;
    Rgb foreground;
    Rgb background;
    uint8_t direction;
};

// Together the flags use every attribute bit; "Custom" colours keys one by
// one (and takes the colour to paint them with), "Spiral" turns clockwise,
// "Off" has nothing to set.
constexpr FactoryMode kFactoryModes[] = {
    {"Static", kModeForeground | kModeForegroundBrightness, {0x00, 0xB4, 0xFF}, {0, 0, 0}, 0},
    {"Breathing", kModeRandomColour | kModeForeground | kModeSpeed | kModeForegroundBrightness,
     {0x7A, 0x5C, 0xFF}, {0, 0, 0}, 0},
    {"Wave", kModeRandomColour | kModeForeground | kModeSpeed | kModeForegroundBrightness | kModeLeftRight,
     {0x00, 0xE6, 0xA8}, {0, 0, 0}, 0},
    {"Rain",
     kModeRandomColour | kModeForeground | kModeBackground | kModeSpeed | kModeForegroundBrightness |
         kModeBackgroundBrightness | kModeTopBottom,
     {0x4F, 0xC3, 0xF7}, {0x0A, 0x14, 0x28}, 3},
    {"Spiral", kModeForeground | kModeSpeed | kModeForegroundBrightness | kModeClockwise, {0xFF, 0x6E, 0x40},
     {0, 0, 0}, 0},
    {"Ripple",
     kModeRandomColour | kModeForeground | kModeBackground | kModeSpeed | kModeForegroundBrightness |
         kModeBackgroundBrightness,
     {0xFF, 0xD1, 0x66}, {0x1B, 0x1F, 0x3B}, 0},
    {"Reactive", kModeForeground | kModeBackground | kModeForegroundBrightness | kModeBackgroundBrightness,
     {0xFF, 0x4D, 0x8D}, {0x10, 0x10, 0x18}, 0},
    {"Spectrum Cycle", kModeSpeed | kModeForegroundBrightness, {0, 0, 0}, {0, 0, 0}, 0},
    {"Starlight",
     kModeRandomColour | kModeForeground | kModeSpeed | kModeForegroundBrightness | kModeBackgroundBrightness,
     {0xE0, 0xE8, 0xFF}, {0x05, 0x08, 0x20}, 0},
    {"Scan", kModeForeground | kModeSpeed | kModeLeftRight | kModeTopBottom, {0xB3, 0x88, 0xFF}, {0, 0, 0}, 1},
    {"Custom", kModePerKey | kModeForeground, {0, 0, 0}, {0, 0, 0}, 0},
    {"Off", 0, {0, 0, 0}, {0, 0, 0}, 0},
};

constexpr size_t kFactoryProfiles = 3;
constexpr uint8_t kFactorySelectedModes[kFactoryProfiles] = {0, 2, 10};  // Static, Wave, Custom
// The factory memory has this many macro records, each left as a default-constructed record.
constexpr size_t kFactoryMacroSlots = 16;
// These brightness and speed values are the same in every factory register, whatever the mode.
constexpr uint8_t kFactoryForegroundBrightness = 4;
constexpr uint8_t kFactoryBackgroundBrightness = 1;
constexpr uint8_t kFactorySpeed = 2;

// Starts from all-zero attributes, stores the flags little-endian and copies the name's
// characters, so every byte after the name stays zero.
ModeAttributes FactoryModeAttributes(const FactoryMode& mode) {
    ModeAttributes attributes{};
    Write16(attributes, kModeFlagsAt, mode.flags);
    std::copy(mode.name.begin(), mode.name.end(), attributes.begin() + kModeNameAt);
    return attributes;
}

ModeRegister FactoryModeRegister(const FactoryMode& mode) {
    ModeRegister reg{};
    reg[kForegroundBrightnessAt] = kFactoryForegroundBrightness;
    reg[kBackgroundBrightnessAt] = kFactoryBackgroundBrightness;
    // Speed sits in the low bits and the direction is shifted above them. Rain's direction 3 gives
    // 2 | 3 << kDirectionShift.
    reg[kMotionAt] = static_cast<uint8_t>(kFactorySpeed | mode.direction << kDirectionShift);
    const std::pair<size_t, Rgb> colours[] = {{kForegroundColourAt, mode.foreground},
                                              {kBackgroundColourAt, mode.background}};
    // Each colour takes three consecutive bytes, red, green and blue, from its offset.
    for (const auto& [at, colour] : colours) {
        reg[at] = colour.red;
        reg[at + 1] = colour.green;
        reg[at + 2] = colour.blue;
    }
    return reg;
}

// A smooth run over all keys through the given colours, fully opaque.
KeyColours Gradient(std::initializer_list<Rgb> stops) {
    const std::vector<Rgb> colours(stops);
    KeyColours table{};
    for (size_t key = 0; key < kColourKeyCount; ++key) {
        // Key positions run from 0 to the last stop's index. The first key lands exactly on the
        // first stop and the last key on the last, and with a single stop every key gets position
        // 0.
        const double position =
            colours.size() < 2 ? 0.0 : static_cast<double>(key) * (colours.size() - 1) / (kColourKeyCount - 1);
        // Clamping keeps the last key's `from` and `to` on the last stop, so it does not look one
        // stop past the end.
        const size_t from = std::min(static_cast<size_t>(position), colours.size() - 1);
        const size_t to = std::min(from + 1, colours.size() - 1);
        const double share = position - static_cast<double>(from);
        const auto mix = [&](uint8_t Rgb::*channel) {
            const int low = colours[from].*channel;
            // Rounds to nearest by adding 0.5 before truncation. Halfway from 0xFF to 0xC1 gives
            // 255 - 31 + 0.5, stored as 224.
            return static_cast<uint8_t>(low + share * (colours[to].*channel - low) + 0.5);
        };
        uint8_t* colour = table.data() + key * kColourSize;
        colour[0] = mix(&Rgb::red);
        colour[1] = mix(&Rgb::green);
        colour[2] = mix(&Rgb::blue);
        colour[3] = 0xFF;
    }
    return table;
}

// ---- State file ----

constexpr const char* kStateFormat = "1";

// Two lowercase digits per byte, high nibble first: 0xA5 becomes "a5".
std::string ToHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

bool FromHex(std::string_view text, std::span<uint8_t> bytes) {
    // The text must hold exactly two digits per byte of the object, so a shorter or longer object
    // in the file is refused rather than padded.
    if (text.size() != bytes.size() * 2) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        // Each pair must be consumed whole: "1g" stops after the '1' and fails, and so does a
        // sign, because the target is unsigned.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return false;
    }
    return true;
}

template <size_t Size>
void AppendObject(pugi::xml_node parent, const char* name, const std::array<uint8_t, Size>& bytes) {
    parent.append_child(name).text().set(ToHex(bytes).c_str());
}

// A missing element reads as failure, so every single object is required.
template <size_t Size>
bool ReadObject(pugi::xml_node node, std::array<uint8_t, Size>& bytes) {
    return node && FromHex(node.text().get(), bytes);
}

// Each child gets a fresh element before it is read, so a failure leaves a half-read last element.
// Callers drop the whole state then. No children at all succeeds and leaves the vector as it was.
template <size_t Size>
bool ReadObjects(pugi::xml_node parent, const char* name, std::vector<std::array<uint8_t, Size>>& objects) {
    for (pugi::xml_node node : parent.children(name)) {
        if (!ReadObject(node, objects.emplace_back())) return false;
    }
    return true;
}

// Accepts only a decimal number covering the whole attribute. A missing attribute is empty and
// fails, and 256 or more fails as out of range.
bool ReadByteAttribute(pugi::xml_node node, const char* name, uint8_t& value) {
    const std::string_view text = node.attribute(name).value();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// ---- Addressing ----

std::span<uint8_t> Single(uint8_t index, uint8_t& byte) {
    // Only index 0 names a single object. Any other index gives an empty span, which every caller
    // treats as nothing addressed.
    return index == 0 ? std::span<uint8_t>(&byte, 1) : std::span<uint8_t>();
}

template <size_t Size>
std::span<uint8_t> Single(uint8_t index, std::array<uint8_t, Size>& object) {
    return index == 0 ? std::span<uint8_t>(object) : std::span<uint8_t>();
}

std::span<uint8_t> Element(std::vector<uint8_t>& bytes, size_t index) {
    // An index past the end gives an empty span, not an out-of-range access.
    return index < bytes.size() ? std::span<uint8_t>(&bytes[index], 1) : std::span<uint8_t>();
}

template <size_t Size>
std::span<uint8_t> Element(std::vector<std::array<uint8_t, Size>>& objects, size_t index) {
    return index < objects.size() ? std::span<uint8_t>(objects[index]) : std::span<uint8_t>();
}

bool Fits(uint32_t offset, uint16_t length, size_t objectSize) {
    // Summed in 64 bits so offset 0xFFFFFFFF with length 2 gives 0x100000001 and fails instead of
    // wrapping to 1.
    return static_cast<uint64_t>(offset) + length <= objectSize;
}

}  // namespace

VirtualKeyboardState FactoryKeyboardState() {
    // The signature must be shorter than its field, leaving at least one byte of the field after
    // it.
    static_assert(kSignature.size() < kSignatureSize);
    VirtualKeyboardState state;
    std::copy(kSignature.begin(), kSignature.end(), state.deviceInformation.begin() + kSignatureAt);
    for (const FactoryMode& mode : kFactoryModes) state.modeAttributes.push_back(FactoryModeAttributes(mode));
    for (size_t profile = 0; profile < kFactoryProfiles; ++profile) {
        // Registers are pushed profile by profile, each profile taking one per table row. Twelve
        // modes across three profiles give 36, in the order `profile * ModeCount() + mode` that
        // the XML code uses.
        for (const FactoryMode& mode : kFactoryModes) state.modeRegisters.push_back(FactoryModeRegister(mode));
        state.selectedModes.push_back(kFactorySelectedModes[profile]);
    }
    // The last slot has a single stop, so every key of it gets the same colour.
    state.customSlots = {
        Gradient({{0xFF, 0x3B, 0x3B}, {0xFF, 0xC1, 0x3B}, {0x5B, 0xE3, 0x5B}, {0x3B, 0xC8, 0xFF}, {0x9B, 0x5C, 0xFF}}),
        Gradient({{0xFF, 0xB3, 0x47}, {0xFF, 0x6B, 0x6B}, {0xC7, 0x4B, 0xD9}}),
        Gradient({{0x2E, 0xE6, 0xC5}, {0x3A, 0x8D, 0xFF}, {0x4B, 0x3A, 0xD9}}),
        Gradient({{0xF5, 0xF0, 0xE6}}),
    };
    state.macros.resize(kFactoryMacroSlots);
    return state;
}

// Returns an empty string when the state can be used, otherwise the first problem found. Both the
// constructor and SetMemory throw with it, and the XML reader refuses with it.
std::string KeyboardStateProblem(const VirtualKeyboardState& state) {
    if (state.ProfileCount() * state.ModeCount() != state.modeRegisters.size()) {
        return "the mode registers are not one per mode of every profile";
    }
    if (state.ModeCount() > kMaxObjectsPerCommand || state.modeRegisters.size() > kMaxObjectsPerCommand) {
        return "more modes or mode registers than a one-byte index reaches";
    }
    if (state.ProfileCount() > kMaxObjectsPerCommand || state.customSlots.size() > kMaxObjectsPerCommand ||
        state.macros.size() > kMaxObjectsPerCommand) {
        return "more profiles, custom slots or macro slots than a one-byte index reaches";
    }
    return {};
}

// The socket attributes are written only when they differ from plugged, allowed and answering. A
// missing attribute reads back as that default, so the common socket adds nothing to the file.
std::string KeyboardStateToXml(const VirtualKeyboardState& state, const VirtualSocket& socket) {
    pugi::xml_document document;
    pugi::xml_node keyboard = document.append_child("keyboard");
    keyboard.append_attribute("format") = kStateFormat;
    keyboard.append_attribute("activeProfile") = state.activeProfile;
    keyboard.append_attribute("customSlot") = state.customSlot;
    if (!socket.plugged) keyboard.append_attribute("plugged") = "no";
    if (socket.accessDenied) keyboard.append_attribute("access") = "denied";
    if (socket.silent) keyboard.append_attribute("answers") = "no";
    AppendObject(keyboard, "information", state.deviceInformation);
    AppendObject(keyboard, "control", state.control);
    for (const ModeAttributes& mode : state.modeAttributes) AppendObject(keyboard, "mode", mode);
    for (size_t profile = 0; profile < state.ProfileCount(); ++profile) {
        pugi::xml_node node = keyboard.append_child("profile");
        node.append_attribute("selectedMode") = state.selectedModes[profile];
        for (size_t mode = 0; mode < state.ModeCount(); ++mode) {
            // Registers are nested under their profile, in the order they appear in memory for
            // that profile.
            AppendObject(node, "register", state.modeRegisters[profile * state.ModeCount() + mode]);
        }
    }
    for (const KeyColours& slot : state.customSlots) AppendObject(keyboard, "slot", slot);
    AppendObject(keyboard, "keyCodes", state.keyCodes);
    for (const MacroRecord& macro : state.macros) AppendObject(keyboard, "macro", macro);
    std::ostringstream text;
    document.save(text, "  ");
    return text.str();
}

// All or nothing: any missing or malformed part returns nullopt. A document without a keyboard
// root element fails the format check.
std::optional<VirtualKeyboardState> KeyboardStateFromXml(std::string_view xml, VirtualSocket* socket) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size())) return std::nullopt;
    const pugi::xml_node keyboard = document.child("keyboard");
    VirtualKeyboardState state;
    if (std::string_view(keyboard.attribute("format").value()) != kStateFormat ||
        !ReadByteAttribute(keyboard, "activeProfile", state.activeProfile) ||
        !ReadByteAttribute(keyboard, "customSlot", state.customSlot) ||
        !ReadObject(keyboard.child("information"), state.deviceInformation) ||
        !ReadObject(keyboard.child("control"), state.control) ||
        !ReadObjects(keyboard, "mode", state.modeAttributes) ||
        !ReadObjects(keyboard, "slot", state.customSlots) || !ReadObject(keyboard.child("keyCodes"), state.keyCodes) ||
        !ReadObjects(keyboard, "macro", state.macros)) {
        return std::nullopt;
    }
    // Profiles are read after the mode elements, so each profile can be required to hold exactly
    // ModeCount() registers.
    for (pugi::xml_node profile : keyboard.children("profile")) {
        // Taking the size before reading counts only the registers this profile adds.
        const size_t registersBefore = state.modeRegisters.size();
        if (!ReadByteAttribute(profile, "selectedMode", state.selectedModes.emplace_back()) ||
            !ReadObjects(profile, "register", state.modeRegisters) ||
            state.modeRegisters.size() - registersBefore != state.ModeCount()) {
            return std::nullopt;
        }
    }
    if (!KeyboardStateProblem(state).empty()) return std::nullopt;
    // The socket is filled only once the whole state has been accepted, so a refused file leaves
    // *socket untouched. A null socket skips it.
    if (socket) {
        socket->plugged = std::string_view(keyboard.attribute("plugged").value()) != "no";
        socket->accessDenied = std::string_view(keyboard.attribute("access").value()) == "denied";
        socket->silent = std::string_view(keyboard.attribute("answers").value()) == "no";
    }
    return state;
}

VirtualKeyboard::VirtualKeyboard(VirtualKeyboardState factory) : factory_(std::move(factory)), memory_(factory_) {
    const std::string problem = KeyboardStateProblem(factory_);
    if (!problem.empty()) throw std::invalid_argument("virtual keyboard: " + problem);
}

// The state is checked before it is taken, so an unusable one throws and leaves the memory as it
// was. A pending read is kept: Answer looks the object up again.
void VirtualKeyboard::SetMemory(VirtualKeyboardState memory) {
    const std::string problem = KeyboardStateProblem(memory);
    if (!problem.empty()) throw std::invalid_argument("virtual keyboard: " + problem);
    memory_ = std::move(memory);
}

// Only a pending read is lost, and the memory is kept.
void VirtualKeyboard::PowerCycle() { pending_.reset(); }

VirtualKeyboard::Outcome VirtualKeyboard::Receive(std::span<const uint8_t> report) {
    if (report.size() != kHidReportSize) return Outcome::Refused;
    const uint32_t offset = Read32(report, kFrameOffsetAt);
    const uint16_t length = Read16(report, kFrameLengthAt);
    const uint8_t command = report[kFrameCommandAt];
    const uint8_t index = report[kFrameIndexAt];
    const bool readRequest = (command & kReadFlag) != 0;
    // A read request drops any earlier one before it is checked. After a refused read, Answer has
    // nothing to give.
    if (readRequest) pending_.reset();
    // The report id must be 0, and the chunk length must be between 1 and kMaxChunkLength.
    if (report[kReportIdAt] != 0 || length == 0 || length > kMaxChunkLength) return Outcome::Refused;

    if (readRequest) {
        const uint8_t target = command & ~kReadFlag;
        const std::optional<std::vector<uint8_t>> object = ReadableObject(target, index);
        if (!object || !Fits(offset, length, object->size())) return Outcome::Refused;
        // Only the address is kept. The bytes are taken when Answer runs, so a write in between is
        // seen by the read.
        pending_ = ReadRequest{target, index, offset, length};
        return Outcome::Accepted;
    }

    const std::span<uint8_t> object = Object(command, index, Access::Write);
    if (object.empty() || !Fits(offset, length, object.size())) return Outcome::Refused;
    // The write is pasted into a copy and checked whole before memory changes. An active profile
    // of 3 with three profiles is refused and leaves memory as it was.
    std::vector<uint8_t> updated(object.begin(), object.end());
    std::copy_n(report.begin() + kFrameDataAt, length, updated.begin() + offset);
    if (!AcceptsValue(command, updated)) return Outcome::Refused;
    std::copy(updated.begin(), updated.end(), object.begin());
    // Runs after the new bytes are in memory, so a factory reset replaces them too.
    AfterWrite(command, object);
    return Outcome::MemoryChanged;
}

bool VirtualKeyboard::Answer(std::span<uint8_t> report) {
    if (report.size() != kHidReportSize || !pending_) return false;
    // The request is used up before any check, so each request gets at most one answer, even a
    // failed one.
    const ReadRequest request = *std::exchange(pending_, std::nullopt);
    // The memory may have been replaced since the request (a shared state file).
    const std::optional<std::vector<uint8_t>> object = ReadableObject(request.command, request.index);
    if (!object || !Fits(request.offset, request.length, object->size())) return false;

    using Echo = VirtualKeyboardFaults::Echo;
    // Bytes outside the echoed header and data are zero. Each echo fault adds one to the offset,
    // command or index, so the caller sees a header that does not match its request.
    std::fill(report.begin(), report.end(), uint8_t{0});
    Write32(report, kFrameOffsetAt, request.offset + (faults_.echo == Echo::WrongOffset ? 1 : 0));
    Write16(report, kFrameLengthAt, request.length);
    report[kFrameCommandAt] =
        static_cast<uint8_t>((request.command | kReadFlag) + (faults_.echo == Echo::WrongCommand ? 1 : 0));
    report[kFrameIndexAt] = static_cast<uint8_t>(request.index + (faults_.echo == Echo::WrongIndex ? 1 : 0));
    std::copy_n(object->begin() + request.offset, request.length, report.begin() + kFrameDataAt);
    return true;
}

// DeviceInformation and ModeAttributes cannot be written. For ProfileMode and KeyColours a read
// takes the index as given, but a write takes only index 0, which means the active profile's
// selected mode or the current custom slot. With activeProfile 1, a ProfileMode write changes
// selectedModes[1].
std::span<uint8_t> VirtualKeyboard::Object(uint8_t command, uint8_t index, Access access) {
    VirtualKeyboardState& m = memory_;
    const bool read = access == Access::Read;
    switch (static_cast<Command>(command)) {
    case Command::DeviceInformation: return read ? Single(index, m.deviceInformation) : std::span<uint8_t>();
    case Command::Control: return Single(index, m.control);
    case Command::ModeAttributes: return read ? Element(m.modeAttributes, index) : std::span<uint8_t>();
    case Command::ProfileMode:
        if (read) return Element(m.selectedModes, index);
        return index == 0 ? Element(m.selectedModes, m.activeProfile) : std::span<uint8_t>();
    case Command::ModeRegister: return Element(m.modeRegisters, index);
    case Command::ActiveProfile: return Single(index, m.activeProfile);
    case Command::KeyColours:
        if (read) return Element(m.customSlots, index);
        return index == 0 ? Element(m.customSlots, m.customSlot) : std::span<uint8_t>();
    case Command::CustomSlot: return Single(index, m.customSlot);
    case Command::KeyCodes: return Single(index, m.keyCodes);
    case Command::Macro: return Element(m.macros, index);
    }
    // An unknown command falls out of the switch and addresses nothing.
    return {};
}

// Works on a copy, so the counts and the '*' of the faults reach only the reader and never the
// memory.
std::optional<std::vector<uint8_t>> VirtualKeyboard::ReadableObject(uint8_t command, uint8_t index) {
    const std::span<uint8_t> object = Object(command, index, Access::Read);
    if (object.empty()) return std::nullopt;
    std::vector<uint8_t> bytes(object.begin(), object.end());
    if (command == static_cast<uint8_t>(Command::DeviceInformation)) {
        const auto count = [](std::optional<uint16_t> reported, size_t real) {
            return reported.value_or(static_cast<uint16_t>(real));
        };
        // The counts come from the memory itself unless a fault gives a value to report instead.
        Write16(bytes, kProfileCountAt, count(faults_.reportedProfiles, memory_.ProfileCount()));
        Write16(bytes, kModeCountAt, count(faults_.reportedModes, memory_.ModeCount()));
        Write16(bytes, kMacroCapacityAt, count(faults_.reportedMacroCapacity, memory_.macros.size()));
    } else if (command == static_cast<uint8_t>(Command::ModeAttributes) && faults_.unterminatedModeNames) {
        const auto name = bytes.begin() + kModeNameAt;
        std::replace(name, name + kModeNameSize, uint8_t{0}, uint8_t{'*'});
    }
    return bytes;
}

// Only the first byte is checked, and only for the three selection commands, which must stay below
// the number of modes, profiles or custom slots. Every other value is taken as written.
bool VirtualKeyboard::AcceptsValue(uint8_t command, std::span<const uint8_t> updated) const {
    switch (static_cast<Command>(command)) {
    case Command::ProfileMode: return updated[0] < memory_.ModeCount();
    case Command::ActiveProfile: return updated[0] < memory_.ProfileCount();
    case Command::CustomSlot: return updated[0] < memory_.customSlots.size();
    default: return true;
    }
}

void VirtualKeyboard::AfterWrite(uint8_t command, std::span<uint8_t> object) {
    // The reset word replaces the whole memory with the factory state, including the control
    // object just written.
    if (command == static_cast<uint8_t>(Command::Control) && Read16(object, kFactoryResetAt) == kFactoryResetWord) {
        memory_ = factory_;
    } else if (command == static_cast<uint8_t>(Command::Macro) && faults_.storedMacroEventCount) {
        object[kMacroEventCountAt] = *faults_.storedMacroEventCount;
    }
}
