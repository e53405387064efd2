// WatchHidWaitable: calls onReady on the UI thread whenever the platform's
// notice waitable is ready, for as long as the returned object lives.
//
//   deviceWatch_ = WatchHidWaitable(RegisterHidNotification(GetHwnd()), [this] { TakeDeviceNotices(); });
//
// HidWaitableNotifierPosix.cpp watches the descriptor with a QSocketNotifier,
// HidWaitableNotifierWindows.cpp the event handle with a QWinEventNotifier.
#pragma once

#include "device/HidPlatform.h"

#include <QObject>

#include <functional>
#include <memory>

std::unique_ptr<QObject> WatchHidWaitable(HidWaitable waitable, std::function<void()> onReady);
