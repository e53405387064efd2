/*
 * Reads a keyboard's whole setup through feature reads under a cross-process lock, writes such a
 * setup as a tab-indented UTF-8 XML document, and parses that document back into a KeyboardSetup.
 * The device read goes in a fixed order: device info gives the profile, mode and macro-slot
 * counts, then mode attributes, each profile's registers and selected mode, the active profile and
 * custom slot, colour slots until the keyboard refuses one, and the key words, fetching each macro
 * slot once. The file reader checks size, XML, root name and format, then reads profiles, custom
 * slots, macros and keys. Its helpers report the first bad value by throwing Refused, which
 * SetupFromXml turns into its reason. Keys name macros by position in setup.macros, and the file
 * names them by the macro element's id, mapped back to positions in file order.
 */
#include "keyboard/KeyboardSetup.h"

#include "config/SavingFiles.h"
#include "config/XmlNames.h"
#include "device/CrossProcessLock.h"
#include "keyboard/CodePage.h"
#include "macro/KeyTable.h"
#include "macro/MacroValueRules.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

namespace {

// SetupToXml writes this as the root element, and SetupFromXml refuses any document whose root is
// not exactly this name.
constexpr char kRootName[] = "keylume-setup";
// One-byte indexes address at most this many profiles, modes and slots.
constexpr uint32_t kIndexLimit = 256;
// Names read from the keyboard become at most this many characters.
constexpr size_t kMaxNameLength = 200;
// A file's macros go to the keyboard's macro records as they are.
static_assert(macrorules::kMaxRepeat == 0xFF && macrorules::kMaxDelay == kMaxMacroDelay &&
              macrorules::kMaxEvents == kMacroEventCapacity &&
              macrorules::kMaxNameLength == sizeof macro_record_t{}.name - 1);

// ---- reading the keyboard ----

uint16_t Little16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Succeeds only when the device returns exactly length bytes. The index is cut to one byte, so
// callers keep it below kIndexLimit.
bool ReadAll(KeyboardLogic& logic, uint8_t command, uint32_t index, void* destination, uint32_t length) {
    return logic.ReadFeature(command, static_cast<uint8_t>(index), destination, length) == static_cast<int>(length);
}

// ---- writing ----

std::string Hex(uint32_t value, int digits) {
    // Big enough for "0x", eight hex digits and the terminator. With zero padding to digits,
    // Hex(0x2004, 4) gives "0x2004" and Hex(5, 2) gives "0x05".
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string Rgb(const uint8_t* rgb) {
    char text[8];
    // Six lowercase hex digits with no prefix, the form ReadRgb takes back: {255, 0, 16} gives
    // "ff0010".
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// Writes each colour as RRGGBBAA, twelve to a line. A newline goes before entries 0, 12, 24 and so
// on, a space before the rest, and a newline closes the text. ReadColours splits on any
// whitespace, so this layout is only for reading by eye.
std::string ColoursText(const SetupColours& colours) {
    std::string text;
    for (size_t k = 0; k < colours.size(); ++k) {
        char word[12];
        std::snprintf(word, sizeof word, "%02x%02x%02x%02x", colours[k].r, colours[k].g, colours[k].b, colours[k].a);
        text += (k % 12 == 0 ? "\n" : " ");
        text += word;
    }
    return text + "\n";
}

// Converts a fixed-size code-page field from the keyboard to wide text of at most kMaxNameLength
// characters.
std::wstring FieldName(const char* field, size_t size) { return CodePageToWide(field, size, kMaxNameLength); }

// The configured function key with this code, or null.
const MacroFuncKey* FunctionWithCode(AppConfig* config, uint32_t code) {
    // Without a config, keys are written without function names.
    if (!config) return nullptr;
    for (uint32_t i = 0; i < config->funcKeys.Count(); ++i)
        if (config->funcKeys.At(i).code == code) return &config->funcKeys.At(i);
    return nullptr;
}

// Word type 0 is written as "own", types 1 and 2 as "code" with the key and function names where
// known, and higher types as "macro" with the macro's position, which WriteMacro writes as that
// macro's id.
void WriteKey(pugi::xml_node keys, uint32_t position, const SetupKey& key, AppConfig* config) {
    pugi::xml_node node = keys.append_child("key");
    node.append_attribute("position") = position;
    node.append_attribute("word") = Hex(key.word.word, 4).c_str();
    const uint16_t type = key.word.Type();
    if (type == 0) {
        node.append_attribute("assigned") = "own";
    } else if (type < 3) {
        node.append_attribute("assigned") = "code";
        const uint32_t code = key.word.Value();
        const KeyEntry& entry = FindKeyByDeviceCode(static_cast<uint8_t>(code));
        // The table entry is looked up with the code cut to a byte, so its name is used only when
        // the code really is below 0x100.
        if (code < 0x100 && entry.name && *entry.name) node.append_attribute("key") = pugi::as_utf8(entry.name).c_str();
        if (const MacroFuncKey* function = FunctionWithCode(config, code))
            node.append_attribute("function") = pugi::as_utf8(function->name).c_str();
    } else {
        node.append_attribute("assigned") = "macro";
        if (key.macro) node.append_attribute("macro") = *key.macro;
    }
}

// The id written is the macro's position in setup.macros, so the macro attributes of keys refer
// back to it.
void WriteMacro(pugi::xml_node macros, uint32_t id, const macro_record_t& record, AppConfig* config) {
    pugi::xml_node node = macros.append_child("macro");
    node.append_attribute("id") = id;
    const std::wstring name = FieldName(record.name, sizeof record.name);
    node.append_attribute("name") = pugi::as_utf8(name).c_str();
    node.append_attribute("repeat") = record.repeat;
    // The combination attribute marks a macro whose name equals a combination's name in config.
    // Empty names never match.
    if (config && !name.empty()) {
        for (uint32_t i = 0; i < config->combKeys.Count(); ++i)
            if (config->combKeys.At(i).name == name) node.append_attribute("combination") = pugi::as_utf8(name).c_str();
    }
    // Clamped because a record's count byte may claim more events than the record holds.
    const uint32_t events = std::min<uint32_t>(record.count, kMacroEventCapacity);
    for (uint32_t e = 0; e < events; ++e) {
        const macro_record_t::Event& event = record.events[e];
        pugi::xml_node eventNode = node.append_child("event");
        const KeyEntry& entry = FindKeyByDeviceCode(event.deviceCode);
        if (entry.name && *entry.name) eventNode.append_attribute("key") = pugi::as_utf8(entry.name).c_str();
        // Usage is always written, and ReadMacro uses it before the key name, so a file stays
        // readable even if key names change.
        eventNode.append_attribute("usage") = event.deviceCode;
        eventNode.append_attribute("delay") = event.Delay();
        eventNode.append_attribute("state") = event.Pressed() ? "press" : "release";
    }
}

// ---- reading a file ----

struct Refused {
    // Carries the whole message shown to the user. SetupFromXml catches it and copies it into
    // reason.
    std::string reason;
};

// Ends the whole file read. It is only meant to be called beneath SetupFromXml's try block.
[[noreturn]] void Refuse(const std::string& reason) { throw Refused{reason}; }

// Takes a decimal number, or hex after a 0x or 0X prefix. The whole text must be consumed and no
// sign is allowed. "0x1F" gives 31 and "12" gives 12. "12 ", "", "0x" and "4294967296" (too big
// for 32 bits) give nullopt.
std::optional<uint32_t> Number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What names an element in a message: "register 3 of profile 1".
std::string Where(const pugi::xml_node& node) {
    // Adds the first of index, mode, position or id that the node has.
    std::string where = node.name();
    if (pugi::xml_attribute index = node.attribute("index"))
        where += std::string(" ") + index.value();
    else if (pugi::xml_attribute mode = node.attribute("mode"))
        where += std::string(" ") + mode.value();
    else if (pugi::xml_attribute position = node.attribute("position"))
        where += std::string(" ") + position.value();
    else if (pugi::xml_attribute id = node.attribute("id"))
        where += std::string(" ") + id.value();
    // Only profile and macro parents are named, so an event inside macro 2 reads "event of macro
    // 2".
    const pugi::xml_node parent = node.parent();
    if (parent && std::strcmp(parent.name(), "profile") == 0) where += " of " + Where(parent);
    if (parent && std::strcmp(parent.name(), "macro") == 0) where += " of " + Where(parent);
    return where;
}

// Refuses when the attribute is missing, is not a whole number, or is above high. It returns only
// a value from 0 to high.
uint32_t Required(const pugi::xml_node& node, const char* name, uint32_t high) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) Refuse(Where(node) + " has no " + name);
    const std::optional<uint32_t> value = Number(attribute.value());
    if (!value || *value > high)
        Refuse(Where(node) + ": " + name + " \"" + attribute.value() + "\" is not a number from 0 to " +
               std::to_string(high));
    return *value;
}

std::optional<uint32_t> Optional(const pugi::xml_node& node, const char* name, uint32_t high) {
    // Absence is allowed, but an attribute that is present and bad still refuses through Required.
    if (!node.attribute(name)) return std::nullopt;
    return Required(node, name, high);
}

void ReadRgb(const pugi::xml_node& node, const char* name, uint8_t rgb[3]) {
    const std::string_view text = node.attribute(name).value();
    if (!node.attribute(name)) Refuse(Where(node) + " has no " + name);
    // Only exactly six characters with no x are taken, read as hex after a 0x prefix is added:
    // "ff0010" gives {0xff, 0x00, 0x10}.
    const std::optional<uint32_t> value = text.size() == 6 && text.find_first_of("xX") == std::string_view::npos
                                              ? Number("0x" + std::string(text))
                                              : std::nullopt;
    if (!value) Refuse(Where(node) + ": " + name + " \"" + std::string(text) + "\" is not RRGGBB");
    rgb[0] = static_cast<uint8_t>(*value >> 16);
    rgb[1] = static_cast<uint8_t>(*value >> 8);
    rgb[2] = static_cast<uint8_t>(*value);
}

// Every word must be eight hex digits RRGGBBAA, so "ff000080" gives r=ff, g=00, b=00, a=80. All
// words are counted but only as many as fit are stored, and the count must then equal the array
// size exactly, so too few and too many are both refused.
SetupColours ReadColours(const pugi::xml_node& node) {
    std::istringstream words(node.text().get());
    SetupColours colours{};
    std::string word;
    size_t count = 0;
    while (words >> word) {
        const std::optional<uint32_t> value =
            word.size() == 8 && word.find_first_of("xX") == std::string::npos ? Number("0x" + word) : std::nullopt;
        if (!value) Refuse(Where(node) + ": \"" + word + "\" is not a colour RRGGBBAA");
        if (count < colours.size())
            colours[count] = rgba_t{static_cast<uint8_t>(*value >> 24), static_cast<uint8_t>(*value >> 16),
                                    static_cast<uint8_t>(*value >> 8), static_cast<uint8_t>(*value)};
        ++count;
    }
    if (count != colours.size())
        Refuse(Where(node) + " holds " + std::to_string(count) + " colours, not " + std::to_string(colours.size()));
    return colours;
}

// Children named name, whose "index" attributes must count 0, 1, 2 ...
std::vector<pugi::xml_node> Numbered(const pugi::xml_node& parent, const char* name, const char* index) {
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node child : parent.children(name)) {
        // The n-th child must carry index n, so gaps, repeats and reordering refuse. With indexes
        // 0 then 2, the second "stands where profile 1 belongs". Because an index is at most 255,
        // at most 256 children are taken.
        if (Required(child, index, kIndexLimit - 1) != nodes.size())
            Refuse(Where(child) + " stands where " + name + " " + std::to_string(nodes.size()) + " belongs");
        nodes.push_back(child);
    }
    return nodes;
}

void ReadProfiles(const pugi::xml_node& profiles, KeyboardSetup& setup) {
    // A file without a profiles element gives no profiles and no active profile, since pugixml's
    // empty node has no children or attributes.
    for (const pugi::xml_node& profileNode : Numbered(profiles, "profile", "index")) {
        SetupProfile profile;
        for (const pugi::xml_node& registerNode : Numbered(profileNode, "register", "mode")) {
            _reg_mode_t reg;
            reg.fgBrightness = static_cast<uint8_t>(Required(registerNode, "fg-brightness", 0xFF));
            reg.bgBrightness = static_cast<uint8_t>(Required(registerNode, "bg-brightness", 0xFF));
            reg.control = static_cast<uint8_t>(Required(registerNode, "control", 0xFF));
            ReadRgb(registerNode, "fg", reg.fg);
            ReadRgb(registerNode, "bg", reg.bg);
            profile.registers.push_back(reg);
        }
        // selectedMode is only checked to fit in a byte, not against the number of registers read.
        profile.selectedMode = Required(profileNode, "mode", kIndexLimit - 1);
        setup.profiles.push_back(std::move(profile));
    }
    setup.activeProfile = Optional(profiles, "active", kIndexLimit - 1);
}

void ReadCustomSlots(const pugi::xml_node& slots, KeyboardSetup& setup) {
    // Each slot's text must hold exactly one full set of colours, and slot order is checked by
    // Numbered.
    for (const pugi::xml_node& slot : Numbered(slots, "slot", "index")) setup.customSlots.push_back(ReadColours(slot));
    setup.customSlot = Optional(slots, "selected", kIndexLimit - 1);
}

std::wstring Wide(const char* utf8) { return pugi::as_wide(utf8); }

// The device code of the key of the key table with this name.
std::optional<uint8_t> DeviceCodeNamed(const std::wstring& name) {
    // The first table entry whose name matches exactly, case included, wins.
    for (const KeyEntry& key : KeyTableEntries())
        if (name == key.name) return static_cast<uint8_t>(key.deviceCode);
    return std::nullopt;
}

macro_record_t ReadMacro(const pugi::xml_node& node) {
    macro_record_t record;
    // The name is checked as UTF-8 before conversion, and then against the macro rules that the
    // static_assert ties to the record's fields.
    if (!IsUtf8(node.attribute("name").value())) Refuse("the name of " + Where(node) + " is not valid UTF-8");
    const std::wstring wideName = Wide(node.attribute("name").value());
    if (const std::string fault = macrorules::NameFault(wideName); !fault.empty()) Refuse(Where(node) + ": " + fault);
    // Capped at one byte under the field's size, so the stored name never fills the whole field.
    const std::string name = WideToCodePage(wideName, sizeof record.name - 1);
    std::memcpy(record.name, name.data(), name.size());
    record.repeat = static_cast<uint8_t>(Required(node, "repeat", macrorules::kMaxRepeat));
    uint32_t count = 0;
    for (pugi::xml_node event : node.children("event")) {
        // The check comes before storing, so exactly kMaxEvents events are accepted and one more
        // is refused.
        if (count == macrorules::kMaxEvents)
            Refuse(Where(node) + " has more than " + std::to_string(macrorules::kMaxEvents) + " events");
        // A usage attribute takes precedence, and the key name is used only when usage is absent.
        std::optional<uint32_t> usage = Optional(event, "usage", 0xFF);
        if (!usage) {
            if (!event.attribute("key")) Refuse(Where(event) + " has neither usage nor key");
            usage = DeviceCodeNamed(Wide(event.attribute("key").value()));
            if (!usage) Refuse(Where(event) + ": no key is called \"" + event.attribute("key").value() + "\"");
        }
        const uint32_t delay = Required(event, "delay", macrorules::kMaxDelay);
        const std::string_view state = event.attribute("state").value();
        // A missing state reads as an empty string and is refused like any other value.
        if (state != "press" && state != "release") Refuse(Where(event) + ": state must be press or release");
        record.events[count++] = macro_record_t::Event::Make(static_cast<uint8_t>(*usage), delay, state == "press");
    }
    record.count = static_cast<uint8_t>(count);
    return record;
}

// The macro attribute is a file id. It becomes the id's position in macroIds, which was filled in
// step with setup.macros, so it becomes an index into setup.macros.
SetupKey ReadKey(const pugi::xml_node& node, const std::vector<uint32_t>& macroIds, AppConfig* config) {
    SetupKey key;
    const std::optional<uint32_t> word = Optional(node, "word", 0xFFFF);
    const pugi::xml_attribute macro = node.attribute("macro");
    if (macro) {
        const uint32_t id = Required(node, "macro", UINT32_MAX);
        const auto found = std::ranges::find(macroIds, id);
        if (found == macroIds.end())
            Refuse(Where(node) + " plays macro " + std::to_string(id) + ", which is not there");
        key.macro = static_cast<uint32_t>(found - macroIds.begin());
    }
    // An explicit word takes precedence over key, function and assigned, but it must agree with
    // whether a macro is named.
    if (word) {
        key.word.word = static_cast<uint16_t>(*word);
        if (key.macro && !key.word.IsMacro()) Refuse(Where(node) + ": word " + Hex(*word, 4) + " plays no macro");
        if (!key.macro && key.word.IsMacro())
            Refuse(Where(node) + ": word " + Hex(*word, 4) + " plays a macro, and the key names none of the file's");
        return key;
    }
    // Without a word the first match is used: a macro gives 0x3000, a key gives 0x2000 with its
    // device code (device code 0x04 gives 0x2004), a function gives 0x2000 with its low 12 code
    // bits, and "own" gives 0.
    if (key.macro) {
        key.word.word = 0x3000;
    } else if (node.attribute("key")) {
        const std::optional<uint8_t> code = DeviceCodeNamed(Wide(node.attribute("key").value()));
        if (!code) Refuse(Where(node) + ": no key is called \"" + node.attribute("key").value() + "\"");
        key.word.word = static_cast<uint16_t>(0x2000 | *code);
    } else if (node.attribute("function")) {
        const std::wstring name = Wide(node.attribute("function").value());
        const MacroFuncKey* function = nullptr;
        // The first function whose name matches wins. With no config every function name is
        // refused.
        for (uint32_t i = 0; config && i < config->funcKeys.Count() && !function; ++i)
            if (config->funcKeys.At(i).name == name) function = &config->funcKeys.At(i);
        if (!function) Refuse(Where(node) + ": no function is called \"" + node.attribute("function").value() + "\"");
        key.word.word = static_cast<uint16_t>(0x2000 | (function->code & 0x0FFF));
    } else if (std::string_view(node.attribute("assigned").value()) == "own") {
        key.word.word = 0;
    } else {
        Refuse(Where(node) + " says nothing of what the key does");
    }
    return key;
}

// Macros are read first so that keys can resolve macro ids. Both sections may be absent.
void ReadKeysAndMacros(const pugi::xml_node& root, KeyboardSetup& setup, AppConfig* config) {
    std::vector<uint32_t> ids;
    for (pugi::xml_node macro : root.child("macros").children("macro")) {
        const uint32_t id = Required(macro, "id", UINT32_MAX);
        // A repeated id is refused because keys could not tell which macro it means.
        if (std::ranges::find(ids, id) != ids.end()) Refuse("macro " + std::to_string(id) + " is there twice");
        ids.push_back(id);
        setup.macros.push_back(ReadMacro(macro));
    }
    for (pugi::xml_node keyNode : root.child("keys").children("key")) {
        // A position must lie below kKeyCodeCount, and a position given twice is refused.
        const uint32_t position = Required(keyNode, "position", kKeyCodeCount - 1);
        if (setup.keys[position]) Refuse("key " + std::to_string(position) + " is there twice");
        setup.keys[position] = ReadKey(keyNode, ids, config);
    }
}

}  // namespace

bool ReadKeyboardSetup(KeyboardLogic& logic, KeyboardSetup& setup, std::string& failure) {
    // The lock object lives until the function returns, so every read below happens under it.
    const CrossProcessLock lock(logic.KeyboardLockKey(), KeyboardLogic::kKeyboardLockWait);
    if (!lock.Held()) {
        failure = lock.Failure();
        return false;
    }
    // Set first so that every early false return from a failed read reports this message. It is
    // cleared on success.
    failure = "the keyboard did not answer a read";
    // Filled locally and moved into setup only after every read succeeds, so a failed read leaves
    // the caller's setup unchanged.
    KeyboardSetup read;
    uint8_t info[KeyboardDeviceInfo::kSize] = {};
    if (!ReadAll(logic, kCommandDeviceInfo, 0, info, sizeof info)) return false;
    const uint32_t profiles = Little16(info + KeyboardDeviceInfo::kProfileCountAt);
    const uint32_t modes = Little16(info + KeyboardDeviceInfo::kModeCountAt);
    read.macroSlots = Little16(info + KeyboardDeviceInfo::kMacroSlotsAt);
    // This bound keeps every one-byte index exact, including the register index p * modes + m.
    // With 4 profiles, 64 modes gives 256 registers and passes, while 65 modes gives 260 and is
    // refused.
    if (profiles > kIndexLimit || modes > kIndexLimit || read.macroSlots > kIndexLimit ||
        profiles * modes > kIndexLimit) {
        failure = "the keyboard reports more profiles, modes or macro slots than it can address";
        return false;
    }
    read.modes.resize(modes);
    for (uint32_t m = 0; m < modes; ++m)
        if (!ReadAll(logic, kCommandModeAttr, m, &read.modes[m], sizeof read.modes[m])) return false;
    read.profiles.resize(profiles);
    for (uint32_t p = 0; p < profiles; ++p) {
        SetupProfile& profile = read.profiles[p];
        profile.registers.resize(modes);
        for (uint32_t m = 0; m < modes; ++m)
            if (!ReadAll(logic, kCommandModeRegister, p * modes + m, &profile.registers[m], sizeof(_reg_mode_t)))
                return false;
        uint8_t selected = 0;
        // The selected mode comes back as one byte.
        if (!ReadAll(logic, kCommandProfileMode, p, &selected, 1)) return false;
        profile.selectedMode = selected;
    }
    uint8_t byte = 0;
    if (!ReadAll(logic, kCommandActiveProfile, 0, &byte, 1)) return false;
    read.activeProfile = byte;
    if (!ReadAll(logic, kCommandCustomSlot, 0, &byte, 1)) return false;
    read.customSlot = byte;
    // The keyboard does not say how many custom slots it has: it refuses the
    // first slot it does not have. The selected slot is one it has.
    for (uint32_t s = 0; s < kIndexLimit; ++s) {
        SetupColours colours{};
        // A refused slot at or below the selected slot is a real failure, because that slot must
        // exist. Past it, the refusal ends the list. With customSlot 2 and slot 5 refused, five
        // slots are kept, but a refusal at slot 1 fails the whole read.
        if (!ReadAll(logic, kCommandKeyColours, s, colours.data(), sizeof colours)) {
            if (s <= *read.customSlot) return false;
            break;
        }
        read.customSlots.push_back(colours);
    }
    std::array<macro_code_t, kKeyCodeCount> words{};
    // All key words come in one read of kKeyCodeCount entries.
    if (!ReadAll(logic, kCommandKeyCodes, 0, words.data(), sizeof words)) return false;
    std::vector<uint32_t> macroSlots;  // the slot of each macro read
    for (uint32_t k = 0; k < kKeyCodeCount; ++k) {
        SetupKey key{words[k], std::nullopt};
        const uint32_t slot = words[k].Value();
        // Only macro words whose slot is below the reported slot count get a record. Any other
        // word is kept with no macro.
        if (words[k].IsMacro() && slot < read.macroSlots) {
            // macroSlots runs parallel to read.macros, so keys that share a slot share one entry
            // and each slot is read only once.
            const auto known = std::ranges::find(macroSlots, slot);
            if (known != macroSlots.end()) {
                key.macro = static_cast<uint32_t>(known - macroSlots.begin());
            } else {
                macro_record_t record{};
                if (!ReadAll(logic, kCommandMacro, slot, &record, sizeof record)) return false;
                // Events past the count are no part of the macro.
                record.count = static_cast<uint8_t>(std::min<uint32_t>(record.count, kMacroEventCapacity));
                std::fill(std::begin(record.events) + record.count, std::end(record.events), macro_record_t::Event{});
                // The position is taken before the push, so it indexes the record just added.
                key.macro = static_cast<uint32_t>(read.macros.size());
                read.macros.push_back(record);
                macroSlots.push_back(slot);
            }
        }
        read.keys[k] = key;
    }
    setup = std::move(read);
    failure.clear();
    return true;
}

// The profiles, custom-slots, keys and macros sections are always written, even when empty. Only
// keys that hold a value appear, and macro ids are their positions.
std::string SetupToXml(const KeyboardSetup& setup, AppConfig* config) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRootName);
    root.append_attribute("format") = KeyboardSetup::kFormat;
    // A count of 0 is left out, and SetupFromXml reads a missing count as 0.
    if (setup.macroSlots) root.append_attribute("macro-slots") = setup.macroSlots;

    pugi::xml_node profiles = root.append_child("profiles");
    if (setup.activeProfile) profiles.append_attribute("active") = *setup.activeProfile;
    for (uint32_t p = 0; p < setup.profiles.size(); ++p) {
        const SetupProfile& profile = setup.profiles[p];
        pugi::xml_node profileNode = profiles.append_child("profile");
        profileNode.append_attribute("index") = p;
        // Profile and register names are written for the reader, and SetupFromXml ignores them.
        profileNode.append_attribute("name") = ("P" + std::to_string(p)).c_str();
        profileNode.append_attribute("mode") = profile.selectedMode;
        for (uint32_t m = 0; m < profile.registers.size(); ++m) {
            const _reg_mode_t& reg = profile.registers[m];
            pugi::xml_node node = profileNode.append_child("register");
            node.append_attribute("mode") = m;
            if (m < setup.modes.size())
                node.append_attribute("name") =
                    pugi::as_utf8(FieldName(setup.modes[m].name, sizeof setup.modes[m].name)).c_str();
            node.append_attribute("fg-brightness") = reg.fgBrightness;
            node.append_attribute("bg-brightness") = reg.bgBrightness;
            // Written as hex, which Number reads back through its 0x prefix.
            node.append_attribute("control") = Hex(reg.control, 2).c_str();
            node.append_attribute("fg") = Rgb(reg.fg).c_str();
            node.append_attribute("bg") = Rgb(reg.bg).c_str();
        }
    }

    pugi::xml_node slots = root.append_child("custom-slots");
    if (setup.customSlot) slots.append_attribute("selected") = *setup.customSlot;
    for (uint32_t s = 0; s < setup.customSlots.size(); ++s) {
        pugi::xml_node slot = slots.append_child("slot");
        slot.append_attribute("index") = s;
        slot.text() = ColoursText(setup.customSlots[s]).c_str();
    }

    pugi::xml_node keys = root.append_child("keys");
    for (uint32_t k = 0; k < kKeyCodeCount; ++k)
        if (setup.keys[k]) WriteKey(keys, k, *setup.keys[k], config);
    pugi::xml_node macros = root.append_child("macros");
    for (uint32_t i = 0; i < setup.macros.size(); ++i) WriteMacro(macros, i, setup.macros[i], config);

    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

std::optional<KeyboardSetup> SetupFromXml(std::string_view xml, AppConfig* config, std::string& reason) {
    // Checked before parsing, so an oversized buffer is never handed to the parser.
    if (xml.size() > kLargestSharedFile) {
        reason = TooLargeReason(kLargestSharedFile);
        return std::nullopt;
    }
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), kWholeDocumentParse);
        // A failed allocation gets its own reason rather than being reported as a damaged file.
        if (parsed.status == pugi::status_out_of_memory) {
            reason = kNoMemoryReason;
            return std::nullopt;
        }
        if (!parsed) {
            reason = "the file is damaged or cut short (" + std::string(parsed.description()) + " at byte " +
                     std::to_string(parsed.offset) + ")";
            return std::nullopt;
        }
        if (const std::string fault = WholeDocumentFault(document, false); !fault.empty()) {
            reason = "the file is not well-formed XML: " + fault;
            return std::nullopt;
        }
        const pugi::xml_node root = document.document_element();
        if (std::strcmp(root.name(), kRootName) != 0) {
            reason = "it is not a keyboard setup";
            return std::nullopt;
        }
        const pugi::xml_attribute formatAttribute = root.attribute("format");
        if (!formatAttribute) {
            reason = "it is not a keyboard setup: it has no format version";
            return std::nullopt;
        }
        const std::optional<uint32_t> format = Number(formatAttribute.value());
        // Any whole number from 1 to kFormat is accepted. Zero and non-numbers are refused as
        // unknown.
        if (!format || *format == 0) {
            reason = "its format version \"" + std::string(formatAttribute.value()) +
                     "\" is not one keylume knows; this one reads format " + std::to_string(KeyboardSetup::kFormat);
            return std::nullopt;
        }
        if (*format > static_cast<uint32_t>(KeyboardSetup::kFormat)) {
            reason = "it was written in format " + std::to_string(*format) +
                     " by a newer keylume; this one reads format " + std::to_string(KeyboardSetup::kFormat);
            return std::nullopt;
        }
        KeyboardSetup setup;
        // Up to kIndexLimit itself, the same bound ReadKeyboardSetup accepts for the slot count,
        // unlike the one-byte indexes.
        setup.macroSlots = Optional(root, "macro-slots", kIndexLimit).value_or(0);
        // A missing section yields an empty part of the setup rather than a refusal.
        ReadProfiles(root.child("profiles"), setup);
        ReadCustomSlots(root.child("custom-slots"), setup);
        ReadKeysAndMacros(root, setup, config);
        reason.clear();
        return setup;
    } catch (const Refused& refused) {
        reason = refused.reason;
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        reason = kNoMemoryReason;
        return std::nullopt;
    }
}
