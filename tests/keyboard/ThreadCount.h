// ThreadCount: how many threads this process runs now, so tests see that
// workers start and end. ThreadCountPosix.cpp reads /proc/self/task,
// ThreadCountWindows.cpp takes a Tool Help snapshot.
#pragma once

#include <cstddef>

size_t ThreadCount();
