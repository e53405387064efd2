// Importing groups whose names are all taken: a library holding "Copy" gains
// N groups named "Copy", which become "Copy (2)" ... "Copy (N+1)". The
// macro editor's import and `keylumectl macros --import` both rename this way.
#include "macro/MacroGroupFile.h"

#include <benchmark/benchmark.h>

#include <list>

namespace {

MacroRecordGroup CopyGroup() {
    MacroRecordGroup group;
    group.info.Current() = MacroRecordGpInfo{-1, 1, L"Copy"};
    group.items.Current().push_back(MacroRecordGpItem{0x1E, 1, 10, L"A"});
    return group;
}

void BM_ImportClashingGroups(benchmark::State& state) {
    const std::list<MacroRecordGroup> imported(static_cast<size_t>(state.range(0)), CopyGroup());
    for (auto _ : state) {
        state.PauseTiming();
        std::list<MacroRecordGroup> library{CopyGroup()};
        state.ResumeTiming();
        AppendImportedGroups(library, imported);
        benchmark::DoNotOptimize(library.back());
    }
}

}  // namespace

BENCHMARK(BM_ImportClashingGroups)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
