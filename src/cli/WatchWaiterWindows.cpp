/*
 * Waits on a manual-reset event, set by the console control handler, together with the notice
 * handle when there is one; the event is file-level state, hence one waiter at a time.
 */
#include "cli/WatchWaiter.h"

#include <windows.h>

namespace {

// Set by the console's control handler (Ctrl+C, Ctrl+Break, the console
// closing), which runs on a thread of its own.
HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    ::SetEvent(stopEvent);
    // Returning TRUE marks the event as handled, so the default handler does not end the process.
    return TRUE;
}

}  // namespace

WatchWaiter::WatchWaiter() {
    stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent) return;
    if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        ::CloseHandle(stopEvent);
        stopEvent = nullptr;
        return;
    }
    ready_ = true;
}

WatchWaiter::~WatchWaiter() {
    if (!ready_) return;
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    ::CloseHandle(stopEvent);
    stopEvent = nullptr;
}

WatchWaiter::Woken WatchWaiter::Wait(HidWaitable notices) {
    const HANDLE waited[2] = {stopEvent, notices};
    // Without a notice handle only the stop event is waited on, so WAIT_OBJECT_0 + 1 cannot come
    // back.
    const DWORD count = notices != kNoHidWaitable ? 2 : 1;
    // The event is never reset, so after a stop every Wait returns Stop; when both are signalled
    // the lower index, the stop, is reported.
    switch (::WaitForMultipleObjects(count, waited, FALSE, INFINITE)) {
        case WAIT_OBJECT_0:
            return Woken::Stop;
        case WAIT_OBJECT_0 + 1:
            return Woken::Notices;
        default:
            return Woken::Failed;
    }
}
