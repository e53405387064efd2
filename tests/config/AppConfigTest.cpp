// Reading config.xml into AppConfig: letter case and the first-element rule,
// the children of funkey and combkey, pair lists, files that do not load, and
// what a later member of the lists' groups sees.
#include "config/AppConfig.h"
#include "config/FileLocations.h"
#include "macro/KeyTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Copies the Count() elements that start at Data() into a vector, so a whole list can be compared
// in one EXPECT_EQ.
template <class Value>
auto Elements(Value& value) {
    return std::vector<typename Value::Element>(value.Data(), value.Data() + value.Count());
}

// The contents of an AppConfig before any setting is read: no language, a usbInfo list of exactly
// one default UsbInfo, and empty function and combination key lists. The tests use it on a new
// config and after loads that must leave a config in this state or put it back there.
void ExpectInitialContents(AppConfig& config) {
    EXPECT_EQ(config.Language(), L"");
    EXPECT_EQ(Elements(config.usbInfo), std::vector<UsbInfo>{UsbInfo{}});
    EXPECT_EQ(config.funcKeys.Count(), 0u);
    EXPECT_EQ(config.combKeys.Count(), 0u);
}

// One of each top-level setting. The tests expect vid and pid to be read as hexadecimal, giving
// 0x1A2C and 0x1512, and "17:1,67" to become the pairs {17,1} and {67,0}.
const char kFullConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<local language="en"/>
<usb vid="1A2C" pid="1512" interface="3" subdevice="1"/>
<funkey><key name="Play" code="205"/></funkey>
<combkey><key name="Copy" code="17:1,67"/></combkey>
)";

// Gives each test its own folder under TempDir, named after the test and the process id so that
// runs at the same time do not share files. Anything left there from an earlier run is removed
// first, and create_directories must report that it made the folder.
class AppConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::path(testing::TempDir()) /
                  ("keylume_config_" + std::string(test->name()) + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        ASSERT_TRUE(std::filesystem::create_directories(folder_));
    }

    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path folder_;
};

// ShapeType members that are made and filled before the AppConfig exists do not pass their values
// into it.
TEST(AppConfig, StartsEmptyEvenWhenItsGroupsHaveMembers) {
    ShapeType<MacroCombKey, 1, 1, 0> earlierCombKeys;
    earlierCombKeys.Current() = MacroCombKey{L"Held", {{1, 2}}};
    ShapeType<UsbInfo, 1, 1, 1> earlierUsbInfo;
    earlierUsbInfo.Current().vid = 7;

    AppConfig config;
    ExpectInitialContents(config);
}

// Tag and attribute names match in any letter case, and a near name such as locale matches
// nothing. For each setting, only the first matching top-level element is read.
TEST(AppConfig, TopLevelElementsMatchInAnyCaseAndOnlyTheFirstCounts) {
    AppConfig config;
    LoadConfigText(config, R"(
        <!-- elements side by side, in any order -->
        <locale language="xx"/>
        <USB vid2="9" VID="0x1512" Pid="1512" INTERFACE="zz" subdevice=" -a"/>
        <Local LANGUAGE="CN"/>
        <local language="en"/>
        <usb vid="1"/>
        <combkey><c name="First"/></combkey>
        <COMBKEY><c name="Second"/></COMBKEY>)");
    // Local with LANGUAGE is the first match, so the later local with en is ignored.
    EXPECT_EQ(config.Language(), L"CN");
    // Only the first usb element is read. VID "0x1512" and Pid "1512" both read as hex 0x1512 =
    // 5394. INTERFACE "zz" has no digits and gives 0. subdevice " -a" skips the space and reads
    // -0xa = -10. vid2 is not vid.
    EXPECT_EQ(Elements(config.usbInfo), std::vector<UsbInfo>{(UsbInfo{5394, 5394, 0, -10})});
    ASSERT_EQ(config.combKeys.Count(), 1u);
    // The list comes from the first combkey alone; the second combkey's child is not added.
    EXPECT_EQ(config.combKeys.At(0).name, L"First");
}

// In funkey, an element child of any tag becomes an entry. Children whose name is empty or
// missing, text, and elements nested inside an entry are not entries. In combkey, every child node
// becomes an entry, named or not.
TEST(AppConfig, ChildrenOfFunkeyAndCombkeyInDocumentOrder) {
    AppConfig config;
    LoadConfigText(config, R"(
        <funkey name="not an entry">
            <key name="Play" code="205" path="p" argm="a"/>
            <anything NAME="Lautstärke" CODE="0x10"/>
            <key name="" code="1"/>
            <key code="2"/>
            stray text
            <key Name="NoCode"><key name="nested"/></key>
        </funkey>
        <combkey>
            <key name="Copy" code="17:1,67"/>
            stray text<![CDATA[cdata]]>
            <other/>
        </combkey>)");
    // CODE "0x10" gives 0, so function key codes are read as decimal, unlike the usb ids. A
    // missing code, path or argm becomes 0 or empty.
    EXPECT_EQ(Elements(config.funcKeys), (std::vector<MacroFuncKey>{
                                             {L"Play", 205, L"p", L"a"},
                                             {L"Lautst\u00e4rke", 0, L"", L""},
                                             {L"NoCode", 0, L"", L""},
                                         }));
    // The three unnamed entries come from the text, the CDATA section and <other/>. The whitespace
    // between elements is not counted.
    EXPECT_EQ(Elements(config.combKeys), (std::vector<MacroCombKey>{
                                             {L"Copy", {{17, 1}, {67, 0}}},
                                             {L"", {}},
                                             {L"", {}},
                                             {L"", {}},
                                         }));
}

// The code attribute is a comma-separated list of usage:modifier pairs. Spaces are dropped
// wherever they stand, empty items and empty colon fields are skipped, a third field is ignored,
// and a missing modifier is 0. Numbers are read as decimal up to the first other character, so
// "1&#9;7" stops at the tab and "0x10" gives 0.
TEST(AppConfig, PairLists) {
    // A value too large for int32_t, such as 99999999999, is held at this maximum rather than
    // wrapping.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        const char* code;  // as written in the attribute
        Pairs expected;
    } cases[] = {
        {" 17 : 1 ,, 65", {{17, 1}, {65, 0}}},
        {"1:2:3", {{1, 2}}},
        {"1::2", {{1, 2}}},
        {":5", {{5, 0}}},
        {":,::,5:6,:", {{5, 6}}},
        {",,, ", {}},
        {"1 7:2", {{17, 2}}},
        {"1&#9;7:2", {{1, 2}}},
        {"-3:x,0x10:99999999999", {{-3, 0}, {0, kMax}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        AppConfig config;
        // A fresh config is used each time. The child has no name, which combkey keeps, so exactly
        // one entry is expected.
        LoadConfigText(config, std::string("<combkey><k code=\"") + c.code + "\"/></combkey>");
        ASSERT_EQ(config.combKeys.Count(), 1u);
        EXPECT_EQ(config.combKeys.At(0).code, c.expected);
    }
}

// Settings wrapped in another element are not read as top-level settings. A load that parses
// replaces what the config held before, so the funkey entry from kFullConfig is gone afterwards.
TEST(AppConfig, ElementsInsideAnotherElementAreNotSettings) {
    AppConfig config;
    LoadConfigText(config, kFullConfig);
    ASSERT_EQ(config.funcKeys.Count(), 1u);
    LoadConfigText(config, R"(<config>
        <local language="cn"/><usb vid="1A2C"/>
        <funkey><key name="Play" code="205"/></funkey>
        <combkey><key name="Copy" code="17"/></combkey>
        </config>)");
    ExpectInitialContents(config);
}

// A byte-order mark comes before UTF-16 text in host byte order, so the loader must find the
// encoding from the bytes. size() * 2 passes every byte, the mark included.
TEST(AppConfig, DetectsTheEncoding) {
    const std::u16string text = u"\ufeff<funkey><k name=\"\u97f3\u91cf\" code=\"1\"/></funkey>";
    AppConfig config;
    LoadConfigText(config, std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    ASSERT_EQ(config.funcKeys.Count(), 1u);
    EXPECT_EQ(config.funcKeys.At(0).name, L"\u97f3\u91cf");
}

// Four paths that do not load: a missing file, a folder, a file that does not parse, and an empty
// file. None of them alters a new config or one already loaded, unlike a text that parses, which
// replaces the lists.
TEST_F(AppConfigFiles, FileThatDoesNotLoadChangesNothing) {
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", (folder_ / "missing.xml").string()},
        {"a folder", folder_.string()},
        {"malformed", Write("malformed.xml", "<local language=\"cn\"/><funkey><key name=\"Play\"/>")},
        {"empty", Write("empty.xml", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppConfig fresh;
        LoadConfig(fresh, c.path);
        ExpectInitialContents(fresh);

        AppConfig loaded;
        LoadConfigText(loaded, kFullConfig);
        LoadConfig(loaded, c.path);
        EXPECT_EQ(loaded.Language(), L"en");
        EXPECT_EQ(loaded.usbInfo.Current(), (UsbInfo{0x1A2C, 0x1512, 3, 1}));
        EXPECT_EQ(loaded.funcKeys.Count(), 1u);
        EXPECT_EQ(loaded.combKeys.Count(), 1u);
    }
}

// A named file is read as given. Then config.xml is put beside the test program so that
// FindFileLocations picks it as configFile, and it is removed before the checks. The test skips
// rather than overwrite or delete a config.xml that is already there.
TEST_F(AppConfigFiles, ReadsAFileAndConfigXmlInTheProgramFolder) {
    AppConfig fromPath;
    LoadConfig(fromPath, Write("settings.xml", kFullConfig));
    EXPECT_EQ(fromPath.Language(), L"en");
    EXPECT_EQ(Elements(fromPath.funcKeys), (std::vector<MacroFuncKey>{{L"Play", 205, L"", L""}}));

    const std::filesystem::path besideProgram = std::filesystem::path(FindFileLocations().programFolder) / "config.xml";
    if (std::filesystem::exists(besideProgram)) GTEST_SKIP() << besideProgram << " belongs to someone else";
    std::filesystem::copy_file(folder_ / "settings.xml", besideProgram);
    AppConfig fromProgramFolder;
    LoadConfig(fromProgramFolder, FindFileLocations().configFile);
    std::filesystem::remove(besideProgram);
    EXPECT_EQ(Elements(fromProgramFolder.combKeys), (std::vector<MacroCombKey>{{L"Copy", {{17, 1}, {67, 0}}}}));
}

// ShapeType members of these shapes, made after the load, start with the same elements as the
// lists the config holds.
TEST(AppConfig, LaterMembersOnChannelOneStartWithTheLoadedLists) {
    AppConfig config;
    LoadConfigText(config, kFullConfig);
    ShapeType<MacroFuncKey, 1, 1, 1> editorFuncKeys;
    ShapeType<MacroCombKey, 1, 1, 0> editorCombKeys;
    EXPECT_EQ(Elements(editorFuncKeys), Elements(config.funcKeys));
    EXPECT_EQ(Elements(editorCombKeys), Elements(config.combKeys));
    EXPECT_EQ(editorCombKeys.Count(), 1u);
}

// The config.xml that goes beside the programs: every function key fits the
// 12 bits of a key word, and every key of a combination is a key the keyboard
// knows.
TEST(AppConfig, TheShippedConfigurationOffersKeysTheKeyboardCanSend) {
    // Reads the uires/config.xml of the source tree, found through KEYLUME_SOURCE_DIR.
    AppConfig config;
    LoadConfig(config, KEYLUME_SOURCE_DIR "/uires/config.xml");
    EXPECT_EQ(config.Language(), L"en");
    EXPECT_EQ(config.usbInfo.Current(), (UsbInfo{0x1A2C, 0x1512, 3, 0}));
    ASSERT_GT(config.funcKeys.Count(), 0u);
    ASSERT_GT(config.combKeys.Count(), 0u);
    // One set serves both lists, so a name may not appear twice in either list or once in each.
    std::set<std::wstring> names;
    for (const MacroFuncKey& key : Elements(config.funcKeys)) {
        EXPECT_TRUE(names.insert(key.name).second) << "one name each";
        EXPECT_GT(key.code, 0u);
        // Function key codes run from 1 to 0xFFF.
        EXPECT_LE(key.code, 0xFFFu);
    }
    for (const MacroCombKey& combination : Elements(config.combKeys)) {
        EXPECT_TRUE(names.insert(combination.name).second) << "one name each";
        // Each combination has at least two keys.
        EXPECT_GE(combination.code.size(), 2u);
        for (const auto& [usage, modifier] : combination.code) {
            SCOPED_TRACE(usage);
            // Each usage must name a key that FindKeyByDeviceCode knows. The modifier flag must be
            // 1 for usages 0xE0 and above and 0 below.
            EXPECT_EQ(FindKeyByDeviceCode(static_cast<uint8_t>(usage)).deviceCode, usage);
            EXPECT_EQ(modifier, usage >= 0xE0 ? 1 : 0);
        }
    }
}

}  // namespace
