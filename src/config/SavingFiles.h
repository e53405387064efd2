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
// Before that, FindSaveTarget decides what the rename may replace, so that a
// save never replaces what is not a file of ours:
//
//   const SaveTarget target = FindSaveTarget(path);
//   if (!target.refusal.empty()) ... tell the user, write nothing ...
//   ... write the temporary, KeepOwner(descriptor, target), fchmod(target.mode) ...
//   if (RefusalBeforeRename(target).empty()) rename(temporary, target.path);
//
// Only a regular file or a new name is replaced; a folder, a device, a named
// pipe or a socket is refused. A symbolic link is followed only when it
// belongs to the user running the program or to root (another user may have
// planted it in a shared folder), and the regular file it leads to must be
// that user's own; a link to a name that does not exist yet makes the file
// there. Folders named on the way are left to the system's own rules.
//
// SavingFiles.cpp holds what is the same everywhere, SavingFilesPosix.cpp
// the rest on POSIX (flock, owners), and SavingFilesWindows.cpp on Windows,
// where a temporary file is opened without sharing its deletion, so that it
// cannot be removed while it is open, and where files have no owner to keep.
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
// One read of up to size bytes, tried again after an interruption: the
// number of bytes read, 0 at the end, -1 (errno set) on failure.
long ReadSome(int descriptor, char* buffer, size_t size);

// Setup files and macro group files come from anyone: no real one comes near
// this size, and reading a larger one whole could take all the memory, so it
// is refused before it is read.
inline constexpr uint64_t kLargestSharedFile = 16 * 1024 * 1024;
// Why a file or text over largest bytes is refused: "it is larger than 16 MB".
std::string TooLargeReason(uint64_t largest);
// Why a file is refused when there was not memory enough to read it.
inline constexpr char kNoMemoryReason[] = "it is too large to read (not enough memory)";
// Reads descriptor to its end into contents, expected bytes reserved at
// once. Empty when all of it was read; else why not, in plain words (a
// failed read, more than largest bytes, not memory enough), with contents
// cleared. Files and standard input are read by this one loop.
std::string ReadToEnd(int descriptor, std::string& contents, uint64_t expected, uint64_t largest);

// An errno value in plain lower-case words: "permission denied", "it is a
// folder", else the system's own text.
std::string ReasonOfError(int error);

// What a save of a name may replace.
struct SaveTarget {
    // The name the new file is renamed onto: the name itself, or the end of
    // its chain of symbolic links.
    std::string path;
    // Why nothing may be written there, in plain words; empty when it may.
    std::string refusal;
    // A regular file is there now, with these; otherwise the save makes a new file.
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    uint32_t mode = 0;  // permission bits
};

SaveTarget FindSaveTarget(const std::string& name);
// Looks again at target.path just before the rename: empty when it still
// holds no file or a regular one, else why the rename may not replace it.
std::string RefusalBeforeRename(const SaveTarget& target);
// Gives a temporary file the owner and group of the file it replaces, as far
// as the running user may (all of it as root, such as under sudo); nothing
// for a new file. False when the file will not have both.
bool KeepOwner(int descriptor, const SaveTarget& target);

// True when both names lead to one file that exists (the same device and
// inode, or volume and file index), whatever links lead there.
bool IsSameFile(const std::string& first, const std::string& second);

// A file that keylume keeps for itself and that no backup or export may
// write over, with the reason that tells the user so.
struct OwnFile {
    std::string path;
    std::string reason;  // "it is keylume's macro library"
};

// Why a backup or an export may not write name: a refusal of FindSaveTarget,
// or one of ownFiles is that file, or would be made there. Empty when it may.
std::string SaveRefusal(const std::string& name, const std::vector<OwnFile>& ownFiles);
