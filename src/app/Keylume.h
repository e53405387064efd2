// The keylume program: start-up, the message loop and shut-down, in that
// order, on the process's main thread.
//
//   keylume [--simulate[=FILE]] [--simulate-old-firmware]
//
// --simulate runs on the virtual keyboard instead of hidraw (its memory kept
// in FILE when given); --simulate-old-firmware shows a virtual keyboard that
// still runs the older firmware.
#pragma once

// The program's exit code: the message loop's (1 once the main window is
// gone), 0 for a second start that raised the running instance, 2 for a
// usage error.
int RunKeylume(int argc, char** argv);
