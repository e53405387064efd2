/*
 * The Windows side works as the POSIX one does, with NUL as the null device and with binary modes.
 */
#include "cli/StandardOutput.h"

#include "config/SavingFiles.h"

#include <fcntl.h>
#include <io.h>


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
    ::_setmode(0, _O_BINARY);
    reason = ReadToEnd(0, contents, 0, largest);
    return reason.empty();
}
