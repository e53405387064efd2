// Reading and replacing a file in one step: a failure at any step leaves the
// old file as it was and no temporary file behind; what is written is readable
// by its owner only; a symbolic link is written through; temporary files that
// a killed save left are removed, those of a running save are not.
#include "macro/FileReplacer.h"
#include "MacroTestFolder.h"
#include "SaveTargets.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

enum class Step { None, Create, Write, Flush, Close, Rename };

// Fails the chosen step, as a full disk or a vanished folder would.
class FailingReplacer : public FileReplacer {
public:
    explicit FailingReplacer(Step failing) : failing_(failing) {}

protected:
    int CreateTemporary(std::string& pathTemplate) override {
        return failing_ == Step::Create ? -1 : FileReplacer::CreateTemporary(pathTemplate);
    }
    bool WriteAll(int descriptor, std::string_view contents) override {
        if (failing_ == Step::Write) return FileReplacer::WriteAll(descriptor, contents.substr(0, 3)) && false;
        return FileReplacer::WriteAll(descriptor, contents);
    }
    bool Flush(int descriptor) override { return failing_ != Step::Flush && FileReplacer::Flush(descriptor); }
    bool Close(int descriptor) override { return FileReplacer::Close(descriptor) && failing_ != Step::Close; }
    bool Rename(const std::string& from, const std::string& to) override {
        return failing_ != Step::Rename && FileReplacer::Rename(from, to);
    }

private:
    Step failing_;
};

TEST(FileReplacer, AFailedStepLeavesTheOldFileAndNoTemporaryFile) {
    for (Step step : {Step::Create, Step::Write, Step::Flush, Step::Close, Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        TestFolder folder;
        folder.Write("macro.xml", "old contents");
        FailingReplacer replacer(step);
        EXPECT_FALSE(replacer.Replace(folder.File("macro.xml"), "new contents"));
        EXPECT_EQ(folder.Read("macro.xml"), "old contents");
        EXPECT_EQ(folder.Entries(), 1u);
    }
}

// Notes the permissions of the temporary file while it is written.
class WatchingReplacer : public FileReplacer {
public:
    std::vector<unsigned> modesWhileWritten;

protected:
    bool WriteAll(int descriptor, std::string_view contents) override {
        struct stat info {};
        ::fstat(descriptor, &info);
        modesWhileWritten.push_back(info.st_mode & 07777);
        return FileReplacer::WriteAll(descriptor, contents);
    }
};

TEST(FileReplacer, ANewFileIsPrivateAndAReplacedOneKeepsItsPermissions) {
    struct Case {
        const char* name;
        int oldMode;  // -1: no file yet
        FileReplacer::Permissions permissions;
        unsigned expected;
    };
    const Case cases[] = {
        {"new file", -1, FileReplacer::Permissions::KeepOld, 0600},
        {"new private file", -1, FileReplacer::Permissions::Private, 0600},
        {"readable by all", 0644, FileReplacer::Permissions::KeepOld, 0644},
        {"owner only", 0600, FileReplacer::Permissions::KeepOld, 0600},
        {"group", 0640, FileReplacer::Permissions::KeepOld, 0640},
        {"made private", 0644, FileReplacer::Permissions::Private, 0600},
    };
    // Even a umask that lets everyone read: the file holds recorded keystrokes.
    const mode_t oldUmask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        if (c.oldMode >= 0) {
            folder.Write("macro.xml", "old");
            ::chmod(folder.File("macro.xml").c_str(), static_cast<mode_t>(c.oldMode));
        }
        WatchingReplacer replacer;
        ASSERT_TRUE(replacer.Replace(folder.File("macro.xml"), "second, longer", c.permissions));
        EXPECT_EQ(folder.Read("macro.xml"), "second, longer");
        EXPECT_EQ(folder.Mode("macro.xml"), c.expected);
        EXPECT_EQ(replacer.modesWhileWritten, std::vector<unsigned>{0600});
        EXPECT_EQ(folder.Entries(), 1u);
    }
    ::umask(oldUmask);
}

// macro.xml as a link into a folder of its own (a synced folder): the file the
// link leads to is replaced there, with its permissions, and the link stays.
TEST(FileReplacer, ASymbolicLinkIsWrittenThroughToItsTarget) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, where it points
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute link", {{"macro.xml", "@synced/macro.xml"}}, true},
        {"relative link", {{"macro.xml", "synced/macro.xml"}}, true},
        {"chain of links", {{"macro.xml", "link.xml"}, {"link.xml", "synced/macro.xml"}}, true},
        {"link to a file not there yet", {{"macro.xml", "synced/macro.xml"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        std::filesystem::create_directory(folder.Path() / "synced");
        if (c.targetExists) {
            folder.Write("synced/macro.xml", "old");
            ::chmod(folder.File("synced/macro.xml").c_str(), 0640);
        }
        for (const auto& [link, to] : c.links) {
            const std::string where = to.front() == '@' ? folder.File(to.substr(1)) : to;
            std::filesystem::create_symlink(where, folder.Path() / link);
        }
        FileReplacer replacer;
        ASSERT_TRUE(replacer.Replace(folder.File("macro.xml"), "new"));
        EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "macro.xml"));
        EXPECT_EQ(folder.Read("synced/macro.xml"), "new");
        EXPECT_EQ(folder.Mode("synced/macro.xml"), c.targetExists ? 0640u : 0600u);
        EXPECT_EQ(folder.Entries(), 1 + c.links.size());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "synced"),
                                std::filesystem::directory_iterator()),
                  1);
    }

    TestFolder folder;
    std::filesystem::create_symlink("macro.xml", folder.Path() / "macro.xml");
    FileReplacer replacer;
    EXPECT_FALSE(replacer.Replace(folder.File("macro.xml"), "new")) << "a link to itself leads nowhere";
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "macro.xml"));
}

// Only a regular file or a new name is replaced: a device, a named pipe, a
// socket or a folder never is, nor is a link that another user planted or a
// file of theirs that a link leads to.
void ExpectReplacedOnlyWhereAllowed(bool asRoot) {
    ExpectSavesOnlyWhereAllowed(
        asRoot, [] { return MakeTestFolder("keylume-test-"); },
        [](const std::string& name, std::string& reason) {
            FileReplacer replacer;
            const bool replaced = replacer.Replace(name, "new");
            reason = replacer.FailureReason();
            return replaced;
        },
        "new");
}

TEST(FileReplacer, ReplacesOnlyARegularFileOrANewName) { ExpectReplacedOnlyWhereAllowed(false); }

TEST(FileReplacer, NeverWritesThroughWhatAnotherUserPlanted) { ExpectReplacedOnlyWhereAllowed(true); }

// Under sudo, a file of the user's stays the user's: its owner and group are
// kept with its permissions. A private copy is root's alone.
TEST(FileReplacer, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    TestFolder folder;
    folder.Write("macro.xml", "old");
    ASSERT_EQ(::chown(folder.File("macro.xml").c_str(), save_targets::Nobody(), save_targets::NoGroup()), 0);
    ASSERT_EQ(::chmod(folder.File("macro.xml").c_str(), 0640), 0);
    folder.Write("macro.xml.bad", "old");
    ASSERT_EQ(::chown(folder.File("macro.xml.bad").c_str(), save_targets::Nobody(), save_targets::NoGroup()), 0);
    FileReplacer replacer;
    ASSERT_TRUE(replacer.Replace(folder.File("macro.xml"), "new"));
    ASSERT_TRUE(replacer.Replace(folder.File("macro.xml.bad"), "root's", FileReplacer::Permissions::Private));
    struct stat kept {}, made {};
    ASSERT_EQ(::stat(folder.File("macro.xml").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_uid, save_targets::Nobody());
    EXPECT_EQ(kept.st_gid, save_targets::NoGroup());
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(folder.File("macro.xml.bad").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, 0u);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
}

// Temporary files of killed saves are removed; one that a running save holds
// locked (here this test) and files that only look alike stay.
TEST(FileReplacer, RemovesTheTemporaryFilesOfKilledSavesOnly) {
    TestFolder folder;
    const std::vector<std::string> abandoned{"macro.xml.saving-Ab12Zx", "macro.xml.saving-000000"};
    const std::vector<std::string> kept{"macro.xml.saving-Runs01", "macro.xml.saving-Ab12", "macro.xml.saving-Ab_12Z",
                                        "macro.xml.saving-Ab12Zxy", "other.xml.saving-Ab12Zx", "macro.xml.backup",
                                        "macro.xml.bad"};
    for (const std::string& name : abandoned) folder.Write(name, "a whole library");
    for (const std::string& name : kept) folder.Write(name, "kept");
    const int running = ::open(folder.File("macro.xml.saving-Runs01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    FileReplacer replacer;
    ASSERT_TRUE(replacer.Replace(folder.File("macro.xml"), "new"));
    for (const std::string& name : abandoned) EXPECT_FALSE(folder.Has(name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(folder.Read(name), "kept") << name;
    EXPECT_EQ(folder.Entries(), kept.size() + 1);
    ::close(running);

    // Once the other save has ended without renaming it, its file goes too.
    ASSERT_TRUE(replacer.Replace(folder.File("macro.xml"), "newer"));
    EXPECT_FALSE(folder.Has("macro.xml.saving-Runs01"));
}

TEST(FileReplacer, ReadTellsAMissingFileFromOneThatCannotBeRead) {
    using Outcome = FileReadResult::Outcome;
    struct Case {
        const char* name;
        std::function<void(const TestFolder&)> make;
        const char* file;
        Outcome outcome;
        std::string reason;
    };
    const auto link = [](const char* to) {
        return [to](const TestFolder& f) { std::filesystem::create_symlink(to, f.Path() / "macro.xml"); };
    };
    const Case cases[] = {
        {"regular file", [](const TestFolder& f) { f.Write("macro.xml", "bytes"); }, "macro.xml", Outcome::Read, ""},
        {"no file", [](const TestFolder&) {}, "macro.xml", Outcome::Missing, ""},
        {"link to no file", link("gone.xml"), "macro.xml", Outcome::Missing, ""},
        {"folder", [](const TestFolder& f) { std::filesystem::create_directory(f.Path() / "macro.xml"); }, "macro.xml",
         Outcome::Failed, "it is a folder"},
        {"named pipe", [](const TestFolder& f) { ::mkfifo(f.File("macro.xml").c_str(), 0600); }, "macro.xml",
         Outcome::Failed, "it is not a regular file"},
        {"link loop", link("macro.xml"), "macro.xml", Outcome::Failed, "too many levels of symbolic links"},
        {"file in the way", [](const TestFolder& f) { f.Write("file", ""); }, "file/macro.xml", Outcome::Failed,
         "not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        c.make(folder);
        std::string contents = "stale";
        const FileReadResult read = ReadWholeFile(folder.File(c.file), contents);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(contents, c.outcome == Outcome::Read ? "bytes" : "");
    }
}

// A read with a limit refuses a larger file by its size, unread, and one whose
// size says less than it holds (a file of /proc says 0) as soon as it passes
// the limit.
TEST(FileReplacer, ReadRefusesAFileLargerThanItsLimit) {
    TestFolder folder;
    folder.Write("ten.xml", "0123456789");
    const struct {
        std::string path;
        uint64_t largest;
        const char* reason;
    } cases[] = {
        {folder.File("ten.xml"), 10, ""},
        {folder.File("ten.xml"), 9, "it is larger than 9 bytes"},
        {folder.File("ten.xml"), 0, "it is larger than 0 bytes"},
        {"/proc/self/status", 16, "it is larger than 16 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.largest));
        std::string contents = "stale";
        const FileReadResult read = ReadWholeFile(c.path, contents, c.largest);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(contents, *c.reason ? "" : "0123456789");
    }
}

TEST(FileReplacer, FailsInAFolderThatDoesNotExist) {
    TestFolder folder;
    FileReplacer replacer;
    EXPECT_FALSE(replacer.Replace(folder.File("missing/macro.xml"), "x"));
    std::string contents;
    EXPECT_FALSE(ReadWholeFile(folder.File("missing/macro.xml"), contents));
}

}  // namespace
