/*
 * Checks macro values against the keyboard's record limits; each check returns an empty string
 * when the value passes and a reason that names the value when it does not. GroupFault runs the
 * head's name and repeat checks, then the event count, then each event's code, state and delay in
 * order, and returns the first reason found. ReadWholeNumber reads strictly decimal attribute text
 * into an int64 so that callers can check the number before narrowing it.
 */
#include "macro/MacroValueRules.h"

#include "macro/KeyTable.h"

#include <pugixml.hpp>

namespace macrorules {
namespace {

constexpr size_t kMaxDigits = 10;

// Both ends are allowed: repeat 255 passes, while 256 gives "repeat 256 is not from 0 to 255".
std::string OutOfRange(const char* what, int64_t value, int64_t high) {
    if (value >= 0 && value <= high) return {};
    return std::string(what) + " " + std::to_string(value) + " is not from 0 to " + std::to_string(high);
}

}  // namespace

std::string RepeatFault(int64_t repeat) { return OutOfRange("repeat", repeat, kMaxRepeat); }

std::string DelayFault(int64_t delay) { return OutOfRange("delay", delay, kMaxDelay); }

std::string StateFault(int64_t state) {
    if (state == 0 || state == 1) return {};
    return "state " + std::to_string(state) + " is neither 1 (pressed) nor 0 (released)";
}

std::string CodeFault(int64_t code) {
    // The range test comes before the cast, so a code beyond 32 bits is refused and never wraps
    // onto a known key; a key the table lacks has an empty name.
    if (code >= 0 && code <= INT32_MAX && FindKeyByCode(static_cast<int32_t>(code)).name[0] != L'\0') return {};
    return "code " + std::to_string(code) + " is no key the keyboard knows";
}

std::string EventCountFault(size_t count) {
    if (count <= kMaxEvents) return {};
    return std::to_string(count) + " events are more than the " + std::to_string(kMaxEvents) +
           " the keyboard takes";
}

std::string NameFault(const std::wstring& name) {
    if (name.size() <= kMaxNameLength) return {};
    return "the name \"" + pugi::as_utf8(name) + "\" is longer than " + std::to_string(kMaxNameLength) +
           " characters";
}

std::string GroupFault(const MacroRecordGroup& group) {
    const MacroRecordGpInfo& info = group.info.Current();
    // The order of the checks decides which fault is reported when several apply: the name before
    // the repeat, and the head before any event.
    for (const std::string& fault : {NameFault(info.name), RepeatFault(info.repeat)})
        if (!fault.empty()) return fault;
    const auto& items = group.items.Current();
    if (std::string fault = EventCountFault(items.size()); !fault.empty()) return fault;
    size_t number = 0;
    for (const MacroRecordGpItem& item : items) {
        // Events are numbered from 1, as the user counts them.
        ++number;
        for (const std::string& fault : {CodeFault(item.code), StateFault(item.state), DelayFault(item.delay)})
            if (!fault.empty()) return "event " + std::to_string(number) + ": " + fault;
    }
    return {};
}

bool ReadWholeNumber(const char* text, int64_t& number) {
    const bool negative = *text == '-';
    if (negative) ++text;
    int64_t value = 0;
    size_t digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // At most ten digits keeps the value at or below 9999999999, well within int64; a lone "-"
        // has no digits and is refused.
        if (++digits > kMaxDigits) return false;
        value = value * 10 + (*text - '0');
    }
    if (digits == 0 || *text != '\0') return false;
    number = negative ? -value : value;
    return true;
}

}  // namespace macrorules
