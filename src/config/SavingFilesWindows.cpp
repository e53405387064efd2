// The Windows side of SavingFiles. A temporary file is created without
// sharing its deletion, so no other save can remove it while it is open: the
// open handle is its lock. Descriptors are the C runtime's, over the handles.
#include "config/SavingFiles.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <random>

namespace {

constexpr int kNameTries = 100;

}  // namespace

int CreateTemporaryFile(std::string& pathTemplate) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (pathTemplate.size() < kTemporaryLetters) return -1;
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    const size_t start = pathTemplate.size() - kTemporaryLetters;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        for (size_t i = start; i < pathTemplate.size(); ++i) pathTemplate[i] = kLetters[pick(random)];
        // Files under the user's profile are the user's own by their access list.
        const HANDLE file = ::CreateFileA(pathTemplate.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return -1;
        }
        const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            ::CloseHandle(file);
            ::DeleteFileA(pathTemplate.c_str());
        }
        return descriptor;
    }
    return -1;
}

// The file is held by its own open from its creation on.
bool LockTemporary(int /*descriptor*/) { return true; }

void RemoveAbandonedTemporaries(const std::string& target) {
    for (const std::string& temporary : TemporariesOf(target)) {
        // Fails with a sharing violation while a save still has the file open.
        ::DeleteFileA(temporary.c_str());
    }
}

bool WriteWhole(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const unsigned int chunk = contents.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(contents.size());
        const int written = ::_write(descriptor, contents.data(), chunk);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}
