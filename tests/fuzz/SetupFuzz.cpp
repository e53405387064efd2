// Feeds arbitrary bytes to the keyboard setup file reader: it must neither
// crash nor hang, and a setup it accepts must survive being written and read
// again unchanged. Before the first input, a whole setup one byte over the
// size cap must be refused for its size.
#include "config/SavingFiles.h"
#include "keyboard/KeyboardSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool RefusesWhatIsOverTheCap() {
    const std::string whole = SetupToXml(KeyboardSetup{}, nullptr);
    const std::string over = whole + std::string(kLargestSharedFile + 1 - whole.size(), ' ');
    std::string reason;
    return !SetupFromXml(over, nullptr, reason) && reason == TooLargeReason(kLargestSharedFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool capHolds = RefusesWhatIsOverTheCap();
    if (!capHolds) std::abort();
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
