// WatchWaiter: what `keylumectl watch` waits on between notices: the
// platform's notice waitable, and a stop request (Ctrl+C or a termination
// request, which end the watch cleanly instead of killing the tool).
//
//   WatchWaiter waiter;                       // takes over the stop requests
//   while (waiter.Wait(notices) == WatchWaiter::Woken::Notices) ... take them ...
//
// WatchWaiterPosix.cpp: SIGINT and SIGTERM wake poll through a pipe;
// WatchWaiterWindows.cpp: the console's control events set an event object.
// One waiter at a time.
#pragma once

#include "device/HidPlatform.h"

class WatchWaiter {
public:
    WatchWaiter();
    ~WatchWaiter();
    WatchWaiter(const WatchWaiter&) = delete;
    WatchWaiter& operator=(const WatchWaiter&) = delete;

    // False when stop requests cannot be heard: the watch cannot run.
    bool Ready() const { return ready_; }

    enum class Woken { Stop, Notices, Failed };
    // Waits until a stop is requested or notices wait (never for
    // kNoHidWaitable, which is only stopped).
    Woken Wait(HidWaitable notices);

private:
    bool ready_ = false;
};
