/*
 * Scans optional white space, an optional sign, in base 16 an optional "0x" or "0X", and then the
 * digits into a Scanned record. Each public reader turns that record into its result: Saturated
 * clamps it to the signed 32-bit range, and ParseUnsigned32 negates it modulo 2^32. The magnitude
 * is held in 64 bits and capped at 2^32 - 1 as soon as it passes that, so later digits cannot
 * overflow it.
 */
#include "config/TextNumbers.h"

#include <limits>

namespace textnumbers {
namespace {

struct Scanned {
    bool negative = false;
    bool overflow = false;  // the magnitude went beyond 2^32 - 1
    uint64_t magnitude = 0;
    size_t digits = 0;
    size_t length = 0;  // characters read, up to the last digit
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
    // A letter beyond the base, such as 'g' in base 16 or 'a' in base 10, gives -1 and ends the
    // scan.
    return value >= 0 && value < base ? value : -1;
}

Scanned Scan(const char* text, int base) {
    Scanned scanned;
    // Null text reads as no digits: magnitude 0 and length 0.
    if (!text) return scanned;
    const char* const start = text;
    while (IsSpace(*text)) ++text;
    if (*text == '+' || *text == '-') scanned.negative = *text++ == '-';
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as the single
    // digit 0 and stops at the x.
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && DigitValue(text[2], 16) >= 0)
        text += 2;
    for (int digit; (digit = DigitValue(*text, base)) >= 0; ++text) {
        ++scanned.digits;
        scanned.magnitude = scanned.magnitude * base + digit;
        // After the cap, the largest next step is 4294967295 * 16 + 15, which still fits in 64
        // bits.
        if (scanned.magnitude > std::numeric_limits<uint32_t>::max()) {
            scanned.overflow = true;
            scanned.magnitude = std::numeric_limits<uint32_t>::max();
        }
    }
    // The length is counted from the very start, so white space, sign and prefix are included;
    // without digits it still counts them, and ReadSigned32 then returns 0 instead.
    scanned.length = static_cast<size_t>(text - start);
    return scanned;
}

int32_t Saturated(const Scanned& scanned) {
    if (scanned.negative) {
        // 2^31 itself passes: "-2147483648" negates to exactly INT32_MIN, while "-2147483649"
        // clamps to it.
        if (scanned.magnitude > uint64_t{1} << 31) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(-static_cast<int64_t>(scanned.magnitude));
    }
    if (scanned.magnitude > uint64_t{std::numeric_limits<int32_t>::max()}) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(scanned.magnitude);
}

}  // namespace

int32_t ParseSigned32(const char* text) { return Saturated(Scan(text, 10)); }

size_t ReadSigned32(const char* text, int32_t& value) {
    const Scanned scanned = Scan(text, 10);
    if (scanned.digits == 0) return 0;
    value = Saturated(scanned);
    return scanned.length;
}

int32_t ParseHex32(const char* text) { return Saturated(Scan(text, 16)); }

uint32_t ParseUnsigned32(const char* text) {
    const Scanned scanned = Scan(text, 10);
    if (scanned.overflow) return std::numeric_limits<uint32_t>::max();
    const auto magnitude = static_cast<uint32_t>(scanned.magnitude);
    // Negation wraps: "-1" gives 0u - 1 = 4294967295.
    return scanned.negative ? 0u - magnitude : magnitude;
}

}  // namespace textnumbers
