// AppConfig: the program's own settings, read once from config.xml at start-up
// and never written back.
//
//   AppConfig config;          // language "", USB identification zero, both key lists empty
//   LoadConfig(config, FindFileLocations().configFile);
//   bool chinese = config.Language() == L"cn";
//
// The language is a private value; the USB identification and the two key lists
// are unnamed values on channel 1, so a value of the same element type built
// later on channel 1 (the macro editor's) starts with what was loaded. Loading
// changes the values in place and announces nothing.
#pragma once

#include "shape/ShapeType.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The USB identification record of config.xml. Kept with the settings; the
// keyboard itself is found by fixed identifiers.
struct UsbInfo {
    int32_t vid = 0;
    int32_t pid = 0;
    int32_t interface = 0;
    int32_t subdevice = 0;

    friend bool operator==(const UsbInfo&, const UsbInfo&) = default;
};

// A function (media) key that the macro editor offers: shown by name, sends code.
struct MacroFuncKey {
    std::wstring name;  // never empty for a loaded entry
    uint32_t code = 0;
    std::wstring path;  // kept with the entry, not used
    std::wstring argm;  // kept with the entry, not used

    friend bool operator==(const MacroFuncKey&, const MacroFuncKey&) = default;
};

// A key combination that the macro editor offers: shown by name; the first
// numbers of the pairs are the key codes, pressed in order and released in
// reverse order. The second numbers are kept, not used.
struct MacroCombKey {
    std::wstring name;  // may be empty
    std::vector<std::pair<int32_t, int32_t>> code;

    friend bool operator==(const MacroCombKey&, const MacroCombKey&) = default;
};

class AppConfig {
    // Built first, so that the linked values below are its members.
    ShapeType<std::wstring, -1717986919, 1, 0> language_;

public:
    // The values start empty (one zero record for the USB identification) even
    // when their group already has members.
    AppConfig();
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    // The user-interface language as written in the file; empty when none.
    const std::wstring& Language() const { return language_.Current(); }

    ShapeType<UsbInfo, 1, 1, 1> usbInfo;
    ShapeType<MacroFuncKey, 1, 1, 1> funcKeys;
    ShapeType<MacroCombKey, 1, 1, 0> combKeys;

private:
    friend class ConfigDocumentReader;
};

// Reads the config.xml at path into config. A file that is missing, cannot be
// read or is not well-formed leaves config as it was; nothing is reported.
void LoadConfig(AppConfig& config, const std::string& path);

// As LoadConfig, from the bytes of a whole file held in memory.
void LoadConfigText(AppConfig& config, std::string_view bytes);
