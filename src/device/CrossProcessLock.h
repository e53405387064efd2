// CrossProcessLock: an exclusive lock that every process of the same user
// shares by naming the same key, held for a scope.
//
//   CrossProcessLock lock(platform.UpdateLockKey(path), std::chrono::seconds(5));
//   if (!lock.Held()) return;  // another program kept it: change nothing
//
// keylume and keylumectl both rewrite the keyboard's whole tables (key codes,
// key colours) from a copy they read first; holding the keyboard's lock from
// that read to the write keeps one program from writing over what another
// wrote in between. The lock is a file in the user's runtime folder
// ($XDG_RUNTIME_DIR/keylume, or a private folder under /tmp), locked with
// flock, so it is given back by the system when a process dies (on Windows a
// file in %TEMP%\keylume, locked with LockFileEx). Two locks of
// the same key exclude each other also within one process. Where no lock file
// can be made, the lock counts as held (one line on standard error says why
// programs are not kept apart): it is not held only when another program
// keeps it longer than the wait.
#pragma once

#include <chrono>
#include <string>

class CrossProcessLock {
public:
    // Waits up to wait for the lock held by another program. An empty key
    // locks nothing and counts as held.
    CrossProcessLock(const std::string& key, std::chrono::milliseconds wait);
    ~CrossProcessLock();
    CrossProcessLock(CrossProcessLock&& other) noexcept;
    CrossProcessLock& operator=(CrossProcessLock&&) = delete;

    bool Held() const { return held_; }
    // Why the lock is not held, in plain words; empty when it is.
    const std::string& Failure() const { return failure_; }

private:
    int descriptor_ = -1;
    bool held_ = false;
    std::string failure_;
};
