// SavingFiles: the pieces that every whole-file save of keylume shares, so
// that macro.xml and the virtual keyboard's state file are saved the same way.
//
// A save writes its new content to a temporary file beside the file it
// replaces, named "NAME.saving-XXXXXX" (six letters or digits), and holds an
// exclusive flock on it from its creation until it has been renamed over
// NAME. A save that was killed half way leaves an unlocked temporary file;
// the next save of the same NAME removes such leftovers, and never one that
// is locked, which another program is writing at that moment.
//
//   RemoveAbandonedTemporaries(target);
//   std::string temporary = TemporaryTemplateFor(target);
//   const int descriptor = CreateTemporaryFile(temporary);
//   if (descriptor >= 0 && !LockTemporary(descriptor)) ... closed: make another ...
//
// SavingFiles.cpp holds what is the same everywhere, SavingFilesPosix.cpp
// the rest on POSIX (flock), and SavingFilesWindows.cpp on Windows, where a temporary file is opened without
// sharing its deletion, so that it cannot be removed while it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How many letters or digits end a temporary file's name (mkstemp's XXXXXX).
inline constexpr size_t kTemporaryLetters = 6;

// The template (ending in XXXXXX) of target's temporary files.
std::string TemporaryTemplateFor(const std::string& target);

// Creates a new temporary file from the template (its XXXXXX replaced) and
// opens it for writing, readable by its owner only; -1 on failure.
int CreateTemporaryFile(std::string& pathTemplate);

// Locks a temporary file that was just created. False (and the descriptor
// closed) when a cleaning save removed it before the lock was taken: the
// caller makes another.
bool LockTemporary(int descriptor);

// Removes the temporary files of target that no running save holds.
void RemoveAbandonedTemporaries(const std::string& target);
// The paths of target's temporary files that exist now, held or not.
std::vector<std::string> TemporariesOf(const std::string& target);

// Writes all of contents, going on after interruptions; false on any failure.
bool WriteWhole(int descriptor, std::string_view contents);

// Setup files and macro group files come from anyone: no real one comes near
// this size, and reading a larger one whole could take all the memory, so it
// is refused before it is read.
inline constexpr uint64_t kLargestSharedFile = 16 * 1024 * 1024;
// Why a file or text over largest bytes is refused: "it is larger than 16 MB".
std::string TooLargeReason(uint64_t largest);
// Why a file is refused when there was not memory enough to read it.
inline constexpr char kNoMemoryReason[] = "it is too large to read (not enough memory)";

// An errno value in plain lower-case words: "permission denied", "it is a
// folder", else the system's own text.
std::string ReasonOfError(int error);
