// Two starts of keylume as two claims of one instance name: the second finds
// the first, which brings its window back.
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(SingleInstance, ASecondStartAsksTheFirstToRaise) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("keylume-test-instance");
    int raised = 0;
    SingleInstance first(name, folder.path());
    ASSERT_TRUE(first.Claim([&] { ++raised; }));

    SingleInstance second(name, folder.path());
    EXPECT_FALSE(second.Claim([] {}));
    ASSERT_TRUE(second.AskRunningToRaise());
    const QDeadlineTimer deadline(10000);
    while (raised == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(raised, 1);

    SingleInstance other(QStringLiteral("keylume-test-other"), folder.path());
    EXPECT_TRUE(other.Claim([] {})) << "another name is another program";
    EXPECT_FALSE(SingleInstance(QStringLiteral("keylume-test-nobody"), folder.path()).AskRunningToRaise(200));
}

}  // namespace

namespace {

// A lock that no running keylume answers for is left over (a crash, a full
// disk, a hand-made file): the next start takes over and says so, and a start
// after that is a second start again.
TEST(SingleInstance, ALockNobodyAnswersForIsTakenOver) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool lockHeld;  // false: the folder stays, keylume runs without the lock
    };
    const auto write = [](const char* text) {
        return [text](const fs::path& lock) { std::ofstream(lock, std::ios::binary) << text; };
    };
    const std::vector<Case> cases{
        {"empty file", write(""), true},
        {"garbage", write("\x01\xfe not a lock\n"), true},
        {"half-written", write("12"), true},
        {"empty folder", [](const fs::path& lock) { fs::create_directory(lock); }, true},
        {"folder with a file in it", [](const fs::path& lock) {
             fs::create_directory(lock);
             std::ofstream(lock / "kept") << "mine";
         }, false},
    };
    const QString name = QStringLiteral("keylume-test-stale");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const fs::path lock = folder.filePath(name + QStringLiteral("-%1.lock").arg(::getuid())).toStdString();
        c.make(lock);
        int raised = 0;
        std::string said;
        {
            SingleInstance first(name, folder.path());
            testing::internal::CaptureStderr();
            const bool claimed = first.Claim([&] { ++raised; });
            said = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(claimed);
            EXPECT_NE(said.find(lock.string()), std::string::npos) << said;
            EXPECT_EQ(fs::is_regular_file(lock), c.lockHeld);
            EXPECT_EQ(fs::exists(lock / "kept"), !c.lockHeld) << "a folder with something in it is left alone";

            SingleInstance second(name, folder.path());
            EXPECT_FALSE(second.Claim([] {})) << "the running one answers";
            ASSERT_TRUE(second.AskRunningToRaise());
            const QDeadlineTimer deadline(10000);
            while (raised == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(raised, 1);
        }
        if (c.lockHeld) {
            EXPECT_FALSE(fs::exists(lock)) << "released at the end";
            SingleInstance later(name, folder.path());
            EXPECT_TRUE(later.Claim([] {}));
        }
    }

    // A keylume that has taken its lock and does not listen yet keeps it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(name + QStringLiteral("-%1.lock").arg(::getuid()));
    QLockFile starting(path);
    ASSERT_TRUE(starting.tryLock(0));
    SingleInstance later(name, folder.path());
    EXPECT_FALSE(later.Claim([] {}));
    EXPECT_TRUE(QFileInfo(path).isFile());
}

}  // namespace
