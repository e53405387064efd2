// TakeStandardOutput: the tool's own standard output, apart from what the
// core prints; ReadStandardInput: the whole standard input, as bytes.
//
// The core writes diagnostic lines to standard output ("got classs: ...",
// "enum interface: ...", "open dev: ..."). Scripts read the tool's output, so
// file descriptor 1 goes to the null device while the tool runs and the tool
// writes to a duplicate of the original descriptor instead (stdout when that
// cannot be made). On Windows the duplicate and standard error write bytes
// as they are, so lines end in "\n" there too. StandardOutputPosix.cpp, StandardOutputWindows.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

FILE* TakeStandardOutput();

// Reads standard input to its end, byte for byte (no line-end translation on
// Windows); false, with the reason in plain words, when it cannot be read or
// brings more than largest bytes.
bool ReadStandardInput(std::string& contents, std::string& reason, uint64_t largest);
