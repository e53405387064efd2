// The POSIX side of the code page conversions, on iconv.
#include "keyboard/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// wchar_t as glibc's iconv names it: UCS-4 in the machine's byte order.
constexpr char kWideCharset[] = "WCHAR_T";

// One iconv descriptor. A descriptor carries conversion state, so every call
// opens its own instead of sharing one between threads.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : descriptor_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (IsOpen()) iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

    // Converts what it can and advances both sides; false with errno set as
    // iconv sets it when it stopped early.
    bool Convert(const char*& in, size_t& inLeft, char*& out, size_t& outLeft) {
        char* input = const_cast<char*>(in);  // iconv never writes its input
        const size_t result = iconv(descriptor_, &input, &inLeft, &out, &outLeft);
        in = input;
        return result != static_cast<size_t>(-1);
    }

private:
    iconv_t descriptor_;
};

std::string CharsetOrSystem(const char* charset) { return charset ? std::string(charset) : SystemCodePage(); }

}  // namespace

std::string SystemCodePage() {
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
        return "UTF-8";
    return codeset;
}

std::string WideToCodePage(const std::wstring& text, size_t maxBytes, const char* charset) {
    Converter converter(CharsetOrSystem(charset), kWideCharset);
    if (!converter.IsOpen()) return {};
    std::string result;
    // One character at a time, so that the text can end before a character
    // that no longer fits and an unrepresentable one can be replaced.
    for (const wchar_t character : text) {
        if (character == L'\0') break;
        char encoded[MB_LEN_MAX];
        const char* in = reinterpret_cast<const char*>(&character);
        size_t inLeft = sizeof character;
        char* out = encoded;
        size_t outLeft = sizeof encoded;
        const std::string_view piece = converter.Convert(in, inLeft, out, outLeft)
                                           ? std::string_view(encoded, static_cast<size_t>(out - encoded))
                                           : std::string_view("?");
        if (piece.size() > maxBytes - result.size()) break;
        result += piece;
    }
    return result;
}

std::wstring CodePageToWide(const char* bytes, size_t length, size_t maxChars, const char* charset) {
    if (!bytes || length == 0 || maxChars == 0) return {};
    const void* nul = std::memchr(bytes, '\0', length);
    size_t inLeft = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : length;
    Converter converter(kWideCharset, CharsetOrSystem(charset));
    if (!converter.IsOpen()) return {};

    // The charsets of locales take at least one byte per character, so the
    // field's length bounds the output as well.
    std::wstring result(std::min(maxChars, inLeft), L'\0');
    const char* in = bytes;
    char* out = reinterpret_cast<char*>(result.data());
    size_t outLeft = result.size() * sizeof(wchar_t);
    while (inLeft > 0 && outLeft > 0) {
        if (converter.Convert(in, inLeft, out, outLeft) || errno == E2BIG) break;
        // EILSEQ: the byte at `in` starts no valid character; skip it.
        // EINVAL: the field ends inside a character.
        const bool endsInsideCharacter = errno == EINVAL;
        constexpr wchar_t kReplacement = L'\uFFFD';
        std::memcpy(out, &kReplacement, sizeof kReplacement);
        out += sizeof kReplacement;
        outLeft -= sizeof kReplacement;
        if (endsInsideCharacter) break;
        ++in;
        --inLeft;
    }
    result.resize(result.size() - outLeft / sizeof(wchar_t));
    return result;
}
