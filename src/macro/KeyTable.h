// The key table: every key a macro can contain, with its name and the three
// codes the program meets it under. The keyboard hook reports a virtual-key
// code and an extended flag, the macro library stores a key code (the scan
// code, plus 0x100 for an extended key), and the keyboard's macro records
// carry a one-byte device key code. Recording names keys by their event, the
// editor and the macro transfer translate key codes to device codes and back.
//
// The table is constant data; the lookups need no set-up and are safe from any
// thread. Each lookup returns the first matching row in table order, or the
// default entry (all codes 0, empty name) when no row matches, so a caller can
// always use the result as it is.
#pragma once

#include <cstdint>
#include <span>

struct KeyEntry {
    uint16_t extended;    // 1 for a key that reports with the extended flag, else 0
    uint16_t vkCode;      // the desktop's virtual-key code
    uint16_t scanCode;    // the keyboard scan code without the extended bit
    uint16_t deviceCode;  // the keyboard's own code for the key (the HID usage ID for ordinary keys)
    const wchar_t* name;  // the name the macro editor shows and stores
};

// The key code the macro library stores for the key.
constexpr int32_t KeyCodeOf(const KeyEntry& key) {
    return key.scanCode + (key.extended != 0 ? 0x100 : 0);
}

// All rows in table order, without the default entry.
std::span<const KeyEntry> KeyTableEntries();

// The key of a hook event: vkCode matches and the extended flag equals bit 0 of flags.
const KeyEntry& FindKeyByEvent(uint32_t vkCode, uint32_t flags);

// The key of a stored key code. Codes outside 0..0x1FF match nothing.
const KeyEntry& FindKeyByCode(int32_t keyCode);

// The key of a device key code read from the keyboard.
const KeyEntry& FindKeyByDeviceCode(uint8_t deviceCode);
