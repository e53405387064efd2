#include "cli/StandardOutput.h"

#include "config/SavingFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

FILE* TakeStandardOutput() {
    const int own = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (own < 0 || null < 0) return stdout;
    std::fflush(stdout);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    ::fcntl(own, F_SETFD, FD_CLOEXEC);
    FILE* out = ::fdopen(own, "w");
    return out ? out : stdout;
}

bool ReadStandardInput(std::string& contents, std::string& reason, uint64_t largest) {
    contents.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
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
