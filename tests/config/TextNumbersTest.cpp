// The number forms of the program's files: leading white space and sign,
// digits up to the first other character, 0 without digits, saturation.
#include "config/TextNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The saturation bounds: a value beyond the int32_t range comes back as one of these, so hex
// "80000000" (2147483648) gives kMax and "-80000001" gives kMin.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// One text and the value it must parse to. It is a template so the same row type serves both the
// unsigned and the signed tables.
template <class Number>
struct Case {
    const char* text;
    Number expected;
};

TEST(TextNumbers, Hexadecimal) {
    // Reading stops at the first non-hex character, so "12G4" gives 0x12 = 18. An optional 0x or
    // 0X prefix is skipped, and "0x" or "0xg" alone give 0. A sign applies to the hex digits, so
    // "-10" is -16.
    const Case<int32_t> cases[] = {
        {"1512", 5394},     {"0x1512", 5394},     {"0X1a2c", 6700},     {"1A2C", 6700},   {"GHz", 0},
        {"", 0},            {" \t\n1F", 31},      {"-10", -16},         {"+ff", 255},     {"12G4", 0x12},
        {"0x", 0},          {"0xg", 0},           {"7FFFFFFF", kMax},   {"80000000", kMax},
        {"-80000000", kMin}, {"-80000001", kMin}, {"FFFFFFFFFFFF", kMax},
    };
    // The quoted text is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(textnumbers::ParseHex32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextNumbers, UnsignedDecimal) {
    constexpr uint32_t kAll = std::numeric_limits<uint32_t>::max();
    // Decimal only: "0x10" reads the 0 and stops at the x. A sign must touch its digits, so "- 5"
    // is 0. "-1" is expected as kAll, and anything past 4294967295 saturates to kAll.
    const Case<uint32_t> cases[] = {
        {"205", 205},          {"  +7", 7},  {"123abc", 123},      {"abc", 0},          {"", 0},
        {"0x10", 0},           {"-1", kAll}, {"-0", 0},            {"4294967295", kAll}, {"4294967296", kAll},
        {"99999999999", kAll}, {"- 5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(textnumbers::ParseUnsigned32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextNumbers, SignedDecimal) {
    // Both ends saturate: "2147483648" gives kMax and "-2147483649" gives kMin.
    const Case<int32_t> cases[] = {
        {"17", 17},           {"-1", -1},           {"0x10", 0},          {" \t42x", 42}, {"+5", 5},
        {"- 5", 0},           {"", 0},              {"2147483647", kMax}, {"2147483648", kMax},
        {"-2147483648", kMin}, {"-2147483649", kMin}, {"99999999999", kMax},
    };
    for (const auto& c : cases) EXPECT_EQ(textnumbers::ParseSigned32(c.text), c.expected) << '"' << c.text << '"';
}

// Typed text: how much was read, and no number is told apart from 0.
TEST(TextNumbers, ReadSignedDecimal) {
    // read counts every character consumed, white space and sign included, so " -7,3" reads space,
    // minus and 7, which is 3. A saturated "99999999999" still reads all 11. Without a digit, as
    // in " -" or "+x1", nothing counts and value is left alone.
    const struct {
        const char* text;
        size_t read;
        int32_t value;  // 99: untouched
    } cases[] = {
        {"250", 3, 250}, {" -7,3", 3, -7}, {"0", 1, 0}, {"99999999999", 11, kMax}, {"-2147483649", 11, kMin},
        {"", 0, 99},     {"abc", 0, 99},   {" -", 0, 99}, {"+x1", 0, 99},
    };
    for (const auto& c : cases) {
        // Preset, so a row can tell a written 0 from an untouched value.
        int32_t value = 99;
        EXPECT_EQ(textnumbers::ReadSigned32(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

}  // namespace
