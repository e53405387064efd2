// The keyboard's lock between programs: it excludes another holder of the
// same key, in another process too, for no longer than the wait; keys are
// apart; without a usable runtime folder it still locks, also when another
// user has taken the usual folder's name; and however many keys are used,
// the lock files stay few.
#include "device/CrossProcessLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

// Points XDG_RUNTIME_DIR at a folder of the test's own, and back afterwards.
class CrossProcessLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) saved_ = runtime;
        std::string folder = (std::filesystem::temp_directory_path() / "keylume-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        folder_ = folder;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(folder_);
    }
    std::optional<std::string> saved_;
    std::string folder_;
};

TEST_F(CrossProcessLockTest, ASecondHolderWaitsForTheFirst) {
    std::optional<CrossProcessLock> first(std::in_place, "keyboard a", milliseconds(0));
    ASSERT_TRUE(first->Held());
    const auto start = std::chrono::steady_clock::now();
    const CrossProcessLock second("keyboard a", milliseconds(50));
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Failure(), "another program is changing the keyboard");
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));
    EXPECT_TRUE(CrossProcessLock("keyboard b", milliseconds(0)).Held()) << "another key is another lock";
    EXPECT_TRUE(CrossProcessLock("", milliseconds(0)).Held()) << "no key, nothing to lock";
    first.reset();
    EXPECT_TRUE(CrossProcessLock("keyboard a", milliseconds(0)).Held());
    EXPECT_EQ((std::filesystem::status(folder_ + "/keylume").permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
}

TEST_F(CrossProcessLockTest, AnotherProcessIsKeptOutAndAProcessThatDiesGivesItBack) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const CrossProcessLock held("keyboard a", milliseconds(0));
        const char byte = held.Held() ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        ::pause();  // until killed, holding the lock
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_FALSE(CrossProcessLock("keyboard a", milliseconds(20)).Held());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(CrossProcessLock("keyboard a", milliseconds(0)).Held());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(CrossProcessLockTest, AnUnusableRuntimeFolderFallsBackToAPrivateTemporaryFolder) {
    for (const char* runtime : {"/nonexistent/runtime", "relative/runtime"}) {
        SCOPED_TRACE(runtime);
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        const CrossProcessLock first("keyboard a", milliseconds(0));
        ASSERT_TRUE(first.Held());
        EXPECT_FALSE(CrossProcessLock("keyboard a", milliseconds(0)).Held());
    }
}

TEST_F(CrossProcessLockTest, ManyKeysShareOneLockFile) {
    for (int key = 0; key < 300; ++key) {
        const CrossProcessLock lock("state file " + std::to_string(key), milliseconds(0));
        ASSERT_TRUE(lock.Held());
    }
    const auto files = std::distance(std::filesystem::directory_iterator(folder_ + "/keylume"),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1);
}

// Whether two processes of a user (a made-up uid, so the test has its own
// /tmp/keylume-UID) exclude each other while /tmp/keylume-UID is as planted:
// the exit status of a child that takes the lock and then tries it again
// from a grandchild, 0 when the grandchild was kept out.
int ExcludesWithPlantedFolder(uid_t user) {
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    if (::setgid(65534) != 0 || ::setuid(user) != 0) ::_exit(101);
    ::unsetenv("XDG_RUNTIME_DIR");
    const CrossProcessLock first("keyboard a", milliseconds(0));
    if (!first.Held()) ::_exit(102);
    const pid_t grandchild = ::fork();
    if (grandchild == 0) ::_exit(CrossProcessLock("keyboard a", milliseconds(20)).Held() ? 1 : 0);
    int status = 0;
    ::waitpid(grandchild, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 103);
}

TEST(CrossProcessLockFolderTest, AnotherUserCannotSwitchLockingOffByTakingTheFolderName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    namespace fs = std::filesystem;
    const uid_t user = 200000 + static_cast<uid_t>(::getpid() % 100000);
    const std::string usual = "/tmp/keylume-" + std::to_string(user);
    const auto removeAll = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator("/tmp"))
            if (entry.path().filename().string().starts_with("keylume-" + std::to_string(user))) fs::remove_all(entry);
    };
    const std::string own = usual + ".own";  // a folder of the user's, for a link to point at
    const struct {
        const char* name;
        std::function<void()> plant;
    } plants[] = {
        {"another user's folder", [&] {
             ASSERT_EQ(::mkdir(usual.c_str(), 0777), 0);
             ASSERT_EQ(::chown(usual.c_str(), 65534, 65534), 0);
         }},
        {"another user's link to a folder of ours", [&] {
             ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
             ASSERT_EQ(::chown(own.c_str(), user, 65534), 0);
             ASSERT_EQ(::symlink(own.c_str(), usual.c_str()), 0);
             ASSERT_EQ(::lchown(usual.c_str(), 65534, 65534), 0);
         }},
        {"our folder left open to everyone", [&] {
             ASSERT_EQ(::mkdir(usual.c_str(), 0777), 0);
             ASSERT_EQ(::chmod(usual.c_str(), 0777), 0);
             ASSERT_EQ(::chown(usual.c_str(), user, 65534), 0);
         }},
    };
    for (const auto& planted : plants) {
        SCOPED_TRACE(planted.name);
        removeAll();
        planted.plant();
        EXPECT_EQ(ExcludesWithPlantedFolder(user), 0);
        EXPECT_EQ(ExcludesWithPlantedFolder(user), 0) << "the fallback folder is found again";
        int fallbacks = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator("/tmp")) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("keylume-" + std::to_string(user) + "-")) continue;
            struct stat status {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_uid, user);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            ++fallbacks;
        }
        EXPECT_EQ(fallbacks, 1);
    }
    removeAll();
}

}  // namespace
