/*
 * Checks how messages reach the user. showMessage hands its text and kind to the presenter that is
 * installed; while a MessageRecorder lives, it collects every message. reportFailure must run
 * inside a catch block: it turns the exception being handled into a text and a kind. An Outcome is
 * true on success, and a failed one holds its problem and fault by value, so copies keep them on
 * their own.
 */
#include "platform/Message.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/FileFailure.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

TEST(ShowMessage, GoesToTheInstalledPresenterAsAWarningUnlessToldOtherwise)
{
    test::MessageRecorder recorder;
    // With no kind given, the message goes out as a warning.
    showMessage(u"Can't open File");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, u"Can't open File");
    EXPECT_EQ(recorder.messages[0].kind, MessageKind::warning);
    showMessage(u"broken", MessageKind::error);
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[1].kind, MessageKind::error);
}

// reportFailure reads the exception being handled, so the stored exception is thrown again here to
// call it from inside a catch handler.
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
    // The calls run in this order, and the recorder's list is compared in that same order against
    // expected.
    report(std::make_exception_ptr(std::bad_alloc()));
    report(std::make_exception_ptr(FileError(FileFailure{10, 5, u""})));
    report(std::make_exception_ptr(FileError(FileFailure{13, -1, u"\\sdmmc disk\\AddressBook.csv"})));
    report(std::make_exception_ptr(std::runtime_error("broken")));
    report(std::make_exception_ptr(std::runtime_error("")));
    report(std::make_exception_ptr(42));
    // Running out of memory is shown as a warning, and every other failure as an error. A
    // FileError shows its failure's text, a std::exception shows what(), and an empty what() or a
    // thrown value that is not an exception gets the general text.
    std::vector<test::Message> expected = {
        {u"Out of memory.", MessageKind::warning},
        {u"A hardware I/O error was reported while accessing an unnamed file.", MessageKind::error},
        {u"Disk full while accessing \\sdmmc disk\\AddressBook.csv.", MessageKind::error},
        {u"broken", MessageKind::error},
        {u"Internal application error.", MessageKind::error},
        {u"Internal application error.", MessageKind::error},
    };
    EXPECT_EQ(recorder.messages, expected);
}

// An outcome is a value: a copy holds the whole problem, and keeps it when
// the original is gone or done again.
TEST(Outcome, ACopyHoldsTheWholeProblemOfItsOwn)
{
    Fault fault(FaultKind::writeFailed);
    fault.systemError = 28;
    fault.file = u"AddressBook.dat";
    Outcome copied;
    Outcome constructed;
    {
        // The copy made by assignment and the copy made by construction are both taken before the
        // original is reset, so each must hold the problem on its own.
        Outcome original = Outcome::failed(fault, MessageKind::error);
        copied = original;
        constructed = Outcome(original);
        // Resetting the original to a default Outcome makes it true, meaning no problem, and must
        // leave the copies as they were.
        original = Outcome();
        EXPECT_TRUE(original);
    }
    for (const Outcome* outcome : {&copied, &constructed}) {
        ASSERT_FALSE(*outcome);
        ASSERT_NE(outcome->problem(), nullptr);
        EXPECT_EQ(outcome->problem()->kind, MessageKind::error);
        EXPECT_EQ(outcome->fault()->kind, FaultKind::writeFailed);
        EXPECT_EQ(outcome->fault()->systemError, 28);
        EXPECT_EQ(outcome->fault()->file, u"AddressBook.dat");
    }
    // A stopped outcome carries the text of the message it is given, here "Error Writing File".
    const Outcome worded = Outcome::stopped(messages::errorWritingFile);
    copied = worded;
    EXPECT_EQ(copied.problem()->text, u"Error Writing File");
    // Assigning a default Outcome clears both the problem and the fault.
    copied = Outcome();
    EXPECT_TRUE(copied);
    EXPECT_EQ(copied.problem(), nullptr);
    EXPECT_EQ(copied.fault(), nullptr);
}

}  // namespace
}  // namespace qz
