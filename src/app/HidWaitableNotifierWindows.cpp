/*
 * Watches the waitable as an event handle; onReady runs on each activation until the returned
 * notifier, the connection's context, is destroyed.
 */
#include "app/HidWaitableNotifier.h"

#include <QWinEventNotifier>

std::unique_ptr<QObject> WatchHidWaitable(HidWaitable waitable, std::function<void()> onReady) {
    auto notifier = std::make_unique<QWinEventNotifier>(waitable);
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), std::move(onReady));
    return notifier;
}
