#include "cli/StandardOutput.h"

#include "config/SavingFiles.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

FILE* TakeStandardOutput() {
    const int own = ::_dup(1);
    const int null = ::_open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (own < 0 || null < 0) return stdout;
    std::fflush(stdout);
    ::_dup2(null, 1);
    ::_close(null);
    ::_setmode(own, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    FILE* out = ::_fdopen(own, "wb");
    return out ? out : stdout;
}

bool ReadStandardInput(std::string& contents, std::string& reason, uint64_t largest) {
    contents.clear();
    ::_setmode(0, _O_BINARY);
    char buffer[65536];
    for (;;) {
        const int got = ::_read(0, buffer, sizeof buffer);
        if (got < 0) {
            reason = ReasonOfError(errno);
            return false;
        }
        if (got == 0) return true;
        contents.append(buffer, static_cast<size_t>(got));
        if (contents.size() > largest) {
            contents.clear();
            reason = TooLargeReason(largest);
            return false;
        }
    }
}
