// How the macro editor fills a key-assignment request (macrokey_pack_t) for
// the keyboard logic: the request type of a play mode, and the device macro
// record of a recorded group or of a key combination.
//
// A record is always filled whole: name, repeat, event count and all 109
// events, those past the count zero, so nothing of an earlier request stays
// in it. Names go to the system code page, at most 37 bytes, zero-padded.
#pragma once

#include "config/AppConfig.h"
#include "keyboard/KeyboardRecords.h"
#include "macro/MacroRecord.h"

#include <cstdint>
#include <list>
#include <string>

// Request types of the key-assignment request.
enum MacroRequestType : uint16_t {
    kRequestRestoreKey = 0,
    kRequestDirectKey = 2,      // a single key or a function key
    kRequestCombination = 3,
};

// Play modes of the editor's play-mode box, by position.
enum MacroPlayMode : int32_t {
    kPlayOnce = 0,           // each press plays the macro once
    kPlayRepeatCount = 1,    // each press plays it the group's repeat count of times
    kPlayWhileHeld = 2,      // the keyboard repeats it while the key is held
    kPlayUntilPressedAgain = 3,
};

// The request type of a recorded macro played in play mode playmode: play
// once and repeat count give 3 (so does a negative mode read from a hand-edited
// file), any other n gives n + 2.
uint16_t MacroPlayType(int32_t playmode);

// The repeat count the record carries in play mode playmode: 1 to play once,
// the group's count for a repeat count, 0 where the keyboard decides when to
// stop.
int32_t MacroPlayRepeat(int32_t playmode, int32_t groupRepeat);

// A delay as the keyboard takes it: at most 32767 ms; a negative delay counts
// as beyond that.
uint16_t CappedMacroDelay(int32_t delay);

// Fills record with a group's name, repeat count and first 109 events (the
// count byte holds at most 109). An event's key goes as its device key code
// (0 for a code outside the key table); state 1 is sent as pressed.
void PackMacroRecord(macro_record_t& record, const std::wstring& name, int32_t repeat,
                     const std::list<MacroRecordGpItem>& events);

// Fills record with a key combination: each pair's first number (low 8 bits)
// pressed in order, then released in reverse order, each with a delay of 100 ms;
// repeat 1; at most 109 events.
void PackKeyCombination(macro_record_t& record, const MacroCombKey& combination);
