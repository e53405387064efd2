// Feeds arbitrary bytes to the config.xml reader: it must neither crash nor hang.
#include "config/AppConfig.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppConfig config;
    LoadConfigText(config, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
