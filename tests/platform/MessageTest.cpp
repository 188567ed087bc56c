#include "platform/Message.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/FileFailure.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

TEST(MessageBoxType, AddsForegroundAndTheExclamationIconWhereNoIconIsGiven)
{
    struct Case {
        unsigned given, shown;
    };
    const Case cases[] = {
        {0x0, 0x10030},   // OK
        {0x1, 0x10031},   // OK/Cancel
        {0x2, 0x10002},   // Abort/Retry/Ignore: no icon added
        {0x3, 0x10033},   // Yes/No/Cancel
        {0x4, 0x10034},   // Yes/No
        {0x5, 0x10005},   // Retry/Cancel: no icon added
        {0x10, 0x10010},  // an icon given: unchanged
        {0x40, 0x10040},
        {0x10030, 0x10030},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageBoxType(c.given), c.shown) << std::hex << c.given;
}

TEST(ShowMessage, GoesToTheInstalledPresenterWithTheExclamationIcon)
{
    test::MessageRecorder recorder;
    showMessage(u"Can't open File");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, u"Can't open File");
    EXPECT_EQ(recorder.messages[0].type, 0x10030u);
}

void report(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        reportFailure();
    }
}

TEST(ReportFailure, ShowsEachKindWithItsTextAndIcon)
{
    test::MessageRecorder recorder;
    report(std::make_exception_ptr(std::bad_alloc()));
    report(std::make_exception_ptr(FileError(FileFailure{10, 5, u""})));
    report(std::make_exception_ptr(FileError(FileFailure{13, -1, u"\\sdmmc disk\\AddressBook.csv"})));
    report(std::make_exception_ptr(std::runtime_error("broken")));
    report(std::make_exception_ptr(std::runtime_error("")));
    report(std::make_exception_ptr(42));
    std::vector<test::Message> expected = {
        {u"Out of memory.", 0x10030},
        {u"A hardware I/O error was reported while accessing an unnamed file.", 0x10010},
        {u"Disk full while accessing \\sdmmc disk\\AddressBook.csv.", 0x10010},
        {u"broken", 0x10010},
        {u"Internal application error.", 0x10010},
        {u"Internal application error.", 0x10010},
    };
    EXPECT_EQ(recorder.messages, expected);
}

}  // namespace
}  // namespace qz
