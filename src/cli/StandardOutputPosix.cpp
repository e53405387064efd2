/*
 * The POSIX side sends descriptor 1 to /dev/null, hands back a stream on a close-on-exec
 * duplicate, and reads standard input through ReadToEnd.
 */
#include "cli/StandardOutput.h"

#include "config/SavingFiles.h"

#include <fcntl.h>
#include <unistd.h>


FILE* TakeStandardOutput() {
    const int own = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (own < 0 || null < 0) return stdout;
    // Flushing first lets text already buffered for stdout reach the real output before descriptor
    // 1 is replaced.
    std::fflush(stdout);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    ::fcntl(own, F_SETFD, FD_CLOEXEC);
    FILE* out = ::fdopen(own, "w");
    return out ? out : stdout;
}

bool ReadStandardInput(std::string& contents, std::string& reason, uint64_t largest) {
    reason = ReadToEnd(STDIN_FILENO, contents, 0, largest);
    return reason.empty();
}
