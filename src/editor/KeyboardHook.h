// The keyboard hook: one process-wide service that shows every key press and
// release to an ordered list of key listeners before any window sees it, and
// lets a listener consume the keystroke. The macro editor records keystrokes
// and captures single keys through it.
//
//   AddKeyListener(dialog, &OnRecordKey);   // listeners stay registered...
//   InstallKeyboardHook();                  // ...and hear keys while the hook is installed
//   RemoveKeyboardHook();
//
// Each keystroke arrives as a KeyHookRecord in the form a low-level keyboard
// hook reports it: the message (key down or up, the "system" variants while
// Alt is held), the virtual-key code, the scan code and the extended flag.
// On this platform the hook is an application-wide event filter on key
// presses and releases, so it hears the keys while the program has the
// keyboard focus (a window that grabs the keyboard hears them all). The
// filter translates the native scan code (the X keycode, the evdev code plus
// 8) through a table of the keys of the key table to the scan code and
// extended flag, and takes the virtual-key code from the key table; a key
// outside the table arrives with all three codes 0. Auto-repeat releases are
// not shown: a held key repeats its press only, as the low-level hook reports
// it (the windows get such a release only when they got the press before).
//
// Everything here runs on the user-interface thread: the listeners are
// called on it, inside the delivery of the key event.
#pragma once

#include <cstdint>

// The messages of a keystroke.
enum KeyHookMessage : uint32_t {
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
};

// Bit 0 of KeyHookRecord::flags: the key reports with the extended prefix.
inline constexpr uint32_t LLKHF_EXTENDED = 0x01;

// The code argument of a keystroke that listeners are to act on.
inline constexpr int HC_ACTION = 0;

// One keystroke.
struct KeyHookRecord {
    uint32_t vkCode = 0;    // the virtual-key code (low 16 bits used)
    uint32_t scanCode = 0;  // the scan code without the extended bit (low 16 bits used)
    uint32_t flags = 0;     // LLKHF_EXTENDED
};

// Returns nonzero when it consumed the keystroke: no later listener and no
// window sees it.
using KeyListener = int (*)(void* userData, int* code, uint32_t* message, KeyHookRecord* record);

// Installs the hook unless one is installed; whether one is installed afterwards.
bool InstallKeyboardHook();
// True when a hook was installed and is removed now; false when there was none.
bool RemoveKeyboardHook();
bool IsKeyboardHookInstalled();

// Appends (userData, callback) at the end of the listener list.
void AddKeyListener(void* userData, KeyListener callback);
// Removes the first pair with callback; whether one was removed.
bool RemoveKeyListener(KeyListener callback);

// The hook procedure: offers the keystroke to each listener in order until
// one consumes it. True when one did (the keystroke goes no further).
bool CallKeyListeners(int code, uint32_t message, KeyHookRecord& record);

// The key code (scan code, plus 0x100 for an extended key) of an evdev key
// code, for the keys of the key table; 0 for any other key.
int32_t KeyCodeOfEvdevCode(uint32_t evdevCode);
