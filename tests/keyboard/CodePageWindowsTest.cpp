// The system code page on Windows: the ANSI code page.
#include "keyboard/CodePage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Without a charset argument, both conversions use the system code page, which must equal "CP"
// followed by the ANSI code page number, e.g. "CP1252" when GetACP returns 1252.
TEST(CodePageTest, ConversionsUseTheAnsiCodePage) {
    const std::string system = SystemCodePage();
    EXPECT_EQ(system, "CP" + std::to_string(::GetACP()));
    for (const std::wstring& text : {std::wstring(L"Macro 1"), std::wstring(L"Gr\u00FC\u00DFe \u65E5")}) {
        const std::string bytes = WideToCodePage(text, 37);
        EXPECT_EQ(bytes, WideToCodePage(text, 37, system.c_str()));
        EXPECT_EQ(CodePageToWide(bytes.data(), bytes.size(), 200), CodePageToWide(bytes.data(), bytes.size(), 200, system.c_str()));
    }
    // Plain ASCII bytes read with the default charset come back as the same characters.
    EXPECT_EQ(CodePageToWide("Macro 1", 7, 200), L"Macro 1");
}

}  // namespace
