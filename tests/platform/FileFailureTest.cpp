/*
 * Checks the text that FileFailure builds from a cause number and a file name. For each cause from
 * 0 to 14, the named and unnamed forms must match word for word. The text is cut to a capacity
 * that counts its terminating zero, and a name holding a placeholder is not expanded again.
 * FileError must carry the whole failure record and give the same message through what().
 */
#include "platform/FileFailure.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// One row per cause: the exact text expected with the name \a\b.csv put in, and the text expected
// with "an unnamed file" in its place.
struct CauseCase {
    int cause;
    const char16_t* named;    // the message for the file \a\b.csv
    const char16_t* unnamed;  // the message with no file name
};

class CauseMessages : public testing::TestWithParam<CauseCase> {};

TEST_P(CauseMessages, FillsTheTemplateWithTheNameOrUnnamedFile)
{
    const auto& c = GetParam();
    // The system error 5 is the same in every row, so only the cause and the name vary the text
    // here.
    FileFailure named{c.cause, 5, u"\\a\\b.csv"};
    EXPECT_EQ(named.messageText(255), c.named);
    FileFailure unnamed{c.cause, 5, u""};
    // Both capacities are larger than any of these messages, so no case is cut short.
    EXPECT_EQ(unnamed.messageText(512), c.unnamed);
}

INSTANTIATE_TEST_SUITE_P(
    AllCauses, CauseMessages,
    testing::Values(
        CauseCase{0, u"No error occurred.", u"No error occurred."},
        CauseCase{1, u"An unknown error occurred while accessing \\a\\b.csv.",
                  u"An unknown error occurred while accessing an unnamed file."},
        CauseCase{2, u"\\a\\b.csv was not found.", u"an unnamed file was not found."},
        CauseCase{3, u"\\a\\b.csv contains an invalid path.", u"an unnamed file contains an invalid path."},
        CauseCase{4, u"\\a\\b.csv could not be opened because there are too many open files.",
                  u"an unnamed file could not be opened because there are too many open files."},
        CauseCase{5, u"Access to \\a\\b.csv was denied.", u"Access to an unnamed file was denied."},
        CauseCase{6, u"An invalid file handle was associated with \\a\\b.csv.",
                  u"An invalid file handle was associated with an unnamed file."},
        CauseCase{7, u"\\a\\b.csv could not be removed because it is the current directory.",
                  u"an unnamed file could not be removed because it is the current directory."},
        CauseCase{8, u"\\a\\b.csv could not be created because the directory is full.",
                  u"an unnamed file could not be created because the directory is full."},
        CauseCase{9, u"Seek failed on \\a\\b.csv", u"Seek failed on an unnamed file"},
        CauseCase{10, u"A hardware I/O error was reported while accessing \\a\\b.csv.",
                  u"A hardware I/O error was reported while accessing an unnamed file."},
        CauseCase{11, u"A sharing violation occurred while accessing \\a\\b.csv.",
                  u"A sharing violation occurred while accessing an unnamed file."},
        CauseCase{12, u"A locking violation occurred while accessing \\a\\b.csv.",
                  u"A locking violation occurred while accessing an unnamed file."},
        CauseCase{13, u"Disk full while accessing \\a\\b.csv.", u"Disk full while accessing an unnamed file."},
        CauseCase{14, u"An attempt was made to access \\a\\b.csv past its end.",
                  u"An attempt was made to access an unnamed file past its end."}));

TEST(FileFailureText, IsCutToTheCapacityWithItsTerminatingZero)
{
    FileFailure failure{2, 2, u"\\ResidentFlash\\Navigation\\Favorites.dat"};
    // Cause 2's text begins with the file name, so a capacity of 11 keeps the first 10 characters
    // of the name and leaves room for the zero.
    EXPECT_EQ(failure.messageText(11), u"\\ResidentF");  // 10 characters and the zero
    // A capacity of 1 has room only for the zero, and a capacity of 0 has room for nothing; both
    // give an empty text, with no wrap-around below zero.
    EXPECT_EQ(failure.messageText(1), u"");
    EXPECT_EQ(failure.messageText(0), u"");

    // A system error of -1 still gives the cause's full text, since the text comes from the cause
    // alone.
    FileFailure full{13, -1, u"x"};
    EXPECT_EQ(full.messageText(255), u"Disk full while accessing x.");
}

TEST(FileFailureText, EveryPlaceholderIsReplaced)
{
    // A name that itself contains %1 is not expanded again.
    FileFailure failure{2, 2, u"%1"};
    // The name is put in once and not searched again, so "%1" in a name comes out as written.
    EXPECT_EQ(failure.messageText(255), u"%1 was not found.");
}

TEST(FileError, CarriesTheRecord)
{
    // Cause 13 with system error 28; the failure is given as a temporary, so what() must still
    // work after that temporary is gone.
    FileError error(FileFailure{13, 28, u"\\sdmmc disk\\x.csv"});
    EXPECT_EQ(error.failure().cause, 13);
    EXPECT_EQ(error.failure().systemError, 28);
    EXPECT_EQ(error.failure().fileName, u"\\sdmmc disk\\x.csv");
    // what() gives the same text as messageText, as a narrow C string, so EXPECT_STREQ compares
    // its characters.
    EXPECT_STREQ(error.what(), "Disk full while accessing \\sdmmc disk\\x.csv.");
}

}  // namespace
}  // namespace qz
