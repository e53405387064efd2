// Group files: the text an export writes, what an import appends and how it
// renames, and every file that is refused with its reason and nothing taken.
#include "macro/FileReplacer.h"
#include "macro/MacroGroupFile.h"
#include "MacroTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <list>
#include <string>
#include <vector>

namespace {

// Builds a group by writing straight into the Current() values of its info and items; a repeat of
// 1 and no items are the defaults when a case does not care about them.
MacroRecordGroup MakeGroup(int32_t id, const std::wstring& name, const std::vector<MacroRecordGpItem>& items = {},
                           int32_t repeat = 1) {
    MacroRecordGroup group;
    group.info.Current() = MacroRecordGpInfo{id, repeat, name};
    group.items.Current().assign(items.begin(), items.end());
    return group;
}

// Every group made here gets id 3, so the import test can tell the library's own groups (still 3)
// from appended ones (-1).
std::list<MacroRecordGroup> Named(const std::vector<std::wstring>& names) {
    std::list<MacroRecordGroup> groups;
    for (const std::wstring& name : names) groups.push_back(MakeGroup(3, name));
    return groups;
}

// Keeps list order, because the import cases check where each renamed group lands as well as its
// name.
std::vector<std::wstring> NamesOf(const std::list<MacroRecordGroup>& groups) {
    std::vector<std::wstring> names;
    for (const MacroRecordGroup& group : groups) names.push_back(group.info.Current().name);
    return names;
}

// The import cases parse the exact text an export writes for groups with these names, not
// hand-written XML.
std::string GroupFile(const std::vector<std::wstring>& names) { return MacroGroupFileText(Named(names)); }

// Reads the shared golden file from the test data folder; a failed read is recorded as a test
// failure and the test goes on with whatever was read.
std::string Golden() {
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(std::string(KEYLUME_TEST_DATA) + "/macro-golden.xml", contents));
    return contents;
}

TEST(MacroGroupFile, ExportWritesTheChosenGroupsAsMacroXmlDoesWithoutTheirSlots) {
    TestFolder folder;
    // Id 4 must come out as -1, since slots are not exported. The delay of -5 must come out as
    // 4294967291, which is 2^32 - 5, the 32-bit value written unsigned. The codes 0x1E and 0x14D
    // are written as 30 and 333.
    const std::list<MacroRecordGroup> one{
        MakeGroup(4, L"Mail <&>", {{0x1E, 1, 10, L"A"}, {0x14D, 0, -5, L"ArrowRight"}}, 3)};
    std::string reason;
    ASSERT_TRUE(WriteMacroGroupFile(folder.File("one.xml"), one, reason)) << reason;
    // Only < and & are escaped in the name; > is written as it is, and each item's attributes come
    // in the order name, code, delay, state.
    EXPECT_EQ(folder.Read("one.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<record>\n"
              "\t<group id=\"-1\" repeat=\"3\" name=\"Mail &lt;&amp;>\">\n"
              "\t\t<item name=\"A\" code=\"30\" delay=\"10\" state=\"1\" />\n"
              "\t\t<item name=\"ArrowRight\" code=\"333\" delay=\"4294967291\" state=\"0\" />\n"
              "\t</group>\n"
              "</record>\n");

    // This round trip covers a name outside ASCII and an empty group with repeat 0. Every delay
    // here is 0, so the parser takes the file back as written.
    const std::list<MacroRecordGroup> several{MakeGroup(0, L"\u5B8F A", {{0x1E, 1, 0, L"A"}}),
                                              MakeGroup(-1, L"", {}, 0)};
    ASSERT_TRUE(WriteMacroGroupFile(folder.File("several.xml"), several, reason)) << reason;
    std::list<MacroRecordGroup> read;
    ASSERT_TRUE(ReadMacroGroupFile(folder.File("several.xml"), read, reason)) << reason;
    std::list<MacroRecordGroup> expected = several;
    // Export turns the first id from 0 into -1; the second group already has -1, so it stays
    // equal.
    expected.front().info.Current().id = -1;
    EXPECT_EQ(read, expected);
}

TEST(MacroGroupFile, ExportThatCannotBeWrittenSaysWhyAndLeavesNoFile) {
    TestFolder folder;
    std::string reason;
    // The target's folder does not exist. No entries in the test folder afterwards means no
    // temporary file was left behind either.
    EXPECT_FALSE(WriteMacroGroupFile(folder.File("no-such-folder/groups.xml"), Named({L"A"}), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(folder.Entries(), 0u);
}

TEST(MacroGroupFile, ImportAppendsTheGroupsWithoutSlotsAndRenamesTakenNames) {
    struct Case {
        const char* what;
        std::vector<std::wstring> library;
        std::string file;
        std::vector<std::wstring> after;
    };
    // Clashes get " (n)" with the lowest free n from 2 up, and names imported earlier count as
    // taken. For example, with a library holding "Copy" and "Copy (2)", the import "Copy (2)" is
    // numbered from "Copy": 2 is taken, so it becomes "Copy (3)". The later "Copy" then finds 2
    // and 3 taken and becomes "Copy (4)". Only "(2)" and higher, in plain digits, count as copy
    // numbers. An empty name gets "(2)" with no leading space. Element names are matched in any
    // letter case.
    const Case cases[] = {
        {"into an empty library", {}, GroupFile({L"A", L"B"}), {L"A", L"B"}},
        {"a taken name, and twice in one file", {L"A", L"B"}, GroupFile({L"A", L"A", L"C"}),
         {L"A", L"B", L"A (2)", L"A (3)", L"C"}},
        {"a clash with a renamed copy is numbered from its name",
         {L"Copy", L"Copy (2)"}, GroupFile({L"Copy (2)", L"Copy"}),
         {L"Copy", L"Copy (2)", L"Copy (3)", L"Copy (4)"}},
        {"the lowest free number", {L"Copy", L"Copy (3)"}, GroupFile({L"Copy"}), {L"Copy", L"Copy (3)", L"Copy (2)"}},
        {"only (2) and up in plain digits are copy numbers", {L"X (1)", L"X (02)", L"X ()"},
         GroupFile({L"X (1)", L"X (02)", L"X ()"}),
         {L"X (1)", L"X (02)", L"X ()", L"X (1) (2)", L"X (02) (2)", L"X () (2)"}},
        {"empty names", {L""}, GroupFile({L"", L""}), {L"", L"(2)", L"(3)"}},
        {"names in capitals", {}, "<RECORD><GROUP NAME=\"Up\"><ITEM CODE=\"30\"/></GROUP></RECORD>", {L"Up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::list<MacroRecordGroup> library = Named(c.library);
        std::list<MacroRecordGroup> read;
        std::string reason;
        ASSERT_TRUE(ParseMacroGroupFile(c.file, read, reason)) << reason;
        AppendImportedGroups(library, read);
        EXPECT_EQ(NamesOf(library), c.after);
        // position++ advances on each group, so the first library-size groups must keep id 3 and
        // every appended one must have -1.
        size_t position = 0;
        for (const MacroRecordGroup& group : library)
            EXPECT_EQ(group.info.Current().id, position++ < c.library.size() ? 3 : -1);
    }
}

// The golden macro.xml with the values the keyboard cannot take made ones it can.
std::string GoldenTheKeyboardTakes() {
    // Only the first match of each pattern is replaced. The EXPECT_NE flags a golden file that no
    // longer contains the value this helper is meant to change.
    std::string golden = Golden();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"delay=\"4294967291\"", "delay=\"5\""},
                                   {"state=\"2\"", "state=\"0\""}}) {
        const size_t at = golden.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) golden.replace(at, from.size(), to);
    }
    return golden;
}

// The record's settings are ignored. The library's one group with an empty name makes the golden
// file's empty-named group arrive as "(2)", and 3 groups means that one plus the two imported.
TEST(MacroGroupFile, AWholeMacroXmlImportsItsGroupsAndNotItsSettings) {
    std::list<MacroRecordGroup> read;
    std::string reason;
    ASSERT_TRUE(ParseMacroGroupFile(GoldenTheKeyboardTakes(), read, reason)) << reason;
    std::list<MacroRecordGroup> library = Named({L""});
    AppendImportedGroups(library, read);
    ASSERT_EQ(library.size(), 3u);
    // The second element is the first group imported. Its id is -1 here, whatever the file held.
    const MacroRecordGroup& combo = *std::next(library.begin());
    EXPECT_EQ(combo.info.Current(), (MacroRecordGpInfo{-1, 3, L"Combo <&\"> \u00C4\u5B8F"}));
    ASSERT_EQ(combo.items.Current().size(), 3u);
    // The ArrowRight event is the one whose state 2 was made 0, and its delay stays 0.
    EXPECT_EQ(combo.items.Current().back(), (MacroRecordGpItem{0x14D, 0, 0, L"ArrowRight"}));
    EXPECT_EQ(library.back().info.Current(), (MacroRecordGpInfo{-1, 1, L"(2)"}));

    // As it is, with a delay of -5 and a state of 2, nothing of it is imported.
    EXPECT_FALSE(ParseMacroGroupFile(Golden(), read, reason));
    // The first value refused is the delay of group 1's second event; groups and events are
    // counted from 1.
    EXPECT_EQ(reason, "group 1 \"Combo <&\"> \u00C4\u5B8F\": event 2: delay 4294967291 is not from 0 to 32767");
    EXPECT_TRUE(read.empty());
}

// Each failure must give a plain reason, and each case below checks that reason.
TEST(MacroGroupFile, FilesThatHoldNoMacroGroupsAreRefusedWithTheReason) {
    const std::string golden = Golden();
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    // The cases imply an order of checks: an empty file is reported before any XML parsing. The 16
    // MB case is 16 MiB of spaces plus the tags, so it is just over the limit. An attribute
    // written twice in other letter case counts as written twice and is reported in its first
    // spelling. The UTF-8 cases each break a different rule and name the group by its 1-based
    // position.
    const Case cases[] = {
        {"empty file", "", "the file is empty"},
        {"not XML", "Group 0: A down, A up\n", "it is not well-formed XML (damaged or cut short)"},
        {"truncated", golden.substr(0, golden.size() / 2), "it is not well-formed XML (damaged or cut short)"},
        {"only a declaration", "<?xml version=\"1.0\"?>\n", "it is not well-formed XML (damaged or cut short)"},
        {"foreign XML", "<config><local language=\"en\"/></config>", "it is not a macro group file"},
        {"record below the top", "<keyboard><record><group/></record></keyboard>", "it is not a macro group file"},
        {"another element among the groups", "<record><group/><foo id=\"3\"/></record>",
         "it holds something other than macro groups"},
        {"text among the groups", "<record><group/>notes</record>", "it holds something other than macro groups"},
        {"another element among the events", "<record><group><item/><key/></group></record>",
         "it holds something other than macro groups"},
        {"no groups", "<?xml version=\"1.0\"?><record page=\"1\" gpsel=\"0\"/>", "it holds no macro groups"},
        {"a Latin-1 name", "<record><group name=\"Caf\xe9\"/></record>", "the name of group 1 is not valid UTF-8"},
        {"a stray continuation byte", "<record><group name=\"A\"/><group name=\"\x80\"/></record>",
         "the name of group 2 is not valid UTF-8"},
        {"an overlong form", "<record><group name=\"\xc0\xaf\"/></record>", "the name of group 1 is not valid UTF-8"},
        {"a surrogate", "<record><group name=\"\xed\xa0\x80\"/></record>", "the name of group 1 is not valid UTF-8"},
        {"a character cut short", "<record><group name=\"\xe2\x82\"/></record>",
         "the name of group 1 is not valid UTF-8"},
        {"past U+10FFFF", "<record><group name=\"\xf4\x90\x80\x80\"/></record>",
         "the name of group 1 is not valid UTF-8"},
        {"text after the root", "<record><group/></record>notes",
         "it is not well-formed XML: it has text outside its root element"},
        {"a second root", "<record><group/></record><record><group/></record>",
         "it is not well-formed XML: it has a second root element"},
        {"a group pasted after the root", golden + "<group name=\"B\"/>",
         "it is not well-formed XML: it has a second root element"},
        {"an attribute twice", "<record><group name=\"A\" name=\"B\"/></record>",
         "it is not well-formed XML: element \"group\" has attribute \"name\" twice"},
        {"an attribute twice in other letter case", "<record><group><item code=\"30\" CODE=\"31\"/></group></record>",
         "it is not well-formed XML: element \"item\" has attribute \"code\" twice"},
        {"larger than 16 MB", "<record>" + std::string(16 * 1024 * 1024, ' ') + "<group/></record>",
         "it is larger than 16 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with one group already in read, so the test shows that a refusal
        // empties the list rather than leaving old content in it.
        std::list<MacroRecordGroup> read = Named({L"kept"});
        std::string reason;
        EXPECT_FALSE(ParseMacroGroupFile(c.bytes, read, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(read.empty());
    }
    TestFolder folder;
    std::list<MacroRecordGroup> read;
    std::string reason;
    // A missing path and a folder path are reported in plain words, not as raw system errors.
    EXPECT_FALSE(ReadMacroGroupFile(folder.File("missing.xml"), read, reason));
    EXPECT_EQ(reason, "there is no such file");
    EXPECT_FALSE(ReadMacroGroupFile(folder.Path().string(), read, reason));
    EXPECT_EQ(reason, "it is a folder");

    // Names in any script are well-formed UTF-8.
    ASSERT_TRUE(ParseMacroGroupFile("<record><group name=\"Caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\"/></record>", read,
                                    reason))
        << reason;
    EXPECT_EQ(read.front().info.Current().name, L"Caf\u00e9 \u2713 \U0001F600");
}

// A file of 3 GB (sparse: no disk used) is refused by its size, never read.
TEST(MacroGroupFile, AFileLargerThan16MbIsRefusedBeforeItIsRead) {
    TestFolder folder;
    const std::string path = folder.File("huge.xml");
    folder.Write("huge.xml", "");
    // 3 << 30 is 3,221,225,472 bytes. The file is sparse, so it takes no disk space, and the size
    // check has to refuse it before any read.
    std::filesystem::resize_file(path, uintmax_t{3} << 30);
    std::list<MacroRecordGroup> read = Named({L"kept"});
    std::string reason;
    EXPECT_FALSE(ReadMacroGroupFile(path, read, reason));
    EXPECT_EQ(reason, "it is larger than 16 MB");
    EXPECT_TRUE(read.empty());
}

// Every value of a group must be one the keyboard takes as it is; anything
// else refuses the whole file, naming the group and the value.
TEST(MacroGroupFile, ValuesTheKeyboardCannotTakeRefuseTheFile) {
    // The first group, "Fine", is valid, so every refusal concerns group 2 "G", and each expected
    // reason gets the prefix "group 2 \"G\": ". The group argument goes inside the group's opening
    // tag.
    const auto file = [](const std::string& group, const std::string& items) {
        return "<record><group name=\"Fine\"><item code=\"30\" state=\"1\"/></group><group name=\"G\" " + group +
               ">" + items + "</group></record>";
    };
    std::string events;
    // This builds 110 events, alternating state 0 and 1, one more than the 109 allowed.
    for (int e = 0; e < 110; ++e) events += "<item code=\"30\" state=\"" + std::to_string(e % 2) + "\"/>";
    struct Case {
        std::string bytes;
        std::string reason;
    };
    // The repeat range is 0 to 255 and the delay range is 0 to 32767. 4294967291 parses and fails
    // as out of range, but 99999999999 is too large to parse at all and is reported as not a
    // number. A leading space also makes a value not a number. A missing code reads as 0, which no
    // key has.
    const Case cases[] = {
        {file("repeat=\"100000\"", ""), "repeat 100000 is not from 0 to 255"},
        {file("repeat=\"256\"", ""), "repeat 256 is not from 0 to 255"},
        {file("repeat=\"-3\"", ""), "repeat -3 is not from 0 to 255"},
        {file("repeat=\"zz\"", ""), "repeat \"zz\" is not a number"},
        {file("repeat=\" 1\"", ""), "repeat \" 1\" is not a number"},
        {file("id=\"x\"", ""), "id \"x\" is not a number"},
        {file("", "<item code=\"30\" state=\"7\"/>"), "event 1: state 7 is neither 1 (pressed) nor 0 (released)"},
        {file("", "<item code=\"30\"/><item code=\"-1\"/>"), "event 2: code -1 is no key the keyboard knows"},
        {file("", "<item code=\"zz\"/>"), "event 1: code \"zz\" is not a number"},
        {file("", "<item code=\"4096\"/>"), "event 1: code 4096 is no key the keyboard knows"},
        {file("", "<item/>"), "event 1: code 0 is no key the keyboard knows"},
        {file("", "<item code=\"30\" delay=\"-5\"/>"), "event 1: delay -5 is not from 0 to 32767"},
        {file("", "<item code=\"30\" delay=\"4294967291\"/>"), "event 1: delay 4294967291 is not from 0 to 32767"},
        {file("", "<item code=\"30\" delay=\"32768\"/>"), "event 1: delay 32768 is not from 0 to 32767"},
        {file("", "<item code=\"30\" delay=\"99999999999\"/>"), "event 1: delay \"99999999999\" is not a number"},
        {file("", events), "110 events are more than the 109 the keyboard takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 200));
        std::list<MacroRecordGroup> read = Named({L"kept"});
        std::string reason;
        EXPECT_FALSE(ParseMacroGroupFile(c.bytes, read, reason));
        EXPECT_EQ(reason, "group 2 \"G\": " + c.reason);
        EXPECT_TRUE(read.empty());
    }
    std::list<MacroRecordGroup> read;
    std::string reason;
    // 38 characters is one over the limit of 37, and the reason quotes the name twice.
    EXPECT_FALSE(ParseMacroGroupFile("<record><group name=\"" + std::string(38, 'n') + "\"/></record>", read, reason));
    EXPECT_EQ(reason, "group 1 \"" + std::string(38, 'n') + "\": the name \"" + std::string(38, 'n') +
                          "\" is longer than 37 characters");

    // The limits themselves travel.
    std::string most;
    // Every limit at once, 109 events with delay 32767, repeat 255, a 37-character name and id -1,
    // must still be accepted.
    for (int e = 0; e < 109; ++e) most += "<item code=\"30\" delay=\"32767\" state=\"" + std::to_string(e % 2) + "\"/>";
    ASSERT_TRUE(ParseMacroGroupFile("<record><group id=\"-1\" repeat=\"255\" name=\"" + std::string(37, 'n') + "\">" +
                                        most + "</group></record>",
                                    read, reason))
        << reason;
    EXPECT_EQ(read.front().info.Current(), (MacroRecordGpInfo{-1, 255, std::wstring(37, L'n')}));
    EXPECT_EQ(read.front().items.Current().size(), 109u);
}

}  // namespace
