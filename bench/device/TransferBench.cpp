// Host overhead of one feature report: a 521-byte set plus a get (a one-chunk
// read of the device information) through the transport, against the virtual
// keyboard with no latency.
#include "device/FeatureTransfer.h"
#include "device/virtual/VirtualHidPlatform.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

void BM_SetAndGetRoundTrip(benchmark::State& state) {
    VirtualHidPlatform platform;
    SetHidPlatform(&platform);
    HidDevice device;
    {
        std::lock_guard guard(device.DeviceLock());
        for (const std::wstring& path : platform.EnumerateInterfaces()) {
            int32_t interface = -1;
            if (ParseHidDevicePath(path.c_str(), nullptr, nullptr, nullptr, &interface, nullptr) &&
                interface == kKeyboardConfigInterface)
                device.Open(path.c_str());
        }
    }
    uint8_t information[90];
    for (auto _ : state) {
        if (ReadFeature(device, 1, 0, information, sizeof information) != sizeof information)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(information);
    }
    device.Close();
    SetHidPlatform(nullptr);
}

BENCHMARK(BM_SetAndGetRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
