#include "cli/StandardOutput.h"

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
