// Feeds arbitrary bytes to the macro.xml reader and to the group file reader,
// which reads its groups with the same code after checks of its own: neither
// may crash nor hang. Before the first input, a group file one byte over the
// size cap must be refused for its size.
#include "config/SavingFiles.h"
#include "macro/MacroGroupFile.h"
#include "macro/MacroLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>

namespace {

bool RefusesWhatIsOverTheCap() {
    const std::string whole = "<record><group name=\"A\"><item code=\"30\" state=\"1\"/></group></record>";
    const std::string over = whole + std::string(kLargestSharedFile + 1 - whole.size(), ' ');
    std::list<MacroRecordGroup> groups;
    std::string reason;
    return ParseMacroGroupFile(whole, groups, reason) && !ParseMacroGroupFile(over, groups, reason) &&
           reason == TooLargeReason(kLargestSharedFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool capHolds = RefusesWhatIsOverTheCap();
    if (!capHolds) std::abort();
    // A folder without macro.xml: the library starts empty and is only read into.
    static MacroLibrary library((std::filesystem::temp_directory_path() / "keylume-fuzz-no-such-folder").string());
    library.recordParam.Current() = MacroRecordParam{};
    library.groupList.Current().clear();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    library.LoadText(bytes);
    std::list<MacroRecordGroup> groups;
    std::string reason;
    if (ParseMacroGroupFile(bytes, groups, reason)) AppendImportedGroups(library.groupList.Current(), groups);
    return 0;
}
