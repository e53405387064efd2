// The keyboard's lock between programs: it excludes another holder of the
// same key, in another process too, for no longer than the wait; keys are
// apart; and without a usable runtime folder it still locks.
#include "device/CrossProcessLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace
