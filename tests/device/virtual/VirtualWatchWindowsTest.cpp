// The virtual keyboard's watch on Windows: its event is set while notices
// wait, and another program's edit of the state file (plugging the keyboard
// out) wakes the watcher through the folder's change notifications.
#include "device/virtual/VirtualHidPlatform.h"

#include "MacroTestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

namespace {

bool Ready(HidWaitable watch, DWORD waitMs = 0) { return ::WaitForSingleObject(watch, waitMs) == WAIT_OBJECT_0; }

TEST(VirtualWatchWindows, NoticesSetTheEventUntilTheyAreTaken) {
    VirtualHidOptions options;
    options.plugged = false;
    VirtualHidPlatform platform(options);
    const HidWaitable watch = platform.StartWatching();
    ASSERT_NE(watch, kNoHidWaitable);
    EXPECT_EQ(platform.StartWatching(), watch);
    EXPECT_FALSE(Ready(watch));

    platform.Plug();
    EXPECT_TRUE(Ready(watch));
    EXPECT_EQ(platform.TakeNotices().size(), 4u);
    EXPECT_FALSE(Ready(watch));
    platform.Unplug();
    EXPECT_TRUE(Ready(watch));
    const std::vector<HidNotice> notices = platform.TakeNotices();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].kind, HidNoticeKind::Removal);
    EXPECT_FALSE(Ready(watch));
}

TEST(VirtualWatchWindows, AnotherProgramsEditOfTheStateFileWakesTheWatcher) {
    const std::filesystem::path folder = MakeTestFolder("keylume-watch-");
    VirtualHidOptions options;
    options.stateFile = (folder / "keyboard.xml").string();
    {
        VirtualHidPlatform watcher(options);
        VirtualHidPlatform other(options);
        const HidWaitable watch = watcher.StartWatching();
        ASSERT_NE(watch, kNoHidWaitable);
        EXPECT_FALSE(Ready(watch));

        for (int round = 0; round < 2; ++round) {
            other.Unplug();
            // The folder's change arrives on its own time: waited for, not timed.
            ASSERT_TRUE(Ready(watch, 10000));
            std::vector<HidNotice> notices = watcher.TakeNotices();
            ASSERT_EQ(notices.size(), 4u);
            EXPECT_EQ(notices[3].kind, HidNoticeKind::Removal);
            EXPECT_TRUE(watcher.EnumerateInterfaces().empty());

            other.Plug();
            ASSERT_TRUE(Ready(watch, 10000));
            notices = watcher.TakeNotices();
            ASSERT_EQ(notices.size(), 4u);
            EXPECT_EQ(notices[3].kind, HidNoticeKind::Arrival);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
