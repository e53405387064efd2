// The records of the macro library: the editor's settings, and macro groups
// made of a head and a list of key events. They travel in shared values and
// are stored in macro.xml.
#pragma once

#include "shape/ShapeList.h"
#include "shape/ShapeType.h"

#include <cstdint>
#include <string>

// The macro editor's last settings.
struct MacroRecordParam {
    int32_t page = 0;       // 0 macro, 1 single key, 2 function key, 3 combination key
    int32_t gpsel = 0;      // position of the selected group; out of range: none
    int32_t singlekey = 0;  // key code captured on the single-key page; 0: none
    int32_t funcsel = 0;    // chosen function key; negative: none
    int32_t cmbtype = 0;    // kept for the editor, never interpreted
    int32_t cmbsel = 0;     // chosen combination key; negative: none
    int32_t dlmode = 0;     // recording delays: 0 real, 1 fixed, 2 none
    int32_t period = 0;     // fixed delay in milliseconds
    int32_t playmode = 0;   // chosen entry of the play-mode box
    friend bool operator==(const MacroRecordParam&, const MacroRecordParam&) = default;
};

// The head of one macro group. A new head has no number yet (-1) and plays once.
struct MacroRecordGpInfo {
    int32_t id = -1;      // 0..9 for groups made in the editor, the slot for groups read from the keyboard
    int32_t repeat = 1;   // how many times the macro plays
    std::wstring name;
    friend bool operator==(const MacroRecordGpInfo&, const MacroRecordGpInfo&) = default;
};

// One recorded key event.
struct MacroRecordGpItem {
    int32_t code = 0;   // scan code, plus 0x100 for an extended key
    int32_t state = 0;  // 1 pressed, 0 released; other values are kept as they are
    int32_t delay = 0;  // milliseconds to wait after this event
    std::wstring name;  // the key's name when it was recorded
    friend bool operator==(const MacroRecordGpItem&, const MacroRecordGpItem&) = default;
};

// One macro: its head and its events in playing order, both private values,
// copied and compared as a whole with the group.
struct MacroRecordGroup {
    ShapeType<MacroRecordGpInfo, -1, 1, 1> info;
    ShapeList<MacroRecordGpItem, -1> items;
    friend bool operator==(const MacroRecordGroup& a, const MacroRecordGroup& b) {
        return a.info == b.info && a.items == b.items;
    }
};
