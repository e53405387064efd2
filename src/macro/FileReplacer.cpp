// What FileReplacer does the same on every system; FileReplacerPosix.cpp and
// FileReplacerWindows.cpp hold the steps themselves.
#include "macro/FileReplacer.h"

#include "config/SavingFiles.h"

#include <cerrno>

bool FileReplacer::Replace(const std::string& path, std::string_view contents, Permissions permissions) {
    // A step outside the C library (a rename on Windows) or a test's failing
    // step may leave no reason of its own.
    errno = 0;
    failureReason_.clear();
    if (ReplaceSteps(path, contents, permissions)) return true;
    if (failureReason_.empty()) failureReason_ = errno != 0 ? ReasonOfError(errno) : "it could not be written";
    return false;
}

FileReadResult ReadWholeFile(const std::string& path, std::string& contents, uint64_t largest) {
    return FileReplacer().Read(path, contents, largest);
}
