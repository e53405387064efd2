// CrossProcessLock: an exclusive lock that every process of the same user
// shares by naming the same key, held for a scope.
//
//   CrossProcessLock lock(platform.UpdateLockKey(path), std::chrono::seconds(5));
//   if (!lock.Held()) return;  // another program kept it: change nothing
//
// keylume and keylumectl both rewrite the keyboard's whole tables (key codes,
// key colours) from a copy they read first; holding the keyboard's lock from
// that read to the write keeps one program from writing over what another
// wrote in between. Every key is one byte of a single lock file, at a place
// given by a hash of the key, so however many keys are used there is one file
// (a state file path is a key: a lock file each would pile up for ever). The
// file is in a folder only this user can enter: $XDG_RUNTIME_DIR/keylume, or
// /tmp/keylume-UID, or, when another user has taken that name, folders
// /tmp/keylume-UID-XXXXXX of this user's (a lock holds the byte in each, so
// processes that found different sets of them still exclude each other). The
// byte is locked as open file description lock, given back by the system
// when a process dies (on Windows the file is %TEMP%\keylume\locks, locked
// with LockFileEx). Two locks of the same key exclude each other also within
// one process. Where no lock file can be made, the lock counts as held (one
// line on standard error says why programs are not kept apart): it is not
// held only when another program keeps it longer than the wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
    // Where the key's byte lies in the lock file.
    static uint64_t OffsetOf(const std::string& key);

    // Runtime descriptors of the lock files held; more than one only in the
    // fallback folders under /tmp.
    std::vector<int> descriptors_;
    bool held_ = false;
    std::string failure_;
};
