// The Windows side of the code page conversions: the ANSI code page (CP_ACP)
// or a named one, through WideCharToMultiByte and MultiByteToWideChar.
#include "keyboard/CodePage.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr wchar_t kReplacement = L'\uFFFD';

// The code page named by charset: "UTF-8", "ISO-8859-1", "CP" and a number,
// or the ANSI code page for none; nothing for a name that is none of these.
std::optional<UINT> CodePageOf(const char* charset) {
    if (!charset) return CP_ACP;
    const std::string name(charset);
    if (name == "UTF-8" || name == "utf-8" || name == "UTF8") return CP_UTF8;
    if (name == "ISO-8859-1" || name == "iso-8859-1" || name == "LATIN1") return 28591;
    if (name.size() > 2 && (name.compare(0, 2, "CP") == 0 || name.compare(0, 2, "cp") == 0) &&
        std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }) && name.size() <= 7) {
        const UINT number = static_cast<UINT>(std::stoul(name.substr(2)));
        CPINFO info;
        if (::GetCPInfo(number, &info)) return number;
    }
    return std::nullopt;
}

bool IsContinuation(unsigned char value) { return value >= 0x80 && value <= 0xBF; }

// How many bytes the character starting at lead takes in codePage; 1 for a
// byte that starts no character.
size_t CharacterLength(UINT codePage, unsigned char lead) {
    if (codePage != CP_UTF8) return ::IsDBCSLeadByteEx(codePage, lead) ? 2 : 1;
    if (lead >= 0xF8) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string SystemCodePage() { return "CP" + std::to_string(::GetACP()); }

std::string WideToCodePage(const std::wstring& text, size_t maxBytes, const char* charset) {
    const std::optional<UINT> codePage = CodePageOf(charset);
    if (!codePage) return {};
    std::string result;
    // One character (one or two UTF-16 units) at a time, so that the text can
    // end before a character that no longer fits and an unrepresentable one
    // can be replaced.
    for (size_t at = 0; at < text.size() && text[at] != L'\0';) {
        int units = 1;
        if (text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF)
            units = 2;
        char encoded[8];
        BOOL usedDefault = FALSE;
        // UTF-8 takes no default character; a lone surrogate is invalid there.
        const bool utf8 = *codePage == CP_UTF8;
        const int written =
            ::WideCharToMultiByte(*codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, &text[at], units,
                                  encoded, sizeof encoded, nullptr, utf8 ? nullptr : &usedDefault);
        const std::string_view piece =
            written > 0 && !usedDefault ? std::string_view(encoded, static_cast<size_t>(written)) : std::string_view("?");
        if (piece.size() > maxBytes - result.size()) break;
        result += piece;
        at += static_cast<size_t>(units);
    }
    return result;
}

std::wstring CodePageToWide(const char* bytes, size_t length, size_t maxChars, const char* charset) {
    if (!bytes || length == 0 || maxChars == 0) return {};
    const std::optional<UINT> codePage = CodePageOf(charset);
    if (!codePage) return {};
    const void* nul = std::memchr(bytes, '\0', length);
    const size_t used = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : length;
    std::wstring result;
    // One character at a time: a byte that starts no valid character becomes
    // U+FFFD and the next byte is tried; an incomplete character at the
    // field's end becomes one U+FFFD.
    for (size_t at = 0; at < used && result.size() < maxChars;) {
        size_t size = CharacterLength(*codePage, static_cast<unsigned char>(bytes[at]));
        if (size > used - at) {
            const bool cutShort = std::all_of(bytes + at + 1, bytes + used,
                                              [](char next) { return IsContinuation(static_cast<unsigned char>(next)); });
            if (cutShort && *codePage == CP_UTF8) {
                result += kReplacement;
                break;
            }
            size = 1;
        }
        wchar_t decoded[2];
        const int got = ::MultiByteToWideChar(*codePage, MB_ERR_INVALID_CHARS, bytes + at, static_cast<int>(size),
                                              decoded, 2);
        // Code pages give the bytes they leave undefined as C1 control
        // characters, which are no text.
        const bool undefined = *codePage != CP_UTF8 && got == 1 && decoded[0] >= 0x80 && decoded[0] <= 0x9F;
        if (got <= 0 || undefined) {
            result += kReplacement;
            ++at;
            continue;
        }
        // A character outside the first plane takes two units; it is kept whole or not at all.
        if (result.size() + static_cast<size_t>(got) > maxChars) break;
        result.append(decoded, static_cast<size_t>(got));
        at += size;
    }
    return result;
}
