// Feeds arbitrary bytes to the keyboard setup file reader: it must neither
// crash nor hang, and a setup it accepts must survive being written and read
// again unchanged.
#include "keyboard/KeyboardSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const std::optional<KeyboardSetup> setup = SetupFromXml(text, nullptr, reason);
    if (!setup) {
        if (reason.empty()) std::abort();
        return 0;
    }
    const std::optional<KeyboardSetup> again = SetupFromXml(SetupToXml(*setup, nullptr), nullptr, reason);
    if (!again || !(*again == *setup)) std::abort();
    return 0;
}
