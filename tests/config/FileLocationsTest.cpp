// Where keylume's files are: portable and installed runs, the XDG variables
// and their defaults, the home folder's fallbacks, the updater, the udev rule
// and the commands the permission message gives for it.
#include "config/FileLocations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A prefix of its own: <root>/bin is the program folder, <root>/share,
// <root>/libexec and <root>/home around it as a test needs them.
class FileLocationsTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder, so it needs
    // the string's own writable buffer. It returns null on failure.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "keylume-where-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // root/bin stands for the program folder in every test of this fixture.
        fs::create_directories(root_ / "bin");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes one character so the file exists, creating any folders above it first.
    void Touch(const std::string& relative) const {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "x";
    }
    // text with $R replaced by the root.
    std::string At(const std::string& text) const {
        // Replaces each $R with the root, so a table text such as "$R/bin" becomes a real path; an
        // empty text stays empty.
        std::string result = text;
        for (size_t at = result.find("$R"); at != std::string::npos; at = result.find("$R"))
            result.replace(at, 2, root_.string());
        return result;
    }

    fs::path root_;
};

// Each case builds a fresh tree, decides the locations and compares every path. uires/uires.idx or
// config.xml beside a writable program folder makes a portable run, with everything in the program
// folder. A read-only folder is still portable when macro.xml is there too, but saving is blocked.
// Otherwise the run is installed: data is in share/keylume beside bin, unless uires sits in the
// program folder, and user files go under the XDG folders or home.
TEST_F(FileLocationsTest, PortableAndInstalledRuns) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // relative to the root
        bool writable;
        LocationFacts environment;       // program folder and writability filled in
        RunMode mode;
        const char* dataFolder;
        const char* configFile;
        const char* userConfigFile;
        const char* macroFolder;
        const char* stateFile;
        const char* updater;
        const char* udevRule;
        // Empty means saving is allowed.
        const char* saveBlocked = "";
    };
    // No XDG variables are set; home is root/home and the password database's home is root/pw.
    const LocationFacts noXdg{"", false, "$R/home", "", "", "", "$R/pw"};
    // configFile is the user's config.xml when it exists and the default one otherwise. A relative
    // or empty HOME or XDG value is ignored, a trailing slash is dropped ("$R/data/" gives
    // "$R/data/keylume"), and the password database's home stands in for HOME; with neither, there
    // are no user paths. The updater is update beside a portable program or libexec/keylume/update
    // for an installed run, and is empty when absent; the last value of the Windows case gives
    // update.exe.
    const std::vector<Case> cases{
        {"portable: uires beside a writable program folder", {"bin/uires/uires.idx", "bin/update", "libexec/keylume/update"},
         true, noXdg, RunMode::Portable, "$R/bin", "$R/bin/config.xml", "$R/bin/config.xml", "$R/bin",
         "$R/bin/virtual-keyboard.xml", "$R/bin/update", "$R/bin/70-keylume.rules"},
        {"portable: config.xml alone is enough", {"bin/config.xml"}, true, noXdg, RunMode::Portable, "$R/bin",
         "$R/bin/config.xml", "$R/bin/config.xml", "$R/bin", "$R/bin/virtual-keyboard.xml", "",
         "$R/bin/70-keylume.rules"},
        {"installed without XDG variables", {"share/keylume/uires/uires.idx", "libexec/keylume/update"}, false, noXdg,
         RunMode::Installed, "$R/share/keylume", "$R/share/keylume/config.xml", "$R/home/.config/keylume/config.xml",
         "$R/home/.local/share/keylume", "$R/home/.local/state/keylume/virtual-keyboard.xml",
         "$R/libexec/keylume/update", "$R/lib/udev/rules.d/70-keylume.rules"},
        {"installed with XDG variables and the user's config.xml", {"cfg/keylume/config.xml"}, false,
         {"", false, "$R/home", "$R/cfg", "$R/data/", "$R/state", "$R/pw"}, RunMode::Installed, "$R/share/keylume",
         "$R/cfg/keylume/config.xml", "$R/cfg/keylume/config.xml", "$R/data/keylume",
         "$R/state/keylume/virtual-keyboard.xml", "", "$R/lib/udev/rules.d/70-keylume.rules"},
        {"a writable program folder with nothing beside it is installed", {}, true, noXdg, RunMode::Installed,
         "$R/share/keylume", "$R/share/keylume/config.xml", "$R/home/.config/keylume/config.xml",
         "$R/home/.local/share/keylume", "$R/home/.local/state/keylume/virtual-keyboard.xml", "",
         "$R/lib/udev/rules.d/70-keylume.rules"},
        {"an unwritable program folder holding uires", {"bin/uires/uires.idx", "bin/config.xml"}, false, noXdg,
         RunMode::Installed, "$R/bin", "$R/bin/config.xml", "$R/home/.config/keylume/config.xml",
         "$R/home/.local/share/keylume", "$R/home/.local/state/keylume/virtual-keyboard.xml", "",
         "$R/bin/70-keylume.rules"},
        {"a read-only portable folder keeps its own files and saves nothing", {"bin/config.xml", "bin/macro.xml"},
         false, noXdg, RunMode::Portable, "$R/bin", "$R/bin/config.xml", "$R/bin/config.xml", "$R/bin",
         "$R/bin/virtual-keyboard.xml", "", "$R/bin/70-keylume.rules", "the program folder is read-only"},
        {"the same with uires", {"bin/uires/uires.idx", "bin/macro.xml"}, false, noXdg, RunMode::Portable, "$R/bin",
         "$R/bin/config.xml", "$R/bin/config.xml", "$R/bin", "$R/bin/virtual-keyboard.xml", "",
         "$R/bin/70-keylume.rules", "the program folder is read-only"},
        {"a read-only folder with config.xml and no macros: its config.xml is the default one", {"bin/config.xml"},
         false, noXdg, RunMode::Installed, "$R/share/keylume", "$R/bin/config.xml", "$R/home/.config/keylume/config.xml",
         "$R/home/.local/share/keylume", "$R/home/.local/state/keylume/virtual-keyboard.xml", "",
         "$R/lib/udev/rules.d/70-keylume.rules"},
        {"macro.xml alone does not make a folder keylume's", {"bin/macro.xml"}, false, noXdg, RunMode::Installed,
         "$R/share/keylume", "$R/share/keylume/config.xml", "$R/home/.config/keylume/config.xml",
         "$R/home/.local/share/keylume", "$R/home/.local/state/keylume/virtual-keyboard.xml", "",
         "$R/lib/udev/rules.d/70-keylume.rules"},
        {"relative and empty XDG values are ignored", {"home/.config/keylume/config.xml", "cfg/keylume/config.xml"},
         false, {"", false, "$R/home", "cfg", "", "./state", "$R/pw"}, RunMode::Installed, "$R/share/keylume",
         "$R/home/.config/keylume/config.xml", "$R/home/.config/keylume/config.xml", "$R/home/.local/share/keylume",
         "$R/home/.local/state/keylume/virtual-keyboard.xml", "", "$R/lib/udev/rules.d/70-keylume.rules"},
        {"no HOME: the password database's home", {}, false, {"", false, "", "", "", "$R/state", "$R/pw"},
         RunMode::Installed, "$R/share/keylume", "$R/share/keylume/config.xml", "$R/pw/.config/keylume/config.xml",
         "$R/pw/.local/share/keylume", "$R/state/keylume/virtual-keyboard.xml", "",
         "$R/lib/udev/rules.d/70-keylume.rules"},
        {"a relative HOME counts as none", {}, false, {"", false, "home", "", "", "", "$R/pw"}, RunMode::Installed,
         "$R/share/keylume", "$R/share/keylume/config.xml", "$R/pw/.config/keylume/config.xml",
         "$R/pw/.local/share/keylume", "$R/pw/.local/state/keylume/virtual-keyboard.xml", "",
         "$R/lib/udev/rules.d/70-keylume.rules"},
        {"Windows: the updater is update.exe", {"bin/config.xml", "bin/update", "bin/update.exe"}, true,
         {"", false, "$R/home", "", "", "", "", ".exe"}, RunMode::Portable, "$R/bin", "$R/bin/config.xml",
         "$R/bin/config.xml", "$R/bin", "$R/bin/virtual-keyboard.xml", "$R/bin/update.exe", "$R/bin/70-keylume.rules"},
        {"no home folder at all: nowhere to keep user files", {}, false, {"", false, "", "", "", "", ""},
         RunMode::Installed, "$R/share/keylume", "$R/share/keylume/config.xml", "", "", "", "",
         "$R/lib/udev/rules.d/70-keylume.rules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's files so that each case sees only its own.
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        for (const char* file : c.files) Touch(file);
        LocationFacts facts = c.environment;
        // The table's program folder and writability are replaced by the real root/bin and the
        // case's flag.
        facts.programFolder = (root_ / "bin").string();
        facts.programFolderWritable = c.writable;
        // Only these five facts hold $R; the table's expected texts are expanded where they are
        // compared.
        for (std::string* value : {&facts.home, &facts.xdgConfigHome, &facts.xdgDataHome, &facts.xdgStateHome,
                                   &facts.passwordHome})
            *value = At(*value);

        const FileLocations where = DecideFileLocations(facts);
        EXPECT_EQ(where.mode, c.mode);
        EXPECT_EQ(where.programFolder, At("$R/bin"));
        EXPECT_EQ(where.dataFolder, At(c.dataFolder));
        // The resource folder is always uires inside the data folder.
        EXPECT_EQ(where.resourceFolder, At(c.dataFolder) + "/uires");
        EXPECT_EQ(where.configFile, At(c.configFile));
        EXPECT_EQ(where.userConfigFile, At(c.userConfigFile));
        EXPECT_EQ(where.macroFolder, At(c.macroFolder));
        EXPECT_EQ(where.stateFile, At(c.stateFile));
        EXPECT_EQ(where.updater, At(c.updater));
        EXPECT_EQ(where.udevRule, At(c.udevRule));
        EXPECT_EQ(where.saveBlockedReason, c.saveBlocked);
        // No folder under the temporary root is one udev reads rules from, so this is false in
        // every case.
        EXPECT_FALSE(where.udevReadsRule);
        if (where.mode == RunMode::Installed) {
            for (const std::string* path : {&where.userConfigFile, &where.macroFolder, &where.stateFile})
                EXPECT_NE(path->rfind(At("$R/bin"), 0), 0u) << *path << ": nothing of the user's in the program folder";
        }
    }
}

// Where udev reads the rule, the message only asks for a reload; anywhere
// else it gives the copy first, with the path quoted for the shell.
TEST(FileLocations, TheUdevRuleAndItsCommands) {
    // Every list of commands ends with this reload.
    const std::string reload = "sudo udevadm control --reload-rules && sudo udevadm trigger";
    const std::string install = "install the udev rule that comes with keylume, then plug the keyboard in again:\n  ";
    struct Case {
        std::string programFolder;  // none: rule as given, beside a portable program
        std::string rule;
        bool read;
        std::vector<std::string> commands;
        std::string text;  // none: not compared
    };
    // /usr/bin and /bin put the rule under lib/udev/rules.d of their prefix, where udev reads it,
    // so only a reload is needed. /usr/local/lib is not read, so the rule is copied to
    // /etc/udev/rules.d first. A path with a quote is wrapped in single quotes, and each quote
    // inside it is written as '\''.
    const std::vector<Case> cases{
        {"/usr/bin", "/usr/lib/udev/rules.d/70-keylume.rules", true, {reload},
         "the udev rule that comes with keylume is installed as /usr/lib/udev/rules.d/70-keylume.rules; have udev "
         "read the rules again, then plug the keyboard in again:\n  " + reload},
        {"/bin", "/lib/udev/rules.d/70-keylume.rules", true, {reload}, ""},
        {"/usr/local/bin", "/usr/local/lib/udev/rules.d/70-keylume.rules", false,
         {"sudo cp /usr/local/lib/udev/rules.d/70-keylume.rules /etc/udev/rules.d/", reload},
         install + "sudo cp /usr/local/lib/udev/rules.d/70-keylume.rules /etc/udev/rules.d/\n  " + reload},
        {"", "/home/a/it's here/build/70-keylume.rules", false,
         {"sudo cp '/home/a/it'\\''s here/build/70-keylume.rules' /etc/udev/rules.d/", reload}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        FileLocations where;
        // With no program folder, the rule is set by hand on a default FileLocations, whose
        // udevReadsRule is expected to be false.
        if (c.programFolder.empty()) {
            where.udevRule = c.rule;
        } else {
            where = DecideFileLocations({c.programFolder, false, "/h", "", "", "", ""});
            EXPECT_EQ(where.udevRule, c.rule);
        }
        EXPECT_EQ(where.udevReadsRule, c.read);
        EXPECT_EQ(UdevRuleCommands(where), c.commands);
        if (!c.text.empty()) {
            // The full message is compared only where the case gives one.
            EXPECT_EQ(PermissionFixText(where), c.text);
        }
    }
}

// Sets HOME and the XDG variables and reads the process facts. It then puts each variable back as
// it was, set or unset, before any check, so later tests see the environment unchanged.
TEST_F(FileLocationsTest, TheFactsOfTheProcess) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
    }
    ::setenv("HOME", "/h", 1);
    ::setenv("XDG_CONFIG_HOME", "c", 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_STATE_HOME", "/s", 1);
    // A program folder passed in is used as given; without one, the folder of /proc/self/exe is
    // used, as the last check shows.
    const LocationFacts given = ProcessLocationFacts((root_ / "bin").string());
    const LocationFacts own = ProcessLocationFacts();
    for (const Saved& s : saved) s.set ? ::setenv(s.name, s.value.c_str(), 1) : ::unsetenv(s.name);

    EXPECT_EQ(given.programFolder, (root_ / "bin").string());
    // The root's bin folder was just made by this process, so it is writable.
    EXPECT_TRUE(given.programFolderWritable);
    EXPECT_EQ(given.home, "/h");
    // The relative value is passed through unchanged; it is DecideFileLocations that ignores it.
    EXPECT_EQ(given.xdgConfigHome, "c");
    // An unset variable reads as empty.
    EXPECT_EQ(given.xdgDataHome, "");
    EXPECT_EQ(given.xdgStateHome, "/s");
    // This comes from the password database entry of the user running the test.
    EXPECT_FALSE(given.passwordHome.empty()) << "this user has an entry";
    EXPECT_EQ(own.programFolder, fs::canonical("/proc/self/exe").parent_path().string());
}

// Missing folders are made owner-only, parents included, and a trailing slash is accepted. An
// existing folder above them is left alone, and a folder that already exists counts as success. A
// file in the way, a path below a file, or an empty path fails.
TEST_F(FileLocationsTest, PrivateFoldersAreCreatedWithTheirParents) {
    fs::create_directory(root_ / "open");
    // Opening this folder to every permission shows that its mode is not changed to owner-only.
    fs::permissions(root_ / "open", fs::perms::all);
    EXPECT_TRUE(CreatePrivateFolders((root_ / "open/a/b/").string()));
    // Masking with perms::all compares only the rwx bits of owner, group and others.
    for (const char* made : {"open/a", "open/a/b"})
        EXPECT_EQ(fs::status(root_ / made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    EXPECT_EQ(fs::status(root_ / "open").permissions() & fs::perms::all, fs::perms::all) << "left as it was";
    EXPECT_TRUE(CreatePrivateFolders((root_ / "open/a").string())) << "one that exists";

    Touch("file");
    EXPECT_FALSE(CreatePrivateFolders((root_ / "file").string()));
    EXPECT_FALSE(CreatePrivateFolders((root_ / "file/below").string()));
    EXPECT_FALSE(CreatePrivateFolders(""));
}

}  // namespace
