// --help, --version and usage errors of both programs, run as a user runs them
// in a terminal without a display: neither may need one.
#include "ProcessOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "KeylumeVersion.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs program with arguments in this environment less what names a display
// or a Qt platform.
Result RunWithoutDisplay(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable = *entry;
        if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY=") &&
            !variable.starts_with("QT_QPA_PLATFORM="))
            environment.emplace_back(variable);
    }
    std::string pattern = (fs::temp_directory_path() / "keylume-command-line-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path folder = pattern;
    Result result = RunWithEnvironment(program, arguments, std::move(environment), folder);
    fs::remove_all(folder);
    return result;
}

struct Case {
    std::string program;
    std::vector<std::string> arguments;
    int exit;
    std::string outStart;  // what standard output starts with; all of it when it ends a line
    std::vector<std::string> outHolds;
    std::string errStart;  // what standard error starts with ("" for nothing at all)
};

TEST(CommandLineTest, HelpVersionAndUsageErrorsNeedNoDisplay) {
    const std::string version = kKeylumeVersion;
    std::vector<Case> cases{
        {KEYLUMECTL, {"--help"}, 0, "Usage: keylumectl [--simulate[=FILE]]", {"--version", "\nCommands:\n", "JSON"}, ""},
        {KEYLUMECTL, {"-h"}, 0, "Usage: keylumectl [--simulate[=FILE]]", {}, ""},
        {KEYLUMECTL, {"--version"}, 0, "keylumectl " + version + "\n", {}, ""},
        {KEYLUMECTL, {"--json", "--version"}, 0, "keylumectl " + version + "\n", {}, ""},
        {KEYLUMECTL, {"--bogus"}, 2, "", {}, "keylumectl: unknown option --bogus\nusage: keylumectl "},
    };
#ifdef KEYLUME_PROGRAM
    const std::vector<Case> keylume{
        {KEYLUME_PROGRAM,
         {"--help"},
         0,
         "Usage: keylume [--simulate[=FILE]] [--simulate-old-firmware] [--screenshot=PNG]",
         {"\n  --simulate-old-firmware ", "\n  --version ", "-platform", "keylumectl paths"},
         ""},
        {KEYLUME_PROGRAM, {"-h"}, 0, "Usage: keylume ", {"--screenshot=PNG"}, ""},
        {KEYLUME_PROGRAM, {"--version"}, 0, "keylume " + version + "\n", {}, ""},
        // Qt's own arguments are left to Qt, which never starts here.
        {KEYLUME_PROGRAM, {"-platform", "offscreen", "-reverse", "--version"}, 0, "keylume " + version + "\n", {}, ""},
        {KEYLUME_PROGRAM, {"--bogus"}, 2, "", {}, "keylume: unknown argument --bogus\nusage: keylume "},
        {KEYLUME_PROGRAM, {"--simulate", "bogus"}, 2, "", {}, "keylume: unknown argument bogus\nusage: keylume "},
    };
    cases.insert(cases.end(), keylume.begin(), keylume.end());
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.program).filename().string() + " " + (c.arguments.empty() ? "" : c.arguments.back()));
        const Result result = RunWithoutDisplay(c.program, c.arguments);
        EXPECT_EQ(result.exit, c.exit) << result.err;
        if (c.outStart.empty() || c.outStart.ends_with('\n')) {
            EXPECT_EQ(result.out, c.outStart);
        } else {
            EXPECT_TRUE(result.out.starts_with(c.outStart)) << result.out;
        }
        for (const std::string& text : c.outHolds) EXPECT_NE(result.out.find(text), std::string::npos) << text;
        if (c.errStart.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_TRUE(result.err.starts_with(c.errStart)) << result.err;
        }
    }
}

}  // namespace
