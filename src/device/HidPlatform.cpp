/*
 * Holds the platform pointer that CurrentHidPlatform reads and SetHidPlatform replaces. It starts
 * at a built-in platform that lists nothing, fails every open with NotFound and fails every
 * transfer. The pointer is atomic, so one thread may read it while another installs a platform;
 * the platform itself is not owned here.
 */
#include "device/HidPlatform.h"

#include <atomic>

namespace {

// What answers before a platform is installed: a system without HID interfaces.
class NoHidPlatform final : public HidPlatform {
public:
    std::vector<std::wstring> EnumerateInterfaces() override { return {}; }
    HidHandle Open(const std::wstring&, HidAccess, HidOpenError* error) override {
        if (error) *error = HidOpenError::NotFound;
        return kInvalidHidHandle;
    }
    bool SetFeature(HidHandle, const uint8_t*, size_t) override { return false; }
    bool GetFeature(HidHandle, uint8_t*, size_t) override { return false; }
    void CancelIo(HidHandle) override {}
    bool Close(HidHandle) override { return false; }
    HidWaitable StartWatching() override { return kNoHidWaitable; }
    std::vector<HidNotice> TakeNotices() override { return {}; }
};

NoHidPlatform noPlatform;
std::atomic<HidPlatform*> installed{&noPlatform};

}  // namespace

HidPlatform& CurrentHidPlatform() { return *installed.load(); }

// Null is mapped back to the empty platform, so CurrentHidPlatform can always dereference the
// pointer.
void SetHidPlatform(HidPlatform* platform) { installed.store(platform ? platform : &noPlatform); }
