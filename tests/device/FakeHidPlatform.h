// A scripted HID platform for transport tests: it lists the paths it is
// given, opens them with fresh handles, records every report set, answers
// gets from a function, and counts any use of a handle after it was closed.
#pragma once

#include "device/HidPlatform.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeHidPlatform : public HidPlatform {
public:
    using Report = std::array<uint8_t, kHidReportSize>;
    // Fills the answer to a get; the last report set is passed for echoing. False fails the call.
    using Answer = std::function<bool(const Report& lastSet, Report& answer)>;

    std::vector<std::wstring> paths;
    // Opens of these accesses fail with this error.
    bool failWriteOpen = false;
    bool failReadOpen = false;
    HidOpenError openError = HidOpenError::PermissionDenied;
    Answer answer = [](const Report& lastSet, Report& reply) {
        reply = lastSet;  // echo the request
        return true;
    };

    std::vector<std::wstring> EnumerateInterfaces() override { return paths; }

    HidHandle Open(const std::wstring&, HidAccess access, HidOpenError* error) override {
        if ((access == HidAccess::Write && failWriteOpen) || (access == HidAccess::Read && failReadOpen)) {
            if (error) *error = openError;
            return kInvalidHidHandle;
        }
        std::lock_guard guard(mutex_);
        open_.insert(nextHandle_);
        return nextHandle_++;
    }

    bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) override {
        if (!Usable(handle) || size != kHidReportSize) return false;
        std::lock_guard guard(mutex_);
        std::copy(report, report + size, lastSet_.begin());
        sets_.push_back(lastSet_);
        return true;
    }

    bool GetFeature(HidHandle handle, uint8_t* report, size_t size) override {
        if (!Usable(handle) || size != kHidReportSize) return false;
        std::lock_guard guard(mutex_);
        ++gets_;
        Report reply{};
        if (!answer(lastSet_, reply)) return false;
        std::copy(reply.begin(), reply.end(), report);
        return true;
    }

    void CancelIo(HidHandle) override {}

    bool Close(HidHandle handle) override {
        std::lock_guard guard(mutex_);
        return open_.erase(handle) == 1;
    }

    HidWaitable StartWatching() override { return kNoHidWaitable; }
    std::vector<HidNotice> TakeNotices() override { return {}; }

    std::vector<Report> Sets() {
        std::lock_guard guard(mutex_);
        return sets_;
    }
    int Gets() {
        std::lock_guard guard(mutex_);
        return gets_;
    }
    size_t OpenHandles() {
        std::lock_guard guard(mutex_);
        return open_.size();
    }
    // Driver calls made with a handle that was not open.
    int UsesOfClosedHandles() const { return closedUses_; }

private:
    bool Usable(HidHandle handle) {
        if (handle == kInvalidHidHandle) return false;  // what a failed open leaves: the call just fails
        std::lock_guard guard(mutex_);
        if (open_.count(handle)) return true;
        ++closedUses_;
        return false;
    }

    std::mutex mutex_;
    std::set<HidHandle> open_;
    HidHandle nextHandle_ = 3;
    Report lastSet_{};
    std::vector<Report> sets_;
    int gets_ = 0;
    std::atomic<int> closedUses_{0};
};
