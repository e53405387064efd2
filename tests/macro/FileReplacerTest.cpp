// Replacing a file in one step: a failure at any step leaves the old file as
// it was and no temporary file behind.
#include "macro/FileReplacer.h"
#include "MacroTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(FileReplacer, ReplacesWholeAndKeepsPermissions) {
    TestFolder folder;
    FileReplacer replacer;
    ASSERT_TRUE(replacer.Replace(folder.File("new.xml"), "first"));
    struct stat info {};
    ASSERT_EQ(::stat(folder.File("new.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ::chmod(folder.File("new.xml").c_str(), 0600);
    ASSERT_TRUE(replacer.Replace(folder.File("new.xml"), "second, longer"));
    ASSERT_EQ(::stat(folder.File("new.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.Read("new.xml"), "second, longer");
    EXPECT_EQ(folder.Entries(), 1u);
}

TEST(FileReplacer, FailsInAFolderThatDoesNotExist) {
    TestFolder folder;
    FileReplacer replacer;
    EXPECT_FALSE(replacer.Replace(folder.File("missing/macro.xml"), "x"));
    std::string contents;
    EXPECT_FALSE(ReadWholeFile(folder.File("missing/macro.xml"), contents));
}

}  // namespace
