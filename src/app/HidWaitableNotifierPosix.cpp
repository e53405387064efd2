/*
 * Watches the waitable as a descriptor for reading; the returned notifier is also the connection's
 * context, so destroying it stops onReady.
 */
#include "app/HidWaitableNotifier.h"

#include <QSocketNotifier>

std::unique_ptr<QObject> WatchHidWaitable(HidWaitable waitable, std::function<void()> onReady) {
    auto notifier = std::make_unique<QSocketNotifier>(waitable, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), std::move(onReady));
    return notifier;
}
