/*
 * Builds the watcher's waitable on Linux as an epoll set holding an eventfd and, when a folder is
 * given, an inotify descriptor, so one descriptor turns readable for either. Start makes
 * everything once; Signal adds to the eventfd counter and Clear reads it back to zero.
 * TakeFolderChanges drains queued inotify events so the set stays quiet until a new change.
 */
#include "device/virtual/VirtualNoticeWatch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

struct VirtualNoticeWatch::Parts {
    // The waitable is an epoll set of the eventfd and the inotify descriptor.
    int set = -1;
    int event = -1;
    int folder = -1;
};

VirtualNoticeWatch::VirtualNoticeWatch() : parts_(std::make_unique<Parts>()) {}

VirtualNoticeWatch::~VirtualNoticeWatch() {
    for (const int descriptor : {parts_->set, parts_->event, parts_->folder}) {
        if (descriptor >= 0) ::close(descriptor);
    }
}

HidWaitable VirtualNoticeWatch::Start(const std::string& folder) {
    // A later Start ignores its folder argument and returns the existing set.
    if (parts_->set >= 0) return parts_->set;
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    const int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event readable{};
    readable.events = EPOLLIN;
    if (set < 0 || event < 0 || ::epoll_ctl(set, EPOLL_CTL_ADD, event, &readable) != 0) {
        for (const int descriptor : {set, event}) {
            if (descriptor >= 0) ::close(descriptor);
        }
        return kNoHidWaitable;
    }
    parts_->set = set;
    parts_->event = event;
    if (!folder.empty()) {
        // The file is replaced by renaming, so its folder is watched, not the file.
        int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // When the folder watch fails, folder stays -1, so TakeFolderChanges returns false and
        // only Signal can wake the set.
        if (watch >= 0 && (::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0 ||
                           ::epoll_ctl(set, EPOLL_CTL_ADD, watch, &readable) != 0)) {
            ::close(watch);
            watch = -1;
        }
        parts_->folder = watch;
    }
    return parts_->set;
}

bool VirtualNoticeWatch::Started() const { return parts_->set >= 0; }

void VirtualNoticeWatch::Signal() {
    if (parts_->event >= 0) ::eventfd_write(parts_->event, 1);
}

bool VirtualNoticeWatch::TakeFolderChanges() {
    if (parts_->folder < 0) return false;
    alignas(inotify_event) char events[4096];
    // Reads until the nonblocking descriptor fails with nothing left, emptying the queue so epoll
    // stops reporting it readable.
    while (::read(parts_->folder, events, sizeof events) > 0) {
    }
    return true;
}

void VirtualNoticeWatch::Clear() {
    if (parts_->event < 0) return;
    // One read resets the counter to zero however many Signal calls added to it, since the eventfd
    // is not in semaphore mode.
    eventfd_t pending = 0;
    ::eventfd_read(parts_->event, &pending);
}
