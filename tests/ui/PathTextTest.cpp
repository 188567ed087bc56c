#include "ui/PathText.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::ui {
namespace {

TEST(ShortenedPath, LeavesOutTheMiddleOfTheFoldersAndKeepsTheFileName)
{
    struct Case {
        std::u16string path;
        std::size_t removed;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"C:\\Users\\Tom\\Favorites.dat", 0, u"C:\\Users\\Tom\\Favorites.dat"},
        {u"C:\\Users\\Tom\\Favorites.dat", 6, u"C:\\\u2026Tom\\Favorites.dat"},
        {u"C:\\Users\\Tom\\Favorites.dat", 1, u"C:\\Use\u2026s\\Tom\\Favorites.dat"},
        {u"/home/tom/navi/AddressBook.csv", 9, u"/ho\u2026vi/AddressBook.csv"},
        // All of the folders and more: the ellipsis and the file name.
        {u"C:\\Users\\Tom\\Favorites.dat", 12, u"\u2026\\Favorites.dat"},
        {u"C:\\Users\\Tom\\Favorites.dat", 400, u"\u2026\\Favorites.dat"},
        // No folder at all: nothing to leave out, the name stays whole.
        {u"Favorites.dat", 3, u"Favorites.dat"},
        // A surrogate pair (U+1F697) goes or stays whole.
        {u"/a\U0001F697b/x.csv", 1, u"/a\u2026b/x.csv"},
        {u"/\U0001F697ab/x.csv", 1, u"/\u2026ab/x.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortenedPath(c.path, c.removed), c.expected)
            << std::string(c.path.begin(), c.path.end()) << " " << c.removed;
}

TEST(FitPath, ShortensAsLittleAsTheRoomNeedsAndNeverTheFileName)
{
    const std::u16string before = u"AddressBook: 12 records written to ";
    const std::u16string path =
        u"C:\\Users\\Tom\\Documents\\Backups of the navigation device\\2026\\sdmmc disk\\"
        u"AddressBook.csv";
    for (std::size_t room : {before.size() + path.size(), before.size() + 40, before.size() + 20,
                             before.size() + 16, std::size_t{10}}) {
        const std::u16string text =
            fitPath(before, path, [room](std::u16string_view t) { return t.size() <= room; });
        ASSERT_EQ(text.substr(0, before.size()), before);
        // The file name is always there whole, at the end.
        EXPECT_EQ(text.substr(text.size() - 16), u"\\AddressBook.csv") << room;
        if (room >= before.size() + path.size()) {
            EXPECT_EQ(text, before + path);
        } else if (room >= before.size() + 17) {
            // As long as the room allows, not one character shorter.
            EXPECT_EQ(text.size(), room);
            EXPECT_NE(text.find(u'\u2026'), std::u16string::npos);
        } else {
            EXPECT_EQ(text, before + u"\u2026\\AddressBook.csv");
        }
    }
}

// A note after the path (an import's empty coordinates) stays whole; the
// path gives up the room it needs.
TEST(FitPath, KeepsWhatFollowsThePathWhole)
{
    const std::u16string before = u"AddressBook: 1 record imported into ";
    const std::u16string path = u"/home/tom/a folder with a rather long name/navi/Favorites.dat";
    const std::u16string after = u"; 1 record has an empty coordinate, which reads as 0 (line 1)";
    const std::size_t room = before.size() + path.size() + after.size() - 20;
    const std::u16string text = fitPath(
        before, path, [room](std::u16string_view t) { return t.size() <= room; }, after);
    EXPECT_EQ(text.size(), room);
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(text.substr(text.size() - after.size()), after);
    EXPECT_EQ(text.substr(text.size() - after.size() - 14, 14), u"/Favorites.dat");
    EXPECT_NE(text.find(u'\u2026'), std::u16string::npos);
}

}  // namespace
}  // namespace qz::ui
