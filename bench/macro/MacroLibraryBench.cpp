// Saving and loading macro.xml: a save of 10 groups of 109 events (what one
// editor change costs, including flushing the file to the disk) and a load of
// 1,000 groups of 109 events (a very large library at start-up).
#include "macro/MacroLibrary.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Creates a fresh temporary folder for one benchmark and removes it, with everything in it, when
// destroyed.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "keylume-bench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty, so the destructor
        // removes nothing.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~BenchFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    std::string Path() const { return path_; }

private:
    std::string path_;
};

// Appends the given number of groups of 109 events each; the first info field cycles 0 to 9 and
// each group has its own name.
void Fill(MacroLibrary& library, int groups) {
    auto& list = library.groupList.Current();
    for (int g = 0; g < groups; ++g) {
        MacroRecordGroup group;
        group.info.Current() = MacroRecordGpInfo{g % 10, 1, L"macro " + std::to_wstring(g)};
        auto& items = group.items.Current();
        // Key codes run from 0x1E to 0x1E+49, and the second field alternates 0 and 1.
        for (int e = 0; e < 109; ++e) items.push_back(MacroRecordGpItem{0x1E + e % 50, e % 2, 15, L"ArrowRight"});
        list.push_back(group);
    }
}

void BM_Save10Groups(benchmark::State& state) {
    BenchFolder folder;
    MacroLibrary library(folder.Path());
    Fill(library, 10);
    // Every iteration saves the same library to the same file name.
    for (auto _ : state)
        if (!library.Save(library.recordParam, library.groupList, library.fileName)) state.SkipWithError("save failed");
}

void BM_Load1000Groups(benchmark::State& state) {
    BenchFolder folder;
    {
        MacroLibrary writer(folder.Path());
        Fill(writer, 1000);
        writer.Save(writer.recordParam, writer.groupList, writer.fileName);
    }
    for (auto _ : state) {
        // Constructing the library loads the file; any group count other than 1000 marks the run
        // failed.
        MacroLibrary library(folder.Path());
        if (library.groupList.Current().size() != 1000) state.SkipWithError("load failed");
    }
}

BENCHMARK(BM_Save10Groups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load1000Groups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
