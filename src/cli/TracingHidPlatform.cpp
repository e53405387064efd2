/*
 * Formats the trace lines from the fixed byte layout of a feature report: a four-byte
 * little-endian offset at 1, a two-byte length at 5, the command at 7, the index at 8 and data
 * from 9; every call is still forwarded to the inner platform.
 */
#include "cli/TracingHidPlatform.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr size_t kOffsetAt = 1;
constexpr size_t kLengthAt = 5;
constexpr size_t kCommandAt = 7;
constexpr size_t kIndexAt = 8;
constexpr size_t kDataAt = 9;
constexpr uint8_t kReadBit = 0x80;

std::string Hex(uint8_t byte) {
    static const char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

// "CC INDEX OFFSET" of a report's frame.
std::string Address(const uint8_t* report) {
    // Little-endian: bytes 0x10, 0, 0, 0 give offset 16.
    const uint32_t offset = static_cast<uint32_t>(report[kOffsetAt] | report[kOffsetAt + 1] << 8 |
                                                  report[kOffsetAt + 2] << 16 | report[kOffsetAt + 3] << 24);
    return Hex(report[kCommandAt]) + ' ' + std::to_string(report[kIndexAt]) + ' ' + std::to_string(offset);
}

}  // namespace

bool TracingHidPlatform::SetFeature(HidHandle handle, const uint8_t* report, size_t size) {
    // Only a report long enough to reach its data is traced; it is forwarded in any case.
    if (report && size > kDataAt) {
        const uint16_t length = static_cast<uint16_t>(report[kLengthAt] | report[kLengthAt + 1] << 8);
        std::string line = "set " + Address(report) + ' ' + std::to_string(length);
        if (!(report[kCommandAt] & kReadBit)) {
            line += ' ';
            // Shows no more bytes than the report holds: length 300 in a 65-byte report shows 65 -
            // 9 = 56 bytes.
            const size_t shown = std::min<size_t>(length, size - kDataAt);
            for (size_t i = 0; i < shown; ++i) line += Hex(report[kDataAt + i]);
        }
        Write(line);
    }
    return inner_.SetFeature(handle, report, size);
}

bool TracingHidPlatform::GetFeature(HidHandle handle, uint8_t* report, size_t size) {
    // The inner call fills report first, so the line shows the address echoed in the answer, not
    // the request's.
    const bool answered = inner_.GetFeature(handle, report, size);
    Write(answered && report && size > kDataAt ? "get " + Address(report) : "get fail");
    return answered;
}

void TracingHidPlatform::Write(const std::string& line) {
    std::fprintf(sink_, "%s\n", line.c_str());
    std::fflush(sink_);
}
