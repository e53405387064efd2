// A full synchronisation of the default virtual keyboard, from constructing
// the keyboard logic to the last publication: host time with no latency, and
// with 1 ms added to every driver call, where the figure of interest is the
// ratio to the floor of 1 ms x the number of driver calls. Then the largest
// keyboards a one-byte index can address (profiles x modes = 256), whose read
// must grow with the number of objects, not with its square.
#include "device/virtual/VirtualHidPlatform.h"
#include "keyboard/KeyboardLogic.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// The factory keyboard with profiles x modes registers.
VirtualKeyboardState KeyboardOf(size_t profiles, size_t modes) {
    VirtualKeyboardState keyboard = FactoryKeyboardState();
    keyboard.modeAttributes.resize(modes, keyboard.modeAttributes.back());
    keyboard.selectedModes.assign(profiles, 0);
    keyboard.modeRegisters.resize(profiles * modes);
    keyboard.activeProfile = 0;
    return keyboard;
}

// Arguments: latency in ms, profiles, modes.
void BM_FullSynchronisation(benchmark::State& state) {
    const auto latency = std::chrono::milliseconds(state.range(0));
    VirtualHidOptions options;
    options.latency = latency;
    options.recordTransfers = true;
    options.factoryState = KeyboardOf(static_cast<size_t>(state.range(1)), static_cast<size_t>(state.range(2)));
    VirtualHidPlatform platform(options);
    SetHidPlatform(&platform);
    HidDevice device;
    size_t calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        platform.ClearRecord();
        const auto start = std::chrono::steady_clock::now();
        {
            KeyboardLogic logic(&device);
            WaitUntilChangesDelivered();
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(elapsed);
            seconds += elapsed;
        }  // destroying the logic (stopping its idle workers) is not part of the figure
        calls = platform.Record().size();
    }
    state.counters["driver_calls"] = static_cast<double>(calls);
    if (latency.count() > 0) {
        const double floor = static_cast<double>(calls) * std::chrono::duration<double>(latency).count();
        state.counters["ratio_to_floor"] = seconds / static_cast<double>(state.iterations()) / floor;
    }
    SetHidPlatform(nullptr);
}

BENCHMARK(BM_FullSynchronisation)->Args({0, 3, 12})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FullSynchronisation)->Args({1, 3, 12})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FullSynchronisation)->Args({0, 1, 256})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FullSynchronisation)->Args({0, 16, 16})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FullSynchronisation)->Args({0, 256, 1})->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // The logic's diagnostic lines (enumeration, open) would drown the table.
    std::FILE* diagnostics = std::freopen("/dev/null", "w", stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    (void)diagnostics;
    return 0;
}
