// VirtualNoticeWatch: the one waitable of the virtual keyboard's watch, ready
// when notices wait (Signal) or when the state file's folder changed, since
// another program edits the file to plug or unplug the keyboard.
//
//   HidWaitable waitable = watch.Start(folder);   // folder empty: notices only
//   watch.Signal();                               // a notice was queued
//   if (watch.TakeFolderChanges()) ... read the state file again ...
//   watch.Clear();                                // after the notices were taken
//
// VirtualNoticeWatchPosix.cpp builds it from an epoll set of an eventfd and
// an inotify watch; VirtualNoticeWatchWindows.cpp from an event object that
// an overlapped ReadDirectoryChangesW also signals. Not thread-safe:
// VirtualHidPlatform serialises every call.
#pragma once

#include "device/HidPlatform.h"

#include <memory>
#include <string>

class VirtualNoticeWatch {
public:
    VirtualNoticeWatch();
    ~VirtualNoticeWatch();
    VirtualNoticeWatch(const VirtualNoticeWatch&) = delete;
    VirtualNoticeWatch& operator=(const VirtualNoticeWatch&) = delete;

    // Starts once; later calls return the same waitable. Without the folder's
    // watch (it cannot be made) a changed file still shows at the next open
    // or transfer. kNoHidWaitable when nothing can be watched.
    HidWaitable Start(const std::string& folder);
    bool Started() const;

    void Signal();
    // True when the folder is watched: the file may have changed, and the
    // changes seen so far are consumed, so a later change makes the
    // waitable ready again.
    bool TakeFolderChanges();
    // Makes the waitable not ready until the next Signal or folder change.
    void Clear();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
