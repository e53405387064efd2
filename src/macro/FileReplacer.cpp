#include "macro/FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

bool FileReplacer::Replace(const std::string& path, std::string_view contents) {
    std::string temporary = path + ".XXXXXX";
    const int descriptor = CreateTemporary(temporary);
    if (descriptor < 0) return false;

    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool written = ::fchmod(descriptor, mode) == 0 && WriteAll(descriptor, contents) && Flush(descriptor);
    written = Close(descriptor) && written;
    if (!written || !Rename(temporary, path)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already complete either way.
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return true;
}

int FileReplacer::CreateTemporary(std::string& pathTemplate) { return ::mkstemp(pathTemplate.data()); }

bool FileReplacer::WriteAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool FileReplacer::Flush(int descriptor) { return ::fsync(descriptor) == 0; }

bool FileReplacer::Close(int descriptor) { return ::close(descriptor) == 0; }

bool FileReplacer::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
