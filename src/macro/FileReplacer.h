// Reads a file whole and replaces a file's whole content in one step, so that
// a reader never finds it half written: the new bytes go to a temporary file
// beside the file, are flushed to the disk, and the temporary file is renamed
// over the old one. If any step fails, the old file stays as it was and the
// temporary file is removed. The steps are virtual so that tests can make any
// of them fail. FileReplacer.cpp holds what is the same everywhere,
// FileReplacerPosix.cpp the steps on POSIX,
// FileReplacerWindows.cpp on Windows (MoveFileExW over the old file).
//
// Only a regular file or a new name is replaced; anything else, and a link
// that may have been planted by another user, is refused (FindSaveTarget in
// config/SavingFiles.h says which), and nothing is written.
//
// The files may hold recorded passwords: a new file and every temporary file
// is readable by its owner only (rw-------). A replaced file keeps its owner
// and group where the running user may give them (root, as under sudo).
//
// A temporary file is named after the file it replaces, "NAME.saving-XXXXXX"
// (six letters or digits), and is locked (flock) from its creation until it
// has been renamed. A save killed half way leaves its temporary file unlocked;
// the next replacement of the same file removes such leftovers, but never a
// locked one, which another program is writing at that moment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What reading a whole file found.
struct FileReadResult {
    enum class Outcome { Read, Missing, Failed };
    Outcome outcome = Outcome::Failed;
    // Why the read failed, in plain words ("permission denied", "it is a
    // folder"); empty unless it failed.
    std::string reason;

    explicit operator bool() const { return outcome == Outcome::Read; }
};

class FileReplacer {
public:
    virtual ~FileReplacer() = default;

    // The whole content of path. Missing only when no file has that name (a
    // symbolic link to a file that does not exist included); a folder or
    // anything else that is not a regular file fails, and so does a file of
    // more than largest bytes, by its size before it is read or as it grows
    // while it is read, and one that there is not memory enough to hold.
    FileReadResult Read(const std::string& path, std::string& contents, uint64_t largest = UINT64_MAX);

    enum class Permissions {
        KeepOld,  // the replaced file keeps its permissions, owner and group; a new one gets rw-------
        Private,  // rw-------, the running user's, whatever the replaced file had
    };
    // True when path now holds exactly contents. When path is a symbolic link
    // of the user's own, the file it leads to is replaced, beside itself, and
    // the link stays.
    // False, with FailureReason saying why, when the old file stays as it was.
    bool Replace(const std::string& path, std::string_view contents, Permissions permissions = Permissions::KeepOld);
    // Why the last Replace failed, in plain words ("no space left on device",
    // "read-only file system"); empty after one that succeeded.
    const std::string& FailureReason() const { return failureReason_; }

protected:
    // Opens path for reading without waiting (a named pipe); -1 with errno set on failure.
    virtual int OpenToRead(const std::string& path);
    // Creates and opens a new temporary file from a mkstemp template; -1 on failure.
    virtual int CreateTemporary(std::string& pathTemplate);
    virtual bool WriteAll(int descriptor, std::string_view contents);
    virtual bool Flush(int descriptor);
    virtual bool Close(int descriptor);
    virtual bool Rename(const std::string& from, const std::string& to);

private:
    bool ReplaceSteps(const std::string& path, std::string_view contents, Permissions permissions);

    std::string failureReason_;
};

// The whole content of a file, read by a plain FileReplacer.
FileReadResult ReadWholeFile(const std::string& path, std::string& contents, uint64_t largest = UINT64_MAX);
