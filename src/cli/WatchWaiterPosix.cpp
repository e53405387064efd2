/*
 * Turns SIGINT and SIGTERM into a byte written to a non-blocking pipe, so poll can wait on that
 * pipe and the notice descriptor together; the pipe is file-level state, hence one waiter at a
 * time.
 */
#include "cli/WatchWaiter.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The pipe that wakes the waiter when a stop signal arrives.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 0;
    // With the pipe non-blocking, a full pipe drops the byte instead of blocking inside the
    // handler; the bytes already there still wake the waiter.
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

void HandleStopSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

WatchWaiter::WatchWaiter() {
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    HandleStopSignals(OnStopSignal);
    ready_ = true;
}

WatchWaiter::~WatchWaiter() {
    if (!ready_) return;
    HandleStopSignals(SIG_DFL);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
}

WatchWaiter::Woken WatchWaiter::Wait(HidWaitable notices) {
    for (;;) {
        // poll passes over a negative descriptor.
        pollfd watched[2] = {{stopPipe[0], POLLIN, 0}, {notices, POLLIN, 0}};
        // A signal that interrupts poll restarts it; the handler's byte is then seen on the next
        // pass.
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Woken::Failed;
        }
        // The stop is checked first, so it wins when both are ready; the pipe is never drained, so
        // every later Wait also returns Stop.
        if (watched[0].revents) return Woken::Stop;
        if (watched[1].revents) return Woken::Notices;
    }
}
