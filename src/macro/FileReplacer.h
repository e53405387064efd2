// Replaces a file's whole content in one step, so that a reader never finds it
// half written: the new bytes go to a temporary file in the same folder, are
// flushed to the disk, and the temporary file is renamed over the old one. If
// any step fails, the old file stays as it was and the temporary file is
// removed. The steps are virtual so that tests can make any of them fail.
#pragma once

#include <string>
#include <string_view>

class FileReplacer {
public:
    virtual ~FileReplacer() = default;

    // True when path now holds exactly contents. A new file gets the old
    // file's permissions, or rw-r--r-- when there was none.
    bool Replace(const std::string& path, std::string_view contents);

protected:
    // Creates and opens a new temporary file from a mkstemp template; -1 on failure.
    virtual int CreateTemporary(std::string& pathTemplate);
    virtual bool WriteAll(int descriptor, std::string_view contents);
    virtual bool Flush(int descriptor);
    virtual bool Close(int descriptor);
    virtual bool Rename(const std::string& from, const std::string& to);
};

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);
