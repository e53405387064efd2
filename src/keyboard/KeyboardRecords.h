// The records of the keyboard protocol. Each is at once the element of a
// shared value and the bytes that travel to and from the keyboard, so the
// layouts are exact (sizes are asserted) and multi-byte fields little-endian.
// Their equality decides whether a delivered change alters a value.
#pragma once

#include "shape/ShapeType.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "records are copied to the keyboard as they are");

// Length of a name inside a fixed field: up to the first NUL, or the whole
// field when the keyboard sent none.
inline size_t FieldTextLength(const char* field, size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
}

inline bool SameFieldText(const char* a, const char* b, size_t size) {
    const size_t length = FieldTextLength(a, size);
    return length == FieldTextLength(b, size) && std::memcmp(a, b, length) == 0;
}

// One key's colour.
struct rgba_t {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;  // the top byte of the page's colour value, carried unchanged
    friend bool operator==(const rgba_t&, const rgba_t&) = default;
};
static_assert(sizeof(rgba_t) == 4);

// The adjustable settings of one lighting mode in one profile.
struct _reg_mode_t {
    static constexpr uint8_t kSpeedMask = 0x0F;      // byte 2 bits 0-3
    static constexpr uint8_t kDirectionMask = 0x30;  // byte 2 bits 4-5: 0 right, 1 left, 2 top, 3 bottom
    static constexpr uint8_t kKeptBit = 0x40;        // byte 2 bit 6: the keyboard's, carried unchanged
    static constexpr uint8_t kRandomBit = 0x80;      // byte 2 bit 7: random foreground colour

    uint8_t fgBrightness = 0;
    uint8_t bgBrightness = 0;
    uint8_t control = 0;  // speed, direction, kept bit, random flag
    uint8_t fg[3] = {};   // red, green, blue
    uint8_t bg[3] = {};

    uint8_t Speed() const { return control & kSpeedMask; }
    void SetSpeed(uint8_t speed) { control = static_cast<uint8_t>((control & ~kSpeedMask) | (speed & kSpeedMask)); }
    uint8_t Direction() const { return (control & kDirectionMask) >> 4; }
    void SetDirection(uint8_t direction) {
        control = static_cast<uint8_t>((control & ~kDirectionMask) | ((direction << 4) & kDirectionMask));
    }
    bool Random() const { return control & kRandomBit; }
    void SetRandom(bool random) { control = static_cast<uint8_t>(random ? control | kRandomBit : control & ~kRandomBit); }

    // Bit 6 of the control byte is the keyboard's own and takes no part.
    friend bool operator==(const _reg_mode_t& a, const _reg_mode_t& b) {
        return a.fgBrightness == b.fgBrightness && a.bgBrightness == b.bgBrightness &&
               (a.control & ~kKeptBit) == (b.control & ~kKeptBit) && std::memcmp(a.fg, b.fg, 3) == 0 &&
               std::memcmp(a.bg, b.bg, 3) == 0;
    }
};
static_assert(sizeof(_reg_mode_t) == 9);

// Attribute flags of a lighting mode: each set bit offers one control.
enum ModeAttribute : uint16_t {
    kModeRandomColour = 0x0002,
    kModeForeground = 0x0004,
    kModeBackground = 0x0008,
    kModePerKey = 0x0010,  // keys coloured one by one from the selected custom slot
    kModeSpeed = 0x0020,
    kModeFgBrightness = 0x0040,
    kModeBgBrightness = 0x0080,
    kModeLeftRight = 0x0100,
    kModeTopBottom = 0x0200,
    kModeClockwise = 0x0400,  // instead of left/right and top/bottom
};

// One lighting mode as the keyboard describes it.
#pragma pack(push, 1)
struct _mode_attr_t {
    uint16_t flags = 0;
    char name[60] = {};  // NUL-terminated in the system code page, unless the keyboard filled the field

    friend bool operator==(const _mode_attr_t& a, const _mode_attr_t& b) {
        return a.flags == b.flags && SameFieldText(a.name, b.name, sizeof a.name);
    }
};
#pragma pack(pop)
static_assert(sizeof(_mode_attr_t) == 62);

// One on-board profile; the keyboard sends no names, the logic calls them "P0", "P1", ...
struct _profile_attr_t {
    char name[60] = {};
    friend bool operator==(const _profile_attr_t& a, const _profile_attr_t& b) {
        return SameFieldText(a.name, b.name, sizeof a.name);
    }
};
static_assert(sizeof(_profile_attr_t) == 60);

// One key's assignment: bits 12-15 the type (0 own function, 1 and 2 direct
// assignments, 3 and above a macro), bits 0-11 the value (a code, or the
// macro's slot).
struct macro_code_t {
    uint16_t word = 0;
    uint16_t Type() const { return word >> 12; }
    uint16_t Value() const { return word & 0x0FFF; }
    // Shown as re-assigned on the keyboard page.
    bool Reassigned() const { return word > 0x0FFF; }
    // Plays the macro in slot Value() (types 1 and 2 are direct assignments).
    bool IsMacro() const { return (word & 0xF000) > 0x2000; }
    friend bool operator==(const macro_code_t&, const macro_code_t&) = default;
};
static_assert(sizeof(macro_code_t) == 2);

inline constexpr uint32_t kKeyColourCount = 108;
inline constexpr uint32_t kKeyCodeCount = 109;
inline constexpr uint32_t kMacroEventCapacity = 109;
inline constexpr uint16_t kMaxMacroDelay = 0x7FFF;

// One macro as the keyboard stores it in a slot (command 10).
struct macro_record_t {
    // Event: byte 0 the device key code, byte 1 delay bits 0-7, byte 2 bits
    // 0-6 delay bits 8-14 and bit 7 the state (1 pressed).
    struct Event {
        uint8_t deviceCode = 0;
        uint8_t delayLow = 0;
        uint8_t delayHighAndState = 0;

        uint16_t Delay() const { return static_cast<uint16_t>((delayHighAndState & 0x7F) << 8 | delayLow); }
        bool Pressed() const { return delayHighAndState & 0x80; }
        // Delays above kMaxMacroDelay are capped.
        static Event Make(uint8_t deviceCode, uint32_t delay, bool pressed) {
            const uint16_t capped = static_cast<uint16_t>(delay > kMaxMacroDelay ? kMaxMacroDelay : delay);
            return Event{deviceCode, static_cast<uint8_t>(capped & 0xFF),
                         static_cast<uint8_t>((capped >> 8) | (pressed ? 0x80 : 0))};
        }
        friend bool operator==(const Event&, const Event&) = default;
    };

    char name[38] = {};   // system code page, NUL-terminated and NUL-padded
    uint8_t repeat = 0;
    uint8_t count = 0;    // events in use, 0-109; the keyboard may report more
    Event events[kMacroEventCapacity] = {};  // events past the count are zero

    friend bool operator==(const macro_record_t&, const macro_record_t&) = default;
};
static_assert(sizeof(macro_record_t::Event) == 3);
static_assert(sizeof(macro_record_t) == 367);

// A key-assignment request from the macro editor (never sent as it is: its
// macro record is).
struct macrokey_pack_t {
    uint16_t type = 0;      // 0 own function, 1 and 2 direct assignments, 3 and above macros
    uint16_t keyIndex = 0;  // key position number, 0-108
    uint16_t keyCode = 0;   // the value of a direct assignment; 0 for macros
    macro_record_t record;  // only used for macros
    friend bool operator==(const macrokey_pack_t&, const macrokey_pack_t&) = default;
};
static_assert(sizeof(macrokey_pack_t) == 374);

// One key of a key map, read from a coordinates file; never sent to the keyboard.
struct CoordButtonInfo {
    struct Rect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    int32_t id = -1;
    int32_t value = -1;
    int32_t seq = 0;     // position among the keys in file order
    int32_t index = -1;
    std::wstring name;
    Rect rect;           // relative to the control's top-left corner
    uint32_t bground = 0;  // colours: red in byte 0 ... alpha in byte 3; 0 none
    uint32_t fground = 0;
    bool checked = false;   // the key is re-assigned
    bool hover = false;
    bool selected = false;

    // seq and index take no part.
    friend bool operator==(const CoordButtonInfo& a, const CoordButtonInfo& b) {
        return a.id == b.id && a.value == b.value && a.name == b.name && a.rect == b.rect &&
               a.bground == b.bground && a.fground == b.fground && a.checked == b.checked && a.hover == b.hover &&
               a.selected == b.selected;
    }
};

// The mode and profile lists start empty when a named value starts on its own.
template <>
struct ShapeNamedInitialCount<_mode_attr_t> {
    static constexpr uint32_t value = 0;
};
template <>
struct ShapeNamedInitialCount<_profile_attr_t> {
    static constexpr uint32_t value = 0;
};
