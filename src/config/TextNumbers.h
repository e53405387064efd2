// Reading numbers from attribute text the way the program's files have always
// been read: optional leading white space and sign, then digits, stopping at
// the first other character; no digits gives 0. Values beyond 32 bits
// saturate, as the 32-bit C library conversions do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textnumbers {

// Signed decimal, saturating at the 32-bit limits ("-1" -> -1, "0x10" -> 0).
int32_t ParseSigned32(const char* text);

// The signed decimal at the start of text, read as ParseSigned32 reads it,
// for text typed by the user where no number is not 0: the number of
// characters read, white space and sign included, or 0 with value untouched
// when there are no digits.
size_t ReadSigned32(const char* text, int32_t& value);

// Hexadecimal with an optional "0x" or "0X", saturating at the signed 32-bit
// limits ("1512" -> 0x1512, "0x1A2C" -> 0x1A2C).
int32_t ParseHex32(const char* text);

// Unsigned decimal: a minus sign negates modulo 2^32 ("-1" -> 4294967295), and
// a value beyond 32 bits gives 4294967295.
uint32_t ParseUnsigned32(const char* text);

}  // namespace textnumbers
