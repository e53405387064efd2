// Text conversion between the program's wide strings and the system code page,
// the charset in which the keyboard stores macro names in fixed-size fields.
//
//   std::string bytes = WideToCodePage(group.name, 37);          // a 38-byte field keeps its NUL
//   std::wstring name = CodePageToWide(record.name, 38, 200);    // stops at the NUL, or after 38 bytes
//
// On POSIX the system code page is the charset of the user's locale, as the
// program set it up with setlocale(LC_CTYPE, ""); the library never changes
// the locale. A locale without a charset of its own (plain ASCII, as in the
// "C" locale) is taken as UTF-8, which every desktop uses. On Windows it is
// the ANSI code page ("CP" and its number, as GetACP gives it). Tests name a
// charset instead ("UTF-8", "CP1252": any name iconv knows on POSIX, "UTF-8"
// or "CP" and a code page number on Windows).
//
// Both functions may be called from any thread. A charset that cannot be
// converted gives an empty result. CodePagePosix.cpp converts with iconv,
// CodePageWindows.cpp with WideCharToMultiByte and MultiByteToWideChar.
#pragma once

#include <cstddef>
#include <string>

// The charset the conversions use when none is named.
std::string SystemCodePage();

// At most maxBytes bytes, without a terminating NUL, ending at the text's first
// NUL character if it has one. The text is never cut inside a multibyte
// character, and a character the charset cannot represent becomes '?'.
std::string WideToCodePage(const std::wstring& text, size_t maxBytes, const char* charset = nullptr);

// Reads at most length bytes and stops at the first NUL among them, so a field
// that is full has no NUL. A byte that starts no valid character becomes
// U+FFFD, and so does an incomplete character at the field's end. At most
// maxChars characters.
std::wstring CodePageToWide(const char* bytes, size_t length, size_t maxChars, const char* charset = nullptr);
