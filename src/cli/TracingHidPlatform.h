// TracingHidPlatform: a HidPlatform that forwards every call to another one
// and writes one line per feature transfer (--trace):
//
//   set CC INDEX OFFSET LENGTH          a read request (bit 7 of the command set)
//   set CC INDEX OFFSET LENGTH HEX      a write, HEX its LENGTH data bytes
//   get CC INDEX OFFSET                 an answer, its echo as received
//   get fail                            the driver call failed
//
// CC and HEX in lower-case hex, the numbers in decimal.
//
//   TracingHidPlatform tracing(linux, stderr);
//   SetHidPlatform(&tracing);
#pragma once

#include "device/HidPlatform.h"

#include <cstdio>

class TracingHidPlatform : public HidPlatform {
public:
    TracingHidPlatform(HidPlatform& inner, FILE* sink) : inner_(inner), sink_(sink) {}

    std::vector<std::wstring> EnumerateInterfaces() override { return inner_.EnumerateInterfaces(); }
    HidHandle Open(const std::wstring& path, HidAccess access, HidOpenError* error) override {
        return inner_.Open(path, access, error);
    }
    bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) override;
    bool GetFeature(HidHandle handle, uint8_t* report, size_t size) override;
    void CancelIo(HidHandle handle) override { inner_.CancelIo(handle); }
    bool Close(HidHandle handle) override { return inner_.Close(handle); }
    HidWaitable StartWatching() override { return inner_.StartWatching(); }
    std::vector<HidNotice> TakeNotices() override { return inner_.TakeNotices(); }
    std::string UpdateLockKey(const std::wstring& path) override { return inner_.UpdateLockKey(path); }

private:
    void Write(const std::string& line);

    HidPlatform& inner_;
    FILE* sink_;
};
