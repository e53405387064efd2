// VirtualStateFile: the virtual keyboard's state file on disk, read again only
// when it changed and replaced whole. VirtualHidPlatform keeps one per file.
//
//   VirtualStateFile file(path);
//   std::string text, reason;
//   if (file.ReadIfChanged(text, reason) == VirtualStateFile::Outcome::Read) ... parse text ...
//   file.Replace(newText);  // what this run wrote does not count as a change
//
// Only a regular file of at most kMaxSize bytes is read; a folder, a FIFO (it
// is opened without waiting for a writer), a device, or a file larger than any
// keyboard's state is refused with the reason in plain words. Whether the file
// changed is told by its identity (device and inode), size and modification
// time, so an unchanged file costs one stat; on POSIX the file last read or
// written is kept open, so that its inode number cannot pass to another file
// meanwhile (VirtualStateFilePosix.cpp, VirtualStateFileWindows.cpp).
//
// The file holds recorded keystrokes (macro records), so a new file is made
// readable by its owner only and a replaced file keeps its permissions; a
// missing folder (and any missing parent) is created, readable by its owner
// only, by the first write. The
// new content is written to NAME.saving-XXXXXX in the same folder, locked
// while it is written, and renamed over NAME, so a reader sees the old content
// or the new one; temporaries that no save holds (left by a save that was
// killed) are removed by the next save. When NAME is a symbolic link of the
// user's own, the file it leads to is replaced, beside itself.
//
// Not thread-safe: VirtualHidPlatform serialises every call.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The state file named for a virtual keyboard cannot be used at all.
class VirtualStateFileError : public std::runtime_error {
public:
    VirtualStateFileError(const std::string& path, const std::string& reason)
        : std::runtime_error("the virtual keyboard's state file " + path + " cannot be used: " + reason),
          path_(path),
          reason_(reason) {}
    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

class VirtualStateFile {
public:
    // The largest keyboard a one-byte index can address (256 modes, 256
    // custom slots, 256 macro slots) is written in 466 KB; the default one in
    // 20 KB. A file several times larger is no keyboard's state.
    static constexpr uint64_t kMaxSize = 4 * 1024 * 1024;

    enum class Outcome {
        Unchanged,  // the file last read or written is still there
        Read,       // contents holds the whole file
        Missing,
        Refused,    // reason says why; refused again only once it changes
    };

    // What tells one version of the file from another.
    struct Stamp {
        uint64_t device;
        uint64_t inode;
        int64_t size;
        int64_t modifiedSeconds;
        int64_t modifiedNanoseconds;
        bool operator==(const Stamp&) const = default;
    };

    explicit VirtualStateFile(std::string path);
    ~VirtualStateFile();
    VirtualStateFile(const VirtualStateFile&) = delete;
    VirtualStateFile& operator=(const VirtualStateFile&) = delete;

    Outcome ReadIfChanged(std::string& contents, std::string& reason);
    // False, with FailureReason saying why, when the file stays as it was. A
    // name that is not a regular file, or a link that another user planted,
    // is refused (see FindSaveTarget); the owner and group of the file
    // replaced are kept where the running user may keep them.
    bool Replace(std::string_view contents);
    // Why the last Replace failed, in plain words; empty after one that succeeded.
    const std::string& FailureReason() const { return failureReason_; }

private:
    bool ReplaceSteps(std::string_view contents);
    void Forget();
    // Takes over descriptor as the file last seen.
    void Remember(const Stamp& stamp, int descriptor);

    std::string path_;
    std::string failureReason_;
    std::optional<Stamp> seen_;
    int seenDescriptor_ = -1;
};
