// When the converter starts the navigation application again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Relaunch.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "ui/Application.h"

namespace qz {
namespace {

TEST(Relaunch, OnlyUnderTheNavigationApplicationsNameInAnyCaseAndFolder)
{
    struct Case {
        std::u16string_view path;
        bool relaunch;
    };
    const Case cases[] = {
        {u"\\ResidentFlash\\Navigation\\rudezezoda.exe", true},
        {u"\\Windows\\RUDEZEZODA.EXE", true},
        {u"\\Storage Card\\RudEzezoda.exe", true},
        {u"/opt/nav.tools/rudezezoda", true},
        {u"\\Windows\\rudezezoda2.exe", false},
        {u"\\Windows\\kel-service.exe", false},
        {u"\\Windows\\QZ7100Convert.exe", false},
        {u"/opt/rudezezoda.d/QZ7100Convert", false},
        {u"/opt/rudezezoda", true},
        {u"rudezezoda.exe.bak", false},
        {u"\\Windows\\ rudezezoda.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shouldRelaunch(ui::executableTitleOf(c.path)), c.relaunch)
            << std::filesystem::path(c.path).string();
}

// The script sleeps a second before it writes mark, so a return within 900 ms shows that
// startProcess does not wait for the child.
TEST(StartProcess, StartsADevicePathBelowTheCurrentFolderWithoutWaiting)
{
    test::TempDir dir(true);
    std::filesystem::create_directories(dir / "ResidentFlash/Navigation");
    auto program = dir / "ResidentFlash/Navigation/stavo.exe";
    // The mark is looked for in dir, which shows that the child's working folder is dir.
    test::writeBytes(program, "#!/bin/sh\nsleep 1\necho started > \"$PWD/mark\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(startProcess(navigationApplicationPath));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    // Polls for up to 100 times 50 ms, 5 seconds in all, for the child to write its mark.
    for (int i = 0; i < 100 && !std::filesystem::exists(dir / "mark"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(test::readBytes(dir / "mark"), "started\n");
}

TEST(StartProcess, AMissingProgramIsAFalseResultOnly)
{
    test::TempDir dir(true);
    // The fresh folder holds no program, so the start fails and the call reports false.
    EXPECT_FALSE(startProcess(navigationApplicationPath));
}

TEST(ExecutablePath, IsThisTestProgram)
{
    std::u16string path = executablePath();
    // executableTitleOf drops the folder, leaving the test binary's bare title.
    EXPECT_EQ(ui::executableTitleOf(path), u"app_tests");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
}

}  // namespace
}  // namespace qz
