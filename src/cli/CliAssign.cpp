/*
 * Builds the key-assignment request that "assign" sends to the keyboard. BuildAssignment sets the
 * key index and then, by what is assigned, the type and key code. It looks keys up in the key
 * table, functions and combinations in the configuration by exact name, and macro groups in the
 * library by id or name. A combination or a macro also fills the request's record: a combination
 * becomes presses in order and releases in reverse, and a macro group's items are copied once the
 * group passes the value rules. Unknown names throw UsageError; a group that breaks the rules
 * throws MacroRefused.
 */
#include "cli/CliAssign.h"

#include "cli/CliOutput.h"
#include "cli/KeyPositions.h"
#include "keyboard/CodePage.h"
#include "macro/KeyTable.h"
#include "macro/MacroValueRules.h"

#include <cstring>

namespace {

constexpr uint8_t kComboDelayLow = 0x64;  // every combination event waits 100 ms
// Flag byte of a combination event that marks a press; a release carries 0.
constexpr uint8_t kPressedBit = 0x80;

// Turns command-line bytes into wide text through the code page, so they can be compared with the
// stored names.
std::wstring Wide(const std::string& text) { return CodePageToWide(text.data(), text.size(), 4096); }

// The conversion is given the field size less one, leaving room for a zero end. The field is
// cleared first so that no byte of an earlier, longer name stays behind.
void SetName(macro_record_t& record, const std::wstring& name) {
    const std::string bytes = WideToCodePage(name, sizeof record.name - 1);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, bytes.data(), bytes.size());
}

// Text of one to nine digits is first tried as a group id, which keeps std::stoi within range.
// Only when no id matches, or the text is no such number, is it compared with the group names.
// Example: "12" picks the group with id 12 before a group named "12".
const MacroRecordGroup& FindGroup(const std::list<MacroRecordGroup>& groups, const std::string& wanted) {
    const bool number = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos &&
                        wanted.size() < 10;
    for (const MacroRecordGroup& group : groups)
        if (number && group.info.Current().id == std::stoi(wanted)) return group;
    const std::wstring name = Wide(wanted);
    for (const MacroRecordGroup& group : groups)
        if (group.info.Current().name == name) return group;
    // Reached only when neither the id pass nor the name pass found a group.
    throw UsageError("unknown macro group \"" + wanted + "\"");
}

// Each item becomes one event: its key code is mapped through the key table to the device code,
// its delay is kept, and state 1 marks a press.
void MacroRequest(const MacroRecordGroup& group, int playMode, macrokey_pack_t& request) {
    const MacroRecordGpInfo& info = group.info.Current();
    // A library written by hand or by an older keylume may hold what the
    // keyboard cannot take: it is refused, never wrapped or cut.
    if (const std::string fault = macrorules::GroupFault(group); !fault.empty())
        throw MacroRefused("macro group \"" + ShownText(info.name) + "\" cannot go to the keyboard: " + fault);
    const auto& items = group.items.Current();
    macro_record_t& record = request.record;
    record.repeat = static_cast<uint8_t>(info.repeat);
    uint32_t count = 0;
    for (const MacroRecordGpItem& item : items)
        record.events[count++] =
            macro_record_t::Event::Make(static_cast<uint8_t>(FindKeyByCode(item.code).deviceCode),
                                        static_cast<uint32_t>(item.delay), item.state == 1);
    record.count = static_cast<uint8_t>(count);
    SetName(record, info.name);
    // Example: play mode 0 gives type 1 and mode 1 gives type 3, both keeping the group's repeat
    // count. Mode 2 gives type 4 and clears the repeat.
    if (playMode == 0) {
        request.type = 1;
    } else if (playMode == 1) {
        request.type = 3;
    } else {
        request.type = static_cast<uint16_t>(playMode + 2);
        record.repeat = 0;
    }
    request.keyCode = 0;
}

// The combination plays once: its keys are pressed in stored order, then released in reverse, and
// every event has the fixed delay. Example: three keys give six events, pressing the first, second
// and third, then releasing the third, second and first.
void CombinationRequest(const MacroCombKey& entry, macrokey_pack_t& request) {
    macro_record_t& record = request.record;
    record.repeat = 1;
    uint32_t count = 0;
    const auto add = [&](int32_t code, bool pressed) {
        // Events beyond the record's capacity are dropped, so an overlong combination loses its
        // last releases.
        if (count < kMacroEventCapacity)
            record.events[count++] = macro_record_t::Event{static_cast<uint8_t>(code), kComboDelayLow,
                                                           static_cast<uint8_t>(pressed ? kPressedBit : 0)};
    };
    for (const auto& pair : entry.code) add(pair.first, true);
    for (auto pair = entry.code.rbegin(); pair != entry.code.rend(); ++pair) add(pair->first, false);
    record.count = static_cast<uint8_t>(count);
    SetName(record, entry.name);
    request.type = 3;
    request.keyCode = 0;
}

}  // namespace

// The key index comes from the command's number. Only the fields that the chosen case sets are
// changed, so the rest keep what the caller put in request.
void BuildAssignment(const CommandRequest& command, AppConfig& config, const std::list<MacroRecordGroup>& groups,
                     macrokey_pack_t& request) {
    request.keyIndex = static_cast<uint16_t>(command.number);
    switch (command.assign) {
    case AssignWhat::Default:
        request.type = 0;
        request.keyCode = 0;
        return;
    case AssignWhat::Key: {
        const std::wstring name = Wide(command.name);
        for (const KeyEntry& key : KeyTableEntries()) {
            // The first table entry whose name SameKeyName accepts is used.
            if (!SameKeyName(key.name, name)) continue;
            request.type = 2;
            request.keyCode = key.deviceCode;
            return;
        }
        throw UsageError("unknown key \"" + command.name + "\"");
    }
    case AssignWhat::Function: {
        const std::wstring name = Wide(command.name);
        for (uint32_t i = 0; i < config.funcKeys.Count(); ++i) {
            // Function names must match exactly. The function's own code becomes the key code,
            // with the same type 2 as a single key.
            if (config.funcKeys.At(i).name != name) continue;
            request.type = 2;
            request.keyCode = static_cast<uint16_t>(config.funcKeys.At(i).code);
            return;
        }
        throw UsageError("unknown function \"" + command.name + "\"");
    }
    case AssignWhat::Combination: {
        const std::wstring name = Wide(command.name);
        for (uint32_t i = 0; i < config.combKeys.Count(); ++i) {
            if (config.combKeys.At(i).name != name) continue;
            CombinationRequest(config.combKeys.At(i), request);
            return;
        }
        throw UsageError("unknown combination \"" + command.name + "\"");
    }
    case AssignWhat::Macro:
        MacroRequest(FindGroup(groups, command.name), command.playMode, request);
        return;
    }
}
