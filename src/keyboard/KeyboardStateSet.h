// The named values of the keyboard's state that the keyboard logic and the
// keyboard page both hold, linked by name. The logic builds its set as
// owner (each value starts from its own initial content); the page builds its
// set attached (each value takes the content of the group's first member).
#pragma once

#include "keyboard/KeyboardRecords.h"
#include "shape/ShapeList.h"
#include "shape/ShapeType.h"

// How far the logic got reading the keyboard at its connection ("kb.read.state").
enum KeyboardReadState : int {
    kKeyboardNotRead = 0,  // no keyboard connected
    kKeyboardReading = 1,
    kKeyboardReadWhole = 2,
    // A read failed or the keyboard reported counts that cannot be addressed.
    // The logic then writes nothing that it would have built from what it
    // could not read (key codes, key colours, macros, mode registers) until
    // the next connection reads the keyboard whole.
    kKeyboardReadIncomplete = 3,
    // Not read, as kKeyboardReadIncomplete: another program held the
    // keyboard's lock (it was changing the keyboard) for longer than the wait.
    kKeyboardReadLocked = 4,
};

struct KeyboardStateSet {
    explicit KeyboardStateSet(bool owner);

    // Present on both sides; the logic does nothing with it.
    ShapeType<int, -1, 1, 0> recordEnable;
    // A factory-reset request (the page stores -1 and notifies with force).
    ShapeType<int, -1, 1, 0> factoryReset;
    // The notify mask (the page's clear-all button stores -1).
    ShapeType<int, -1, 1, 0> notifyMask;
    // The register of the lighting mode being edited: a copy of the selected
    // mode's register in the active profile.
    ShapeType<_reg_mode_t, -1, 1, 0> selectingKeys;
    // The lighting modes; the selection is the active profile's selected mode.
    ShapeType<_mode_attr_t, -1, 1, 0> modeAttr;
    // The on-board profiles; the selection is the active profile.
    ShapeType<_profile_attr_t, -1, 1, 0> profileIndex;
    // The keys selected on the keyboard picture; the logic does not watch it.
    ShapeVector<CoordButtonInfo, -1> ledSel;
    // A KeyboardReadState, published by the logic; the pages only show it.
    ShapeType<int, -1, 1, 0> readState;
};
