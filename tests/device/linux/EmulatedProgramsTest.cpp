// keylumectl and keylume, as built and without --simulate, on the emulated
// kernel: they start under the same preload, find the keyboard through
// libudev and talk to its firmware through hidraw ioctls.
#include "EmulatedKernel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Finished {
    int exit = -1;
    std::string out;
    std::string err;
};

// A folder of its own holding a copy of the program, its output files and
// what else the test puts there.
class EmulatedProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "keylume-emulated-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        fs::remove_all(folder_);
        EXPECT_EQ(kernel_.Firmware().OtherRequests(), 0u);
        EXPECT_EQ(kernel_.Firmware().BadFeatureRequests(), 0u);
    }

    // Starts program from the folder with arguments and the test's
    // environment plus extra; its output goes to out.txt and err.txt. With
    // asNobody (and when the test runs as root) the child becomes the
    // unprivileged user first.
    pid_t Start(const fs::path& program, std::vector<std::string> arguments, std::vector<std::string> extra = {},
                bool asNobody = false) {
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = std::move(extra);
        for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
        std::vector<char*> argv, envp;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string out = (folder_ / "out.txt").string(), err = (folder_ / "err.txt").string();
        const bool dropPrivileges = asNobody && ::geteuid() == 0;
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFile < 0 || errFile < 0 || ::dup2(outFile, 1) < 0 || ::dup2(errFile, 2) < 0) ::_exit(126);
        if (dropPrivileges && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(125);
        if (::chdir(folder_.c_str()) != 0) ::_exit(124);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    Finished Finish(pid_t pid) {
        Finished finished;
        int status = 0;
        ::waitpid(pid, &status, 0);
        finished.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        finished.out = ReadWhole(folder_ / "out.txt");
        finished.err = ReadWhole(folder_ / "err.txt");
        return finished;
    }

    // Waits (at most 20 s) until the running program's output holds text.
    bool Printed(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadWhole(folder_ / "out.txt").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    fs::path CopyKeylumectl() {
        const fs::path copy = folder_ / "keylumectl";
        fs::copy_file(KEYLUMECTL, copy);
        std::ofstream(folder_ / "config.xml") << "<?xml version=\"1.0\"?><funkey/>\n";
        return copy;
    }

    // Whether the firmware was asked for the device information.
    bool DeviceInformationWasRead() const {
        for (const RecordedReport& report : kernel_.Firmware().Record())
            if (report.direction == RecordedReport::Direction::SetFeature &&
                report.report[firmware::kFrameCommandAt] == (firmware::kReadFlag | 1))
                return true;
        return false;
    }

    EmulatedKernel kernel_;
    fs::path folder_;
};

TEST_F(EmulatedProgramsTest, KeylumectlChangesTheKeyboardAndWatchesItComeAndGo) {
    const fs::path keylumectl = CopyKeylumectl();
    kernel_.Plug(EmulatedDevice::OtherVendor);
    kernel_.Plug(EmulatedDevice::Keyboard);
    const Finished profile = Finish(Start(keylumectl, {"profile", "2"}));
    EXPECT_EQ(profile.exit, 0) << profile.err;
    EXPECT_EQ(profile.out, "profile 2 is active\n");
    EXPECT_EQ(kernel_.Firmware().Memory().activeProfile, 2);

    const pid_t watch = Start(keylumectl, {"--json", "watch"});
    ASSERT_TRUE(Printed("\"state\":2}"));
    kernel_.Unplug(EmulatedDevice::Keyboard);
    ASSERT_TRUE(Printed("\"state\":0}"));
    kernel_.Unplug(EmulatedDevice::OtherVendor);
    kernel_.Plug(EmulatedDevice::OtherVendor);
    kernel_.Plug(EmulatedDevice::Keyboard);
    ASSERT_TRUE(Printed("\"profiles\""));
    ::kill(watch, SIGTERM);
    const Finished watched = Finish(watch);
    EXPECT_EQ(watched.exit, 0) << watched.err;
    // Only the keyboard's own arrival and removal show; its reconnection is read whole again.
    EXPECT_EQ(watched.out, "{\"event\":\"connection\",\"state\":2}\n"
                           "{\"event\":\"connection\",\"state\":0}\n"
                           "{\"event\":\"connection\",\"state\":1}\n"
                           "{\"event\":\"profiles\",\"count\":3,\"active\":2}\n");
}

// umockdev's nodes are plain files in the testbed's /dev, and root opens any
// file: the node's mode is taken away and, as root, keylumectl runs as the
// unprivileged user "nobody" (65534), so the kernel itself refuses the open
// with EACCES; nothing is injected. A node that only reads (a rule that gave
// too little) is as good as none: nothing could be changed.
TEST_F(EmulatedProgramsTest, ADeniedNodeReachesTheUserAsThePermissionMessage) {
    const fs::path keylumectl = CopyKeylumectl();
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    if (::geteuid() == 0) {
        for (const fs::path& path : {folder_, folder_ / "keylumectl", folder_ / "config.xml"})
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    kernel_.Plug(EmulatedDevice::Keyboard);
    for (const mode_t mode : {0000, 0444}) {
        SCOPED_TRACE(mode);
        kernel_.SetNodeMode("/dev/hidraw3", mode);
        const Finished info = Finish(Start(keylumectl, {"info"}, {}, true));
        EXPECT_EQ(info.exit, 4) << info.err;
        EXPECT_NE(info.err.find("a keyboard is there but cannot be opened: permission denied"), std::string::npos)
            << info.err;
        EXPECT_NE(info.err.find("70-keylume.rules"), std::string::npos) << info.err;
        EXPECT_EQ(info.out, "");
    }
    EXPECT_TRUE(kernel_.Firmware().Record().empty());
}

#ifdef KEYLUME_PROGRAM
// The PNG's width and height, from its header chunk; 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path) {
    const std::string bytes = ReadWhole(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto number = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    return {number(16), number(20)};
}

TEST_F(EmulatedProgramsTest, KeylumeTakesItsScreenshotOfTheKeyboard) {
    const fs::path keylume = folder_ / "keylume";
    fs::copy_file(KEYLUME_PROGRAM, keylume);
    fs::create_symlink(KEYLUME_SOURCE_DIR "/uires", folder_ / "uires");
    std::ofstream(folder_ / "config.xml") << "<?xml version=\"1.0\"?><local language=\"en\"/>\n";
    kernel_.Plug(EmulatedDevice::Keyboard);
    const fs::path picture = folder_ / "keylume.png";
    const Finished run = Finish(Start(keylume, {"--screenshot=" + picture.string()},
                                      {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder_.string(),
                                       "TMPDIR=" + folder_.string()}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(PngSize(picture), (std::pair<uint32_t, uint32_t>{1120, 700}));
    EXPECT_TRUE(DeviceInformationWasRead());
}
#endif

}  // namespace
