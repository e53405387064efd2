// Feeds arbitrary bytes to the macro.xml reader: it must neither crash nor hang.
#include "macro/MacroLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A folder without macro.xml: the library starts empty and is only read into.
    static MacroLibrary library((std::filesystem::temp_directory_path() / "keylume-fuzz-no-such-folder").string());
    library.recordParam.Current() = MacroRecordParam{};
    library.groupList.Current().clear();
    library.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
