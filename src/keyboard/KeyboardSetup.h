// KeyboardSetup: a whole keyboard setup (lighting of every profile, every
// custom slot's colours, every key's assignment with its macro written out),
// read from the keyboard and kept in a setup file (.keylume.xml; the format is
// described in docs/setup-format.md).
//
//   KeyboardSetup setup;
//   if (!ReadKeyboardSetup(logic, setup, failure)) ...;        // a full read, under the keyboard's lock
//   std::string xml = SetupToXml(setup, &config);               // names from config.xml where it has them
//   std::optional<KeyboardSetup> back = SetupFromXml(xml, &config, reason);  // empty: refused, reason says why
//
// The reader refuses a file that is damaged, not one well-formed document,
// larger than kLargestSharedFile, foreign, of a newer format or holds a value
// the keyboard cannot take (its macros by MacroValueRules.h), so a restore
// never starts from half a file. Sections and keys a file leaves out are
// simply not part of the setup.
#pragma once

#include "config/AppConfig.h"
#include "keyboard/KeyboardLogic.h"
#include "keyboard/KeyboardRecords.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using SetupColours = std::array<rgba_t, kKeyColourCount>;

// One profile: a register per lighting mode, in mode order, and its selected mode.
struct SetupProfile {
    std::vector<_reg_mode_t> registers;
    uint32_t selectedMode = 0;
    friend bool operator==(const SetupProfile&, const SetupProfile&) = default;
};

// One key's assignment. For a macro the type bits of word count and macro
// names the macro; its slot number is only where the macro was.
struct SetupKey {
    macro_code_t word;
    std::optional<uint32_t> macro;  // position in KeyboardSetup::macros
    friend bool operator==(const SetupKey&, const SetupKey&) = default;
};

struct KeyboardSetup {
    static constexpr int kFormat = 1;

    // What the keyboard calls its modes; written beside the registers for the
    // reader, never restored.
    std::vector<_mode_attr_t> modes;
    std::vector<SetupProfile> profiles;
    std::optional<uint32_t> activeProfile;
    std::vector<SetupColours> customSlots;
    std::optional<uint32_t> customSlot;  // the slot selected for editing
    std::array<std::optional<SetupKey>, kKeyCodeCount> keys;
    // Each macro once, however many keys play it, as the keyboard stores it
    // (events past the count are zero).
    std::vector<macro_record_t> macros;
    uint32_t macroSlots = 0;  // the keyboard's macro slots; 0 when not known
    friend bool operator==(const KeyboardSetup&, const KeyboardSetup&) = default;
};

// Reads everything the keyboard holds through the logic's device, under the
// keyboard's CrossProcessLock. The custom slots are those the keyboard
// answers for, from slot 0 on. False, with failure in plain words, when the
// lock could not be had or a read failed.
bool ReadKeyboardSetup(KeyboardLogic& logic, KeyboardSetup& setup, std::string& failure);

// The setup file. config gives the names of function keys and combinations;
// it may be null.
std::string SetupToXml(const KeyboardSetup& setup, AppConfig* config);
std::optional<KeyboardSetup> SetupFromXml(std::string_view xml, AppConfig* config, std::string& reason);
