// Host folders: absolute paths, parents, paths below a folder, the home
// folder as "~", and making folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Folder.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

TEST(Folder, MakesEveryMissingFolderAndTellsWhyItCannot)
{
    test::TempDir dir;
    // The part below the folder uses backslashes, as on the device, and pathBelow turns it into a
    // host path.
    const std::u16string deep = pathBelow(dir.path().u16string(), u"sdmmc disk\\a\\b");
    SystemError error;
    // One call makes every missing level: sdmmc disk, then a, then b.
    EXPECT_TRUE(makeFolders(deep, error));
    EXPECT_TRUE(isFolder(deep));
    // A folder that already exists counts as success, so the call can be repeated.
    EXPECT_TRUE(makeFolders(deep, error));  // there already
    EXPECT_FALSE(isPlainFile(deep));

    test::writeBytes(dir / "file", "x");
    const std::u16string file = (dir / "file").u16string();
    EXPECT_TRUE(isPlainFile(file));
    EXPECT_FALSE(isFolder(file));
    // Fails because the file is in the way; only then is error checked, and its code must be set.
    EXPECT_FALSE(makeFolders(pathBelow(file, u"below"), error));  // a file is in the way
    EXPECT_NE(error.code, 0);
}

#ifndef _WIN32
TEST(Folder, PosixPaths)
{
    struct Case {
        std::u16string_view path;
        std::u16string_view absolute;
    };
    // Trailing and repeated slashes are dropped, . and .. segments are resolved, and .. at the
    // root stays at /. A space in a segment is kept.
    const Case cases[] = {
        {u"/a/b/", u"/a/b"},         {u"//a//b", u"/a/b"},       {u"/a/./b/../c", u"/a/c"},
        {u"/..", u"/"},              {u"/", u"/"},               {u"/a/b/../..", u"/"},
        {u"/sdmmc disk", u"/sdmmc disk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(absolutePath(c.path), c.absolute) << fs::path(c.path).string();
    // "." and the empty path both resolve to the current folder.
    EXPECT_EQ(absolutePath(u"."), currentFolder());
    EXPECT_EQ(absolutePath(u""), currentFolder());

    EXPECT_EQ(parentFolder(u"/a/b.csv"), u"/a");
    EXPECT_EQ(parentFolder(u"/b.csv"), u"/");
    // The base "/" is not doubled, and the device's backslashes become slashes in the part below
    // it.
    EXPECT_EQ(pathBelow(u"/", u"sdmmc disk\\AddressBook.csv"), u"/sdmmc disk/AddressBook.csv");
    EXPECT_EQ(pathBelow(u"/navi/", u"Favorites.dat"), u"/navi/Favorites.dat");
}

TEST(Folder, TheHomeFolderIsShownAsTilde)
{
    // HOME is copied before setenv, which may invalidate the pointer getenv returned; the copy is
    // what gets restored afterwards.
    const char* saved = std::getenv("HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("HOME", "/home/anna/", 1);
    struct Case {
        std::u16string_view path;
        std::u16string_view shown;
    };
    // The trailing slash on HOME is ignored, and the home folder must match a whole path segment,
    // so /home/anna2 is not shown as ~2.
    const Case cases[] = {
        {u"/home/anna", u"~"},
        {u"/home/anna/navi", u"~/navi"},
        {u"/home/anna/navi/sdmmc disk/AddressBook.csv", u"~/navi/sdmmc disk/AddressBook.csv"},
        {u"/home/anna2/navi", u"/home/anna2/navi"},
        {u"/media/card", u"/media/card"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayPath(c.path), c.shown) << fs::path(c.path).string();
    ::setenv("HOME", "/", 1);  // no home to speak of
    EXPECT_EQ(displayPath(u"/media/card"), u"/media/card");
    if (saved)
        ::setenv("HOME", previous.c_str(), 1);
    else
        ::unsetenv("HOME");
}
#else
TEST(Folder, WindowsPaths)
{
    EXPECT_EQ(absolutePath(u"C:\\navi\\"), u"C:\\navi");
    EXPECT_EQ(absolutePath(u"C:\\navi\\..\\card"), u"C:\\card");
    EXPECT_EQ(absolutePath(u"C:\\"), u"C:\\");
    // Forward slashes are accepted and returned as backslashes.
    EXPECT_EQ(absolutePath(u"C:/navi/x"), u"C:\\navi\\x");
    EXPECT_EQ(parentFolder(u"C:\\navi\\x.csv"), u"C:\\navi");
    EXPECT_EQ(parentFolder(u"C:\\x.csv"), u"C:\\");
    // The parent of a drive root is the root itself.
    EXPECT_EQ(parentFolder(u"C:\\"), u"C:\\");
    EXPECT_EQ(pathBelow(u"D:\\", u"sdmmc disk\\AddressBook.csv"), u"D:\\sdmmc disk\\AddressBook.csv");
    // On Windows a path below the user's folder is shown in full; no ~ is put in.
    EXPECT_EQ(displayPath(u"C:\\Users\\anna\\navi"), u"C:\\Users\\anna\\navi");
}
#endif

}  // namespace
}  // namespace qz
