// The named control table: the names that keylume's layouts give controls and
// the numbers the program knows them by. Installed into the toolkit at
// start-up (sorted by name) so that a control named in a layout gets its
// number, and the program can find it and tell event senders apart by it.
#pragma once

#include <utility>
#include <vector>

// 117 entries: "_name_start" (65535), then every control name on the
// numbers 65536 to 65651.
const std::vector<std::pair<const char*, int>>& ControlNameTable();
