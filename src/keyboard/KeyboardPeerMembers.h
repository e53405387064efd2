// The members a front end holds of the keyboard logic's groups (the keyboard
// page's set, as the command-line tool and the tests hold it too): the named
// state attached to the logic's, and the values the logic shares by channel.
// A front end changes these and notifies; the logic publishes into them.
#pragma once

#include "keyboard/KeyboardRecords.h"
#include "keyboard/KeyboardStateSet.h"
#include "macro/MacroRecord.h"
#include "shape/ShapeList.h"
#include "shape/ShapeType.h"

struct KeyboardPeerMembers {
    KeyboardStateSet state{false};
    ShapeType<rgba_t, 1000, kKeyColourCount, 1> colours;
    ShapeType<int, 1000, 1, 1> connection;
    ShapeType<int, 1001, 1, 1> slot;
    ShapeType<macro_code_t, 2, kKeyCodeCount, 1> keyCodes;
    ShapeList<MacroRecordGroup, 1> library;
    ShapeType<macrokey_pack_t, 10000, 1, 1> request;
};
