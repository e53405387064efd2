// Conversion of names between wide strings and the bytes of the keyboard's
// fixed-size fields, in UTF-8 and in single-byte code pages.
#include "keyboard/CodePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each case converts with an explicit charset, so the results do not depend on the machine's
// locale or code page. maxBytes limits the encoded bytes, not the characters, and a character that
// would cross the limit is dropped whole. For example, at 3 bytes "Gr" fits but the following
// two-byte character would need bytes 3 and 4, so the result stops at "Gr". At 4 bytes that
// character fits.
TEST(CodePageTest, WideToCodePageFitsWholeCharactersIntoTheLimit) {
    struct Case {
        const char* name;
        const char* charset;
        std::wstring text;
        // The byte limit the result must fit into; 0 allows nothing.
        size_t maxBytes;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii", "UTF-8", L"Macro 1", 37, "Macro 1"},
        {"ascii cut", "UTF-8", L"Macro 1", 5, "Macro"},
        {"nothing fits", "UTF-8", L"Macro", 0, ""},
        {"two-byte character not split", "UTF-8", L"Gr\u00FC\u00DFe", 3, "Gr"},
        {"two-byte character fits", "UTF-8", L"Gr\u00FC\u00DFe", 4, "Gr\xC3\xBC"},
        {"three-byte characters", "UTF-8", L"\u65E5\u672C\u8A9E", 8, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"four-byte character not split", "UTF-8", L"a\U0001F600", 4, "a"},
        {"lone surrogate", "UTF-8", std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", 10, "?x"},
        {"text ends at its first NUL", "UTF-8", std::wstring(L"ab\0cd", 5), 10, "ab"},
        {"single-byte code page", "CP1252", L"\u20ACuro \u00E9t\u00E9", 20, "\x80uro \xE9t\xE9"},
        {"unrepresentable", "CP1252", L"a\u65E5b", 10, "a?b"},
        {"replacement counts against the limit", "ISO-8859-1", L"\u20AC\u20AC\u20AC", 2, "??"},
        {"unknown charset", "NO-SUCH-CHARSET", L"Macro", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed conversion, such as an unknown charset, is expected to give an empty string
        // rather than an error.
        EXPECT_EQ(WideToCodePage(c.text, c.maxBytes, c.charset), c.expected);
    }
}

// The reader gets a pointer and a size with no terminator, and it stops at the first NUL or at the
// field's end, whichever comes first. maxChars limits the wide characters produced, and each
// replacement character counts against it. So "A" followed by three invalid bytes gives "A" plus
// one replacement at a limit of 2.
TEST(CodePageTest, CodePageToWideReadsOnlyTheFieldAndReplacesInvalidBytes) {
    struct Case {
        const char* name;
        const char* charset;
        std::string field;  // exactly the bytes the reader may see
        // Cap on the wide characters returned, counted after invalid bytes have been replaced.
        size_t maxChars;
        std::wstring expected;
    };
    const Case cases[] = {
        {"stops at NUL", "UTF-8", std::string("Macro\0junk", 10), 200, L"Macro"},
        {"full field without NUL", "UTF-8", "ABCDEFGH", 200, L"ABCDEFGH"},
        {"empty field", "UTF-8", "", 200, L""},
        {"NUL first", "UTF-8", std::string("\0AB", 3), 200, L""},
        {"multibyte", "UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", 200, L"Gr\u00FC\u00DFe"},
        {"field ends inside a character", "UTF-8", "\xE6\x97\xA5\xE6\x9C", 200, L"\u65E5\uFFFD"},
        {"invalid byte", "UTF-8", "A\xFF" "B", 200, L"A\uFFFDB"},
        {"stray continuation bytes", "UTF-8", "\x80\x80Z", 200, L"\uFFFD\uFFFDZ"},
        {"encoded surrogate", "UTF-8", "\xED\xA0\x80", 200, L"\uFFFD\uFFFD\uFFFD"},
        {"maxChars", "UTF-8", "Keyboard", 3, L"Key"},
        {"maxChars counts replacements", "UTF-8", "A\xFF\xFF\xFF", 2, L"A\uFFFD"},
        {"maxChars zero", "UTF-8", "Keyboard", 0, L""},
        {"single-byte code page", "CP1252", "\x80uro \xE9t\xE9", 200, L"\u20ACuro \u00E9t\u00E9"},
        {"byte undefined in the code page", "CP1252", "a\x81" "b", 200, L"a\uFFFDb"},
        {"Latin-1", "ISO-8859-1", "caf\xE9", 200, L"caf\u00E9"},
        {"unknown charset", "NO-SUCH-CHARSET", "Macro", 200, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A heap copy of exactly the field's size lets the address checker catch
        // any read past it.
        const auto field = std::make_unique<char[]>(c.field.size());
        // The copy carries no terminator, so the reader must rely on the size alone.
        c.field.copy(field.get(), c.field.size());
        EXPECT_EQ(CodePageToWide(field.get(), c.field.size(), c.maxChars, c.charset), c.expected);
    }
    // A null field of size zero must not be dereferenced and yields an empty string.
    EXPECT_EQ(CodePageToWide(nullptr, 0, 200, "UTF-8"), L"");
}

}  // namespace
