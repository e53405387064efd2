// The macro library and macro.xml: the written text, reading it back in any
// letter case and shape, saving on delivered changes, and never losing the
// user's file to a failed save or to a file that cannot be read or parsed.
#include "macro/MacroLibrary.h"
#include "MacroTestFolder.h"
#include "SaveTargets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

std::string Golden() {
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(std::string(KEYLUME_TEST_DATA) + "/macro-golden.xml", contents));
    return contents;
}

MacroRecordGroup MakeGroup(int32_t id, int32_t repeat, const std::wstring& name,
                           const std::vector<MacroRecordGpItem>& items) {
    MacroRecordGroup group;
    group.info.Current() = MacroRecordGpInfo{id, repeat, name};
    group.items.Current().assign(items.begin(), items.end());
    return group;
}

// The small library the golden file holds.
const MacroRecordParam kSmallParam{1, 0, 0x11D, -1, 7, 2, 1, 50, 2};

std::list<MacroRecordGroup> SmallGroups() {
    return {MakeGroup(0, 3, L"Combo <&\"> \u00C4\u5B8F",
                      {{0x1E, 1, 10, L"A"}, {0x1E, 0, -5, L"A"}, {0x14D, 2, 0, L"ArrowRight"}}),
            MakeGroup(-1, 1, L"", {})};
}

TEST(MacroLibrary, SavesTheGoldenFileByteForByte) {
    TestFolder folder;
    MacroLibrary library(folder.Path().string());
    library.recordParam.Current() = kSmallParam;
    library.groupList.Current() = SmallGroups();
    ASSERT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_EQ(folder.Read("macro.xml"), Golden());
}

TEST(MacroLibrary, ReadsTheGoldenFileBackAndWritesItAgain) {
    TestFolder folder;
    folder.Write("macro.xml", Golden());
    std::list<MacroRecordGroup> firstRead;
    {
        MacroLibrary library(folder.Path().string());
        std::list<MacroRecordGroup> expected = SmallGroups();
        // A negative item field was written unsigned and saturates when read back.
        expected.front().items.At(1).delay = INT32_MAX;
        EXPECT_EQ(library.recordParam.Current(), kSmallParam);
        EXPECT_TRUE(library.groupList.Current() == expected);

        ASSERT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
        std::string rewritten = Golden();
        rewritten.replace(rewritten.find("4294967291"), 10, "2147483647");
        EXPECT_EQ(folder.Read("macro.xml"), rewritten);
        firstRead = library.groupList.Current();
    }
    MacroLibrary again(folder.Path().string());
    EXPECT_TRUE(again.groupList.Current() == firstRead);
}

TEST(MacroLibrary, ReadsAnyLetterCaseAndAnyChildNames) {
    struct Case {
        const char* name;
        const char* text;
        MacroRecordParam param;
        std::vector<MacroRecordGpInfo> groups;
        std::vector<std::vector<MacroRecordGpItem>> items;
        std::string damage;  // why the file is not read whole; empty when it is
    };
    const Case cases[] = {
        {"capital letters", R"(<RECORD PAGE="2" PlayMode="1"><GROUP ID="4" Repeat="2" NAME="x"><ITEM CODE="30" STATE="1"/></GROUP></RECORD>)",
         {2, 0, 0, 0, 0, 0, 0, 0, 1}, {{4, 2, L"x"}}, {{{30, 1, 0, L""}}}, ""},
        {"other child names, missing attributes", R"(<record period="50" playmode="1"><foo id="3"/><group/></record>)",
         {0, 0, 0, 0, 0, 0, 0, 50, 1}, {{3, 0, L""}, {0, 0, L""}}, {{}, {}},
         "it holds something other than macro groups"},
        {"numbers", R"(<record page="0x10" gpsel="-1" cmbsel="99999999999" dlmode=" 2x"><group><item state="2" delay="-5" code="4294967295"/></group></record>)",
         {0, -1, 0, 0, 0, INT32_MAX, 2, 0, 0}, {{0, 0, L""}}, {{{INT32_MAX, 2, -5, L""}}}, ""},
        {"only the first record counts", R"(<?xml version="1.0"?><x/><record page="1"/><record page="2"><group/></record>)",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, "its top element is not record"},
        {"malformed: nothing read", R"(<record page="1"><group></record>)", {}, {}, {}, "it is not well-formed XML (damaged or cut short)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        folder.Write("macro.xml", c.text);
        MacroLibrary library(folder.Path().string());
        EXPECT_EQ(library.recordParam.Current(), c.param);
        EXPECT_EQ(library.DamageReason(), c.damage);
        const auto& groups = library.groupList.Current();
        ASSERT_EQ(groups.size(), c.groups.size());
        size_t g = 0;
        for (const MacroRecordGroup& group : groups) {
            EXPECT_EQ(group.info.Current(), c.groups[g]);
            EXPECT_EQ(std::vector<MacroRecordGpItem>(group.items.Current().begin(), group.items.Current().end()),
                      c.items[g]);
            ++g;
        }
    }
}

TEST(MacroLibrary, SavesWhenAnotherMemberPublishesAChangeAndOnlyThen) {
    TestFolder folder;
    MacroLibrary library(folder.Path().string());
    EXPECT_EQ(library.recordParam.Current(), MacroRecordParam{});
    EXPECT_TRUE(library.groupList.Current().empty());

    ShapeList<MacroRecordGroup, 1> editorGroups;
    ShapeType<MacroRecordParam, 1, 1, 1> editorParam;
    WaitUntilChangesDelivered();
    EXPECT_FALSE(folder.Has("macro.xml"));  // nothing written until a change arrives

    editorGroups.PushBack(MakeGroup(0, 1, L"new", {{0x1E, 1, 0, L"A"}}));
    WaitUntilChangesDelivered();
    ASSERT_TRUE(folder.Has("macro.xml"));
    EXPECT_NE(folder.Read("macro.xml").find(R"(<group id="0" repeat="1" name="new">)"), std::string::npos);

    std::filesystem::remove(folder.File("macro.xml"));
    editorGroups.NotifyPeers(0, false);  // equal content: the library's listener does not run
    WaitUntilChangesDelivered();
    EXPECT_FALSE(folder.Has("macro.xml"));

    MacroRecordParam param = editorParam.Current();
    param.dlmode = 2;
    editorParam.SetCurrent(param, 0, false, false);
    WaitUntilChangesDelivered();
    EXPECT_NE(folder.Read("macro.xml").find(R"(dlmode="2")"), std::string::npos);
}

// Fails every replacement of the file whose name ends as given.
class RefusingReplacer : public FileReplacer {
public:
    explicit RefusingReplacer(std::string refusedSuffix) : refusedSuffix_(std::move(refusedSuffix)) {}
    bool refusing = true;

protected:
    bool Rename(const std::string& from, const std::string& to) override {
        const bool refused = refusing && to.size() >= refusedSuffix_.size() &&
                             to.compare(to.size() - refusedSuffix_.size(), refusedSuffix_.size(), refusedSuffix_) == 0;
        return !refused && FileReplacer::Rename(from, to);
    }

private:
    std::string refusedSuffix_;
};

TEST(MacroLibrary, AFailedSaveKeepsThePreviousFileAndTheNextChangeTriesAgain) {
    TestFolder folder;
    folder.Write("macro.xml", Golden());
    auto replacer = std::make_unique<RefusingReplacer>("macro.xml");
    RefusingReplacer& refusing = *replacer;
    MacroLibrary library(folder.Path().string(), std::move(replacer));
    library.groupList.Current().clear();
    EXPECT_FALSE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_EQ(folder.Read("macro.xml"), Golden());
    EXPECT_EQ(folder.Entries(), 1u);
    refusing.refusing = false;
    EXPECT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_EQ(folder.Read("macro.xml").find("<group"), std::string::npos);
}

TEST(MacroLibrary, AnUnparsableFileIsKeptBesideBeforeItIsReplaced) {
    const std::string broken = "<record page=\"1\"><group name=\"my macro\">";
    TestFolder folder;
    folder.Write("macro.xml", broken);
    ::chmod(folder.File("macro.xml").c_str(), 0600);
    folder.Write("macro.xml.bad", "an older unreadable file");
    auto replacer = std::make_unique<RefusingReplacer>("macro.xml.bad");
    RefusingReplacer& refusing = *replacer;
    MacroLibrary library(folder.Path().string(), std::move(replacer));
    EXPECT_TRUE(library.groupList.Current().empty());

    // While the copy cannot be kept, the unreadable file is not replaced.
    EXPECT_FALSE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_EQ(folder.Read("macro.xml"), broken);

    refusing.refusing = false;
    EXPECT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_FALSE(library.SaveBlocked());
    EXPECT_EQ(folder.Read("macro.xml.bad"), broken);
    EXPECT_NE(folder.Read("macro.xml").find("<record"), std::string::npos);
    // The copy is as private as the file it keeps, whatever the older one was.
    EXPECT_EQ(folder.Mode("macro.xml.bad"), 0600u);
    EXPECT_EQ(folder.Mode("macro.xml"), 0600u);

    folder.Write("macro.xml.bad", "kept by the user");
    EXPECT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_EQ(folder.Read("macro.xml.bad"), "kept by the user");  // only the first save keeps a copy
}

// In a shared data folder another user planted macro.xml as a link to a
// file of root's, and macro.xml.bad as a link into a public folder: root's
// saves neither replace root's file nor copy its content out.
TEST(MacroLibrary, NeverWritesThroughLinksAnotherUserPlanted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    for (const std::string& secret :
         std::vector<std::string>{"root's own, no XML", "<record><group name=\"x\"/></record>"}) {
        SCOPED_TRACE(secret);
        TestFolder folder;
        folder.Write("secret", secret);
        ::chmod(folder.File("secret").c_str(), 0600);
        const std::filesystem::path shared = save_targets::SharedFolder(folder.Path());
        save_targets::AsNobody("mkdir " + folder.File("shared/public") + " && ln -s " + folder.File("secret") + " " +
                               folder.File("shared/macro.xml") + " && ln -s public/leak " +
                               folder.File("shared/macro.xml.bad"));
        MacroLibrary library(shared.string());
        library.groupList.Current().push_back(MakeGroup(-1, 1, L"new", {}));
        EXPECT_FALSE(library.Save(library.recordParam, library.groupList, library.fileName));
        EXPECT_EQ(folder.Read("secret"), secret);
        EXPECT_FALSE(folder.Has("shared/public/leak"));
    }
}

TEST(MacroLibrary, AMissingFileIsNotAnUnreadableOne) {
    TestFolder folder;
    MacroLibrary library(folder.Path().string());
    EXPECT_FALSE(library.SaveBlocked());
    EXPECT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
    EXPECT_FALSE(folder.Has("macro.xml.bad"));
    EXPECT_EQ(folder.Mode("macro.xml"), 0600u) << "macros may hold recorded passwords";
}

// The macro folder of a new user does not exist yet: the first save makes it
// and its missing parents, private. Without a folder nothing is read or written.
TEST(MacroLibrary, TheFirstSaveMakesTheFolder) {
    TestFolder folder;
    MacroLibrary library(folder.File("share/keylume"));
    EXPECT_FALSE(library.SaveBlocked());
    EXPECT_FALSE(folder.Has("share")) << "not made by reading";
    library.groupList.PushBack(MakeGroup(1, 1, L"new", {{0x1E, 1, 10, L"A"}}));
    WaitUntilChangesDelivered();
    EXPECT_EQ(folder.Mode("share/keylume/macro.xml"), 0600u);
    EXPECT_EQ(folder.Mode("share/keylume"), 0700u);
    EXPECT_EQ(folder.Mode("share"), 0700u);

    MacroLibrary nowhere("");
    EXPECT_TRUE(nowhere.SaveBlocked());
    EXPECT_EQ(nowhere.SaveBlockedReason(), "there is no home folder");
    EXPECT_FALSE(nowhere.Save(nowhere.recordParam, nowhere.groupList, nowhere.fileName));
}

// Opening fails as it does for an ordinary user when macro.xml has mode 000
// (the tests may run as root, whom permissions do not stop).
class DenyingReplacer : public FileReplacer {
protected:
    int OpenToRead(const std::string&) override {
        errno = EACCES;
        return -1;
    }
};

// A macro.xml that exists but cannot be read may hold the user's whole
// library: it is never replaced, nothing is kept beside it, and the library
// says why, in plain words, instead of failing with internal messages.
TEST(MacroLibrary, AFileThatCannotBeReadIsNeverWritten) {
    struct Case {
        const char* name;
        std::function<void(const TestFolder&)> make;
        bool denied;
        std::string reason;
    };
    const Case cases[] = {
        {"no permission", [](const TestFolder& f) { f.Write("macro.xml", Golden()); }, true, "permission denied"},
        {"folder", [](const TestFolder& f) { std::filesystem::create_directory(f.Path() / "macro.xml"); }, false,
         "it is a folder"},
        {"named pipe", [](const TestFolder& f) { ::mkfifo(f.File("macro.xml").c_str(), 0600); }, false,
         "it is not a regular file"},
        {"link loop", [](const TestFolder& f) { std::filesystem::create_symlink("macro.xml", f.Path() / "macro.xml"); },
         false, "too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        c.make(folder);
        const auto status = std::filesystem::symlink_status(folder.Path() / "macro.xml");
        const std::string before = c.denied ? folder.Read("macro.xml") : std::string();
        MacroLibrary library(folder.Path().string(), c.denied ? std::make_unique<DenyingReplacer>() : nullptr);
        EXPECT_TRUE(library.SaveBlocked());
        EXPECT_EQ(library.SaveBlockedReason(), c.reason);
        EXPECT_EQ(library.FilePath(), folder.File("macro.xml"));

        // As when the keyboard logic imports the keyboard's macros.
        ShapeList<MacroRecordGroup, 1> imported;
        testing::internal::CaptureStderr();
        imported.PushBack(MakeGroup(3, 1, L"from the keyboard", {{0x1E, 1, 0, L"A"}}));
        WaitUntilChangesDelivered();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(library.Save(library.recordParam, library.groupList, library.fileName));

        EXPECT_EQ(std::filesystem::symlink_status(folder.Path() / "macro.xml").type(), status.type());
        if (c.denied) {
            EXPECT_EQ(folder.Read("macro.xml"), before);
        }
        EXPECT_EQ(folder.Entries(), 1u) << "no macro.xml.bad, no temporary file";
    }
}

// A file read only in part is the user's too: what was read stays in the
// library, and the whole file is kept as macro.xml.bad before the first save
// replaces it.
TEST(MacroLibrary, AFileReadInPartIsKeptBesideBeforeItIsReplaced) {
    const std::string group = R"(<group id="1" repeat="1" name="pasted"><item name="A" code="30" delay="0" state="1"/></group>)";
    struct Case {
        const char* name;
        std::string text;
        size_t groupsRead;
        std::string reason;
    };
    const Case cases[] = {
        {"a group pasted after the record", "<?xml version=\"1.0\"?>\n<record>" + group + "</record>\n" + group, 1,
         "it holds more than its record element"},
        {"another top element", "<records>" + group + "</records>", 0, "its top element is not record"},
        {"text after the record", "<record>" + group + "</record>my notes", 1,
         "it holds more than its record element"},
        {"text in the record", "<record>" + group + "forgotten</record>", 1, "it holds something other than macro groups"},
        {"another element in a group", R"(<record><group name="x"><item code="30"/><note/></group></record>)", 1,
         "a macro group holds something other than events"},
        {"an item with content", R"(<record><group name="x"><item code="30">A</item></group></record>)", 1,
         "a macro group holds something other than events"},
        {"empty", "", 0, "its top element is not record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        folder.Write("macro.xml", c.text);
        MacroLibrary library(folder.Path().string());
        EXPECT_TRUE(library.FileDamaged());
        EXPECT_EQ(library.DamageReason(), c.reason);
        EXPECT_FALSE(library.SaveBlocked());
        EXPECT_EQ(library.groupList.Current().size(), c.groupsRead);

        library.groupList.Current().push_back(MakeGroup(2, 1, L"new", {{0x1E, 1, 10, L"A"}}));
        ASSERT_TRUE(library.Save(library.recordParam, library.groupList, library.fileName));
        EXPECT_EQ(folder.Read("macro.xml.bad"), c.text);
        EXPECT_NE(folder.Read("macro.xml").find("name=\"new\""), std::string::npos);
        MacroLibrary again(folder.Path().string());
        EXPECT_FALSE(again.FileDamaged()) << "what the library writes is read whole";
    }
}

// The write of the new content fails as on a full disk.
class FullDiskReplacer : public FileReplacer {
public:
    bool full = true;

protected:
    bool WriteAll(int descriptor, std::string_view contents) override {
        if (!full) return FileReplacer::WriteAll(descriptor, contents);
        errno = ENOSPC;
        return false;
    }
};

// A failed save is remembered, with its reason, until a save succeeds; the
// listener hears of each change, so a window can show it and hide it again.
TEST(MacroLibrary, AFailedSaveIsRememberedUntilASaveSucceeds) {
    TestFolder folder;
    folder.Write("macro.xml", Golden());
    auto replacer = std::make_unique<FullDiskReplacer>();
    FullDiskReplacer& disk = *replacer;
    MacroLibrary library(folder.Path().string(), std::move(replacer));
    EXPECT_EQ(library.SaveFailureReason(), "");
    std::vector<std::string> heard;
    library.SetSaveListener([&library, &heard] { heard.push_back(library.SaveFailureReason()); });

    ShapeList<MacroRecordGroup, 1> editor;
    editor.PushBack(MakeGroup(2, 1, L"first", {}));
    WaitUntilChangesDelivered();
    EXPECT_EQ(library.SaveFailureReason(), "no space left on device");
    editor.PushBack(MakeGroup(3, 1, L"second", {}));
    WaitUntilChangesDelivered();
    EXPECT_EQ(heard, std::vector<std::string>{"no space left on device"}) << "said once while it lasts";
    EXPECT_EQ(folder.Read("macro.xml"), Golden());

    disk.full = false;
    editor.PushBack(MakeGroup(4, 1, L"third", {}));
    WaitUntilChangesDelivered();
    EXPECT_EQ(library.SaveFailureReason(), "");
    EXPECT_EQ(heard, (std::vector<std::string>{"no space left on device", ""}));
    EXPECT_NE(folder.Read("macro.xml").find("name=\"second\""), std::string::npos);
    library.SetSaveListener({});
}

// A library that stopped saving keeps changes in memory only.
TEST(MacroLibrary, AfterStopSavingNothingIsWritten) {
    TestFolder folder;
    folder.Write("macro.xml", "<record><group name=\"a\"/></record><group/>");
    MacroLibrary library(folder.Path().string());
    library.StopSaving();
    ShapeList<MacroRecordGroup, 1> editor;
    editor.PushBack(MakeGroup(2, 1, L"new", {}));
    WaitUntilChangesDelivered();
    EXPECT_EQ(library.groupList.Current().size(), 2u);
    EXPECT_EQ(folder.Read("macro.xml"), "<record><group name=\"a\"/></record><group/>");
    EXPECT_EQ(folder.Entries(), 1u) << "no macro.xml.bad either";
}

}  // namespace
