// The system code page on POSIX: the charset of the locale.
#include "keyboard/CodePage.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>

namespace {

// Switches this thread's locale for the life of the object.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name)
        : locale_(newlocale(LC_CTYPE_MASK, name, nullptr)), previous_(uselocale(locale_)) {}
    ~ThreadLocale() {
        uselocale(previous_);
        freelocale(locale_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t locale_;
    locale_t previous_;
};

TEST(CodePageTest, ConversionsUseTheLocaleCharsetAndTakeAsciiLocalesForUtf8) {
    for (const char* localeName : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(localeName);
        ThreadLocale locale(localeName);
        EXPECT_EQ(SystemCodePage(), "UTF-8");
        const std::string bytes = WideToCodePage(L"Gr\u00FC\u00DFe", 37);
        EXPECT_EQ(bytes, "Gr\xC3\xBC\xC3\x9F" "e");
        EXPECT_EQ(CodePageToWide(bytes.data(), bytes.size(), 200), L"Gr\u00FC\u00DFe");
    }
}

}  // namespace
