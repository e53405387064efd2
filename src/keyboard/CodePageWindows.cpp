// The Windows side of the code page conversions: the ANSI code page (CP_ACP)
// or a named one, through WideCharToMultiByte and MultiByteToWideChar.
#include "keyboard/CodePage.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The code page named by charset: "UTF-8", "CP" and a number, or the ANSI
// code page for none; nothing for a name that is neither.
std::optional<UINT> CodePageOf(const char* charset) {
    if (!charset) return CP_ACP;
    const std::string name(charset);
    if (name == "UTF-8" || name == "utf-8" || name == "UTF8") return CP_UTF8;
    if (name.size() > 2 && (name.compare(0, 2, "CP") == 0 || name.compare(0, 2, "cp") == 0) &&
        std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }) && name.size() <= 7) {
        const UINT number = static_cast<UINT>(std::stoul(name.substr(2)));
        CPINFO info;
        if (::GetCPInfo(number, &info)) return number;
    }
    return std::nullopt;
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
    if (used == 0) return {};
    // Without MB_ERR_INVALID_CHARS every byte that starts no valid character,
    // and an incomplete character at the field's end, becomes U+FFFD.
    const int size = static_cast<int>(used);
    const int needed = ::MultiByteToWideChar(*codePage, 0, bytes, size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring result(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(*codePage, 0, bytes, size, result.data(), needed);
    size_t keep = std::min(maxChars, result.size());
    // Never ends inside a surrogate pair.
    if (keep < result.size() && keep > 0 && result[keep - 1] >= 0xD800 && result[keep - 1] <= 0xDBFF) --keep;
    result.resize(keep);
    return result;
}
