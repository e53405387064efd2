/*
 * Turns the editor's settings into parts of a key-assignment request: a play mode becomes a
 * request type and a repeat count, and a recorded group or a key combination becomes a device
 * macro record. Both packers start from a zeroed record through StartRecord. They then write
 * events one by one until the list ends or the record's event capacity is reached, and store that
 * count last, so the count always matches the events written.
 */
#include "editor/MacroKeyRequest.h"

#include "keyboard/CodePage.h"
#include "macro/KeyTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kCombinationDelay = 100;

// Starts a record from nothing and puts the name in, NUL-padded.
void StartRecord(macro_record_t& record, const std::wstring& name) {
    record = macro_record_t{};
    // At most sizeof record.name - 1 bytes are copied, so the last byte keeps the zero from the
    // reset above and the name always ends in NUL.
    const std::string bytes = WideToCodePage(name, sizeof record.name - 1);
    std::memcpy(record.name, bytes.data(), std::min(bytes.size(), sizeof record.name - 1));
}

}  // namespace

uint16_t MacroPlayType(int32_t playmode) {
    // Types 1 and 2 assign a key directly: a macro sent as type 1 would leave
    // the key sending nothing and its events unwritten. So playing once is a
    // macro with a repeat count of 1.
    if (playmode <= kPlayRepeatCount) return 3;
    // kPlayWhileHeld (2) gives 4 and kPlayUntilPressedAgain (3) gives 5.
    return static_cast<uint16_t>(playmode + 2);
}

int32_t MacroPlayRepeat(int32_t playmode, int32_t groupRepeat) {
    if (playmode <= kPlayOnce) return 1;
    // While held, until pressed again, and any higher mode give 0.
    return playmode == kPlayRepeatCount ? groupRepeat : 0;
}

uint16_t CappedMacroDelay(int32_t delay) {
    if (delay < 0 || delay > kMaxMacroDelay) return kMaxMacroDelay;
    return static_cast<uint16_t>(delay);
}

void PackMacroRecord(macro_record_t& record, const std::wstring& name, int32_t repeat,
                     const std::list<MacroRecordGpItem>& events) {
    StartRecord(record, name);
    record.repeat = static_cast<uint8_t>(repeat);
    uint32_t count = 0;
    for (const MacroRecordGpItem& event : events) {
        // Events past the capacity are dropped; because count stops there, every write stays
        // inside record.events.
        if (count == kMacroEventCapacity) break;
        const uint8_t deviceCode = static_cast<uint8_t>(FindKeyByCode(event.code).deviceCode);
        record.events[count++] =
            macro_record_t::Event::Make(deviceCode, CappedMacroDelay(event.delay), event.state == 1);
    }
    record.count = static_cast<uint8_t>(count);
}

void PackKeyCombination(macro_record_t& record, const MacroCombKey& combination) {
    StartRecord(record, combination.name);
    record.repeat = 1;
    std::vector<uint8_t> keys;
    for (const auto& pair : combination.code) keys.push_back(static_cast<uint8_t>(pair.first));
    uint32_t count = 0;
    auto add = [&](uint8_t key, bool pressed) {
        // A combination makes two events per key, so 54 keys give 108 events, and with 55 keys the
        // 110th event, the first key's release, is dropped.
        if (count < kMacroEventCapacity)
            record.events[count++] = macro_record_t::Event::Make(key, kCombinationDelay, pressed);
    };
    for (uint8_t key : keys) add(key, true);
    // Keys A, B, C give A, B, C pressed, then C, B, A released: six events.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) add(*key, false);
    record.count = static_cast<uint8_t>(count);
}
