#include "device/CrossProcessLock.h"

// FNV-1a, kept below 2^63 so the byte it names fits a signed file offset;
// 63 bits keep the few keys in use apart.
uint64_t CrossProcessLock::OffsetOf(const std::string& key) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    return hash >> 1;
}
