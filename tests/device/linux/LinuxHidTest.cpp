// The hidraw backend without hardware: which node a device path names, what
// udev actions and open errors mean, opening and closing nodes in a folder of
// stand-in files, transfers that must fail, and enumeration and watching on a
// machine that may have no HID device at all.
#include "device/linux/HidrawPaths.h"
#include "device/linux/LinuxHidPlatform.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

namespace {

using namespace std::string_literals;

constexpr const wchar_t* kKeyboardPath =
    L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3";

// F_GETFL returns the open file status flags, and masking them with O_ACCMODE leaves only
// O_RDONLY, O_WRONLY or O_RDWR. That lets a test show that a handle was opened for one direction
// only.
int AccessMode(HidHandle handle) { return ::fcntl(static_cast<int>(handle), F_GETFL) & O_ACCMODE; }

// F_GETFD returns the descriptor flags rather than the status flags, and FD_CLOEXEC is the only
// one defined. It is set when the descriptor is closed automatically across exec.
bool ClosesOnExec(HidHandle handle) { return (::fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC) != 0; }

// A path for a failure message, with every character outside printable ASCII
// as \x{hex}.
std::string Printable(const std::wstring& path) {
    std::string text;
    for (const wchar_t c : path) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escape[16];
            // Each character above 0x7E or below 0x20 is escaped with its numeric value, so a
            // fullwidth three becomes "\x{ff13}" and an embedded NUL becomes "\x{0}". The 16-byte
            // buffer holds the longest form: eight hex digits of a 32-bit wchar_t, plus the
            // braces, the backslash and the terminator.
            std::snprintf(escape, sizeof escape, "\\x{%lx}", static_cast<unsigned long>(c));
            text += escape;
        }
    }
    return text;
}

// The accepted paths cover USB, a hub, Bluetooth, I2C, uhid and a bare "hidraw4". The refused ones
// include a trailing slash, missing or non-ASCII digits, a changed case, a Windows-style path,
// ".." components and embedded NULs, so only an exact trailing hidrawN with ASCII digits names a
// node.
TEST(HidrawPaths, DeviceNodeOfDevicePath) {
    struct Case {
        std::wstring path;
        std::optional<std::string> node;
    };
    // The cases with embedded NULs use the s suffix, which builds a std::wstring that keeps the
    // NUL and everything after it. A plain wide literal would be cut at the NUL and test a
    // different path.
    const Case cases[] = {
        {kKeyboardPath, "/dev/hidraw3"},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:1A2C:1512.0004/hidraw/hidraw0", "/dev/hidraw0"},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.3/0003:1A2C:1111.0011/hidraw/hidraw17",
         "/dev/hidraw17"},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.0/bluetooth/hci0/hci0:256/0005:046D:B342.000A/hidraw/"
         L"hidraw12",
         "/dev/hidraw12"},
        {L"/devices/pci0000:00/0000:00:15.1/i2c_designware.1/i2c-2/i2c-ELAN0001:00/0018:04F3:3140.0001/hidraw/hidraw1",
         "/dev/hidraw1"},
        {L"/devices/virtual/misc/uhid/0003:1A2C:1512.000B/hidraw/hidraw5", "/dev/hidraw5"},
        {L"hidraw4", "/dev/hidraw4"},
        // Not a hidraw node.
        {L"", std::nullopt},
        {L"/", std::nullopt},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw", std::nullopt},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw", std::nullopt},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3/", std::nullopt},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/input/input12", std::nullopt},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/input/input12/event5", std::nullopt},
        {L"/devices/x/hidraw/hidraw3a", std::nullopt},
        {L"/devices/x/hidraw/hidraw-1", std::nullopt},
        {L"/devices/x/hidraw/hidraw 3", std::nullopt},
        {L"/devices/x/hidraw/HIDRAW3", std::nullopt},
        {L"/devices/x/hidraw/hidraw\uff13", std::nullopt},  // a fullwidth digit
        {L"/devices/x/hidraw/hidraw\u0663", std::nullopt},  // an Arabic-Indic digit
        {L"\\\\?\\hid#vid_1a2c&pid_1512&mi_03#7&2b4f0a1c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", std::nullopt},
        // Paths that could lead out of the device folder or cut the node name short.
        {L"/devices/x/../../../etc/hidraw3", std::nullopt},
        {L"/devices/x/hidraw/..hidraw3", std::nullopt},
        {L"/devices/x/hidraw/hidraw3/../hidraw4", std::nullopt},
        {L"/devices/x/hidraw/hidraw3\0/x"s, std::nullopt},
        {L"/devices/x/hidraw/\0hidraw3"s, std::nullopt},
    };
    for (const Case& c : cases) {
        // A wide string cannot be streamed into the trace, so Printable turns it into narrow text.
        // It also makes the NULs and non-ASCII digits visible in the failure message.
        SCOPED_TRACE(Printable(c.path));
        EXPECT_EQ(hidraw::HidrawNodeFromDevicePath(c.path), c.node);
    }
    EXPECT_EQ(hidraw::HidrawNodeFromDevicePath(kKeyboardPath, "/tmp/nodes"), "/tmp/nodes/hidraw3");
}

// WidenDevicePath turns the narrow byte path that udev reports into the wide path the platform
// works with, one byte to one character.
TEST(HidrawPaths, WideningKeepsEveryByte) {
    const std::string devpath = "/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3";
    EXPECT_EQ(hidraw::WidenDevicePath(devpath), kKeyboardPath);
    // A byte above 0x7F stays one character of that value, not a negative one.
    EXPECT_EQ(hidraw::WidenDevicePath("/devices/\xe9/hidraw2"), L"/devices/\u00e9/hidraw2");
    // A non-ASCII character in an earlier component does not stop the trailing hidraw2 from being
    // found.
    EXPECT_EQ(hidraw::HidrawNodeFromDevicePath(hidraw::WidenDevicePath("/devices/\xe9/hidraw2")), "/dev/hidraw2");
}

// Only the exact lowercase words "add" and "remove" become an arrival or a removal. Other udev
// actions, a changed case, a suffix, a trailing space, an empty string and a null pointer are all
// ignored.
TEST(HidrawPaths, UdevActions) {
    struct Case {
        const char* action;
        std::optional<HidNoticeKind> kind;
    };
    const Case cases[] = {
        {"add", HidNoticeKind::Arrival}, {"remove", HidNoticeKind::Removal}, {"change", std::nullopt},
        {"bind", std::nullopt},          {"unbind", std::nullopt},           {"move", std::nullopt},
        {"online", std::nullopt},        {"offline", std::nullopt},          {"", std::nullopt},
        {"ADD", std::nullopt},           {"added", std::nullopt},            {"remove ", std::nullopt},
        {nullptr, std::nullopt},
    };
    // The action is printed through "(null)" because streaming a null const char* into the failure
    // message is undefined behaviour.
    for (const Case& c : cases)
        EXPECT_EQ(hidraw::HidNoticeKindFromUdevAction(c.action), c.kind) << (c.action ? c.action : "(null)");
}

// EACCES and EPERM count as refused permission, while ENOENT, ENODEV and ENXIO count as no such
// device. Every other code falls back to Failed, including 0, which is no error at all.
TEST(HidrawPaths, OpenErrors) {
    struct Case {
        int error;
        HidOpenError reason;
    };
    const Case cases[] = {
        {EACCES, HidOpenError::PermissionDenied}, {EPERM, HidOpenError::PermissionDenied},
        {ENOENT, HidOpenError::NotFound},         {ENODEV, HidOpenError::NotFound},
        {ENXIO, HidOpenError::NotFound},          {EBUSY, HidOpenError::Failed},
        {EIO, HidOpenError::Failed},              {EMFILE, HidOpenError::Failed},
        {EROFS, HidOpenError::Failed},            {0, HidOpenError::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hidraw::HidOpenErrorFromErrno(c.error), c.reason) << "errno " << c.error;
}

// The paths here either name a node that should not exist under /dev or are not hidraw paths at
// all. Both directions must fail as NotFound without opening anything, and the "../../null" case
// must not reach /dev/null.
TEST(LinuxHidPlatform, OpenOfPathWithoutNodeIsNotFound) {
    LinuxHidPlatform platform;
    const std::wstring paths[] = {
        L"/devices/virtual/misc/uhid/0003:1A2C:1512.00FF/hidraw/hidraw987654",
        L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/input/input12",
        L"\\\\?\\hid#vid_1a2c&pid_1512&mi_03#7&2b4f0a1c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
        L"/devices/x/hidraw/../../null",
    };
    for (const std::wstring& path : paths) {
        for (const HidAccess access : {HidAccess::Read, HidAccess::Write}) {
            SCOPED_TRACE(Printable(path));
            HidOpenError error = HidOpenError::None;
            EXPECT_EQ(platform.Open(path, access, &error), kInvalidHidHandle);
            EXPECT_EQ(error, HidOpenError::NotFound);
            // A null error pointer is allowed: Open must still fail without writing a reason
            // through it.
            EXPECT_EQ(platform.Open(path, access, nullptr), kInvalidHidHandle);
        }
    }
}

// 0, the invalid handle, a negative value and values beyond INT_MAX cannot name an open hidraw
// descriptor. Every call must refuse them before any system call is made.
TEST(LinuxHidPlatform, NoHandleNeverReachesTheSystem) {
    LinuxHidPlatform platform;
    // This records whether standard input is open now, so the check after the loop can show that
    // Close(0) left it alone.
    const bool inputWasOpen = ::fcntl(0, F_GETFD) != -1;
    const HidHandle handles[] = {0, kInvalidHidHandle, -2, static_cast<HidHandle>(INT_MAX) + 1,
                                 static_cast<HidHandle>(INT_MAX) + 3};
    for (const HidHandle handle : handles) {
        SCOPED_TRACE(handle);
        uint8_t report[kHidReportSize] = {0, 0xAA};
        EXPECT_FALSE(platform.SetFeature(handle, report, sizeof report));
        EXPECT_FALSE(platform.GetFeature(handle, report, sizeof report));
        EXPECT_EQ(report[1], 0xAA);
        // CancelIo returns nothing, so here it only has to run on each bad handle without touching
        // a descriptor.
        platform.CancelIo(handle);
        EXPECT_FALSE(platform.Close(handle));
    }
    // Handle 0 is "no handle", not the standard input.
    EXPECT_EQ(::fcntl(0, F_GETFD) != -1, inputWasOpen);
}

// A device folder of stand-in nodes: plain files that open like nodes but
// answer no HID request.
class LinuxHidNodeFolder : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place inside pattern's buffer, so on success pattern holds
    // the name of the new private folder. On failure, the errno text explains why.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "keylume-hidraw-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::error_code(errno, std::generic_category()).message();
        folder_ = pattern;
        // Only the file's name matters, because it matches the node that kKeyboardPath names. Its
        // content answers no HID request.
        std::ofstream(folder_ / "hidraw3") << "stand-in";
        // Built here rather than as a plain member because the node folder it is given exists only
        // after mkdtemp.
        platform_.emplace(folder_.string());
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    std::optional<LinuxHidPlatform> platform_;
};

TEST_F(LinuxHidNodeFolder, OpensEachDirectionOnItsOwnDescriptor) {
    // The reason is preset to Failed, so the check that it is None proves Open wrote it on
    // success. The same is done for the writer.
    HidOpenError error = HidOpenError::Failed;
    const HidHandle reader = platform_->Open(kKeyboardPath, HidAccess::Read, &error);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(error, HidOpenError::None);
    error = HidOpenError::Failed;
    const HidHandle writer = platform_->Open(kKeyboardPath, HidAccess::Write, &error);
    ASSERT_GT(writer, 0);
    EXPECT_EQ(error, HidOpenError::None);

    EXPECT_NE(reader, writer);
    EXPECT_EQ(AccessMode(reader), O_RDONLY);
    EXPECT_EQ(AccessMode(writer), O_WRONLY);
    EXPECT_TRUE(ClosesOnExec(reader));
    EXPECT_TRUE(ClosesOnExec(writer));

    EXPECT_TRUE(platform_->Close(reader));
    EXPECT_TRUE(platform_->Close(writer));
    // fcntl on the closed reader must fail, which shows that Close released the descriptor and not
    // only the handle.
    EXPECT_EQ(::fcntl(static_cast<int>(reader), F_GETFD), -1);
}

// A plain file rejects the feature ioctls, and both transfers must report that refusal as a
// failure.
TEST_F(LinuxHidNodeFolder, RefusedRequestIsAFailedTransfer) {
    const HidHandle reader = platform_->Open(kKeyboardPath, HidAccess::Read, nullptr);
    const HidHandle writer = platform_->Open(kKeyboardPath, HidAccess::Write, nullptr);
    ASSERT_GT(reader, 0);
    ASSERT_GT(writer, 0);
    uint8_t report[kHidReportSize] = {};
    EXPECT_FALSE(platform_->SetFeature(writer, report, sizeof report));
    EXPECT_FALSE(platform_->GetFeature(reader, report, sizeof report));
    EXPECT_TRUE(platform_->Close(reader));
    EXPECT_TRUE(platform_->Close(writer));
}

// Root opens any file, so as root the opening is done by a child process
// that has become the unprivileged user "nobody" (65534); the node's folder
// lets it through, the node itself does not.
TEST_F(LinuxHidNodeFolder, MissingPermissionIsToldApart) {
    ASSERT_EQ(::chmod((folder_ / "hidraw3").c_str(), 0), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    // "P" for each direction refused for want of permission.
    const auto openEach = [this] {
        std::string outcome;
        for (const HidAccess access : {HidAccess::Read, HidAccess::Write}) {
            HidOpenError error = HidOpenError::None;
            const HidHandle handle = platform_->Open(kKeyboardPath, access, &error);
            // Any other outcome, such as an opened handle or another reason, gives 'x'. "PP"
            // therefore means both directions were refused for permission.
            outcome += handle == kInvalidHidHandle && error == HidOpenError::PermissionDenied ? 'P' : 'x';
        }
        return outcome;
    };
    // Without root, the mode-0 node already refuses this process, so no child is needed.
    if (::geteuid() != 0) {
        EXPECT_EQ(openEach(), "PP");
        return;
    }
    // The child runs in its own memory after fork, so its outcome string comes back through this
    // pipe.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(channel[0]);
        // Supplementary groups are dropped first and the group is changed before the user, because
        // once setuid succeeds the process could no longer change its groups. If any step fails,
        // the message sent back cannot equal "PP", so the test fails.
        constexpr gid_t kNobody = 65534;
        const std::string outcome = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
                                            ::setuid(kNobody) == 0 && ::geteuid() == kNobody
                                        ? openEach()
                                        : "no unprivileged user";
        // The exit status says whether the whole outcome reached the pipe. _exit then ends the
        // child without running the parent's exit handlers or test framework teardown a second
        // time.
        const bool written = ::write(channel[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    // Reading at most 63 bytes leaves the buffer NUL-terminated. The longest message, "no
    // unprivileged user", is 20 bytes.
    char outcome[64] = {};
    const ssize_t length = ::read(channel[0], outcome, sizeof outcome - 1);
    ::close(channel[0]);
    int status = 0;
    // Reaping the child here also confirms that it exited normally with status 0.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A failed read (-1) or an empty read becomes an empty string, which fails the comparison
    // instead of building a string of negative length.
    EXPECT_EQ(std::string(outcome, length > 0 ? static_cast<size_t>(length) : 0), "PP");
}

// With descriptor 0 closed, the kernel would hand 0 to the next open. Because the platform treats
// 0 as no handle, Open must return a descriptor above 0 and leave 0 free.
TEST_F(LinuxHidNodeFolder, HandleIsNeverZeroWithStandardInputClosed) {
    const int savedInput = ::dup(0);
    ::close(0);
    HidOpenError error = HidOpenError::Failed;
    const HidHandle handle = platform_->Open(kKeyboardPath, HidAccess::Read, &error);
    // This is measured before standard input is restored, since the restore itself takes
    // descriptor 0.
    const bool zeroLeftFree = ::fcntl(0, F_GETFD) == -1;
    // Standard input is restored before any ASSERT, so that a failing assertion cannot leave later
    // tests without it.
    if (savedInput >= 0) {
        ::dup2(savedInput, 0);
        ::close(savedInput);
    }

    ASSERT_GT(handle, 0);
    EXPECT_EQ(error, HidOpenError::None);
    EXPECT_TRUE(zeroLeftFree);
    EXPECT_EQ(AccessMode(handle), O_RDONLY);
    EXPECT_TRUE(ClosesOnExec(handle));
    EXPECT_TRUE(platform_->Close(handle));
}

// On a machine with no HID device the loop runs zero times. Otherwise regex_match requires each
// whole path to start with /devices/ and end in hidraw followed by ASCII digits.
TEST(LinuxHidPlatform, EnumerationListsOnlyHidrawDevicePaths) {
    LinuxHidPlatform platform;
    const std::wregex hidrawDevicePath(L"/devices/.*/hidraw[0-9]+");
    for (const std::wstring& path : platform.EnumerateInterfaces()) {
        EXPECT_TRUE(std::regex_match(path, hidrawDevicePath)) << Printable(path);
    }
}

// StartWatching returns -1 when no watch can be made; otherwise the same descriptor must come back
// on a second call, and it must be non-blocking. With nothing plugged or unplugged in between, no
// notice is queued before or after the watch starts.
TEST(LinuxHidPlatform, WatchStartsOnceAndIsQuietWithoutDevices) {
    LinuxHidPlatform platform;
    EXPECT_TRUE(platform.TakeNotices().empty());
    const int watch = platform.StartWatching();
    ASSERT_GE(watch, -1);
    if (watch >= 0) {
        EXPECT_EQ(platform.StartWatching(), watch);
        EXPECT_NE(::fcntl(watch, F_GETFL) & O_NONBLOCK, 0);
    }
    EXPECT_TRUE(platform.TakeNotices().empty());
}

}  // namespace
