// The rules every macro value must meet to travel to the keyboard, in one
// place for everything that takes macros in: group files, setup files,
// `assign --macro` and the macro editor's inputs. A value that breaks a rule
// is refused with its reason, never wrapped or cut on the way, because the
// keyboard would otherwise play something other than what the user sees.
//
//   const std::string fault = GroupFault(group);   // "event 3: delay -5 is not from 0 to 32767"
//   if (!fault.empty()) ... refuse, naming the group ...
//   if (!ReadWholeNumber(attribute.value(), number)) ... "zz" is no number ...
//
// The limits are those of the keyboard's macro record: one byte of repeat
// count, 15 bits of delay, 109 events, a name field of 37 characters, and a
// key only when the key table knows it.
#pragma once

#include "macro/MacroRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace macrorules {

inline constexpr int64_t kMaxRepeat = 255;
inline constexpr int64_t kMaxDelay = 32767;
inline constexpr size_t kMaxEvents = 109;
inline constexpr size_t kMaxNameLength = 37;

// Each of these is empty when the value can travel, and otherwise says what
// is wrong with it in plain words, naming the value.
std::string RepeatFault(int64_t repeat);
std::string DelayFault(int64_t delay);
// 1 pressed, 0 released.
std::string StateFault(int64_t state);
// A stored key code (scan code, plus 0x100 for an extended key) of the key table.
std::string CodeFault(int64_t code);
std::string EventCountFault(size_t count);
std::string NameFault(const std::wstring& name);

// The first value of group that cannot travel, with the event it belongs to
// ("event 3: state 7 is neither 1 (pressed) nor 0 (released)"); empty when
// every value can.
std::string GroupFault(const MacroRecordGroup& group);

// The number that the whole of text writes in decimal: an optional minus sign
// and digits, nothing else, at most ten digits. False for anything else ("",
// "zz", " 1", "0x10", "1e3").
bool ReadWholeNumber(const char* text, int64_t& number);

}  // namespace macrorules
