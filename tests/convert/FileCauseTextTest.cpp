#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "convert/Wording.h"
#include "platform/FileFailure.h"
#include "platform/Folder.h"
#include "platform/Message.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

// The system's codes for the causes that are told more exactly.
#ifdef _WIN32
constexpr std::int32_t readOnlyCode = 6009;   // ERROR_FILE_READ_ONLY
constexpr std::int32_t missingFolderCode = 3;  // ERROR_PATH_NOT_FOUND
constexpr std::int32_t deniedCode = 5;         // ERROR_ACCESS_DENIED
constexpr std::int32_t sharingCode = 32;       // ERROR_SHARING_VIOLATION
constexpr std::int32_t fullCode = 112;         // ERROR_DISK_FULL
#else
constexpr std::int32_t readOnlyCode = EROFS;
constexpr std::int32_t missingFolderCode = ENOENT;
constexpr std::int32_t deniedCode = EACCES;
constexpr std::int32_t sharingCode = EWOULDBLOCK;
constexpr std::int32_t fullCode = ENOSPC;
#endif

TEST(FileCauseText, NamesTheFileAndTheCauseAPersonCanActOn)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir / "AddressBook.csv");
    const std::u16string folder = (dir / "AddressBook.csv").u16string();
    const std::u16string store = (dir / "Favorites.dat").u16string();
    const std::u16string missing = (dir / "gone" / "AddressBook.csv").u16string();
    const std::u16string shownStore = displayPath(store);
    // One case at a time: g++ 12 at -O3 takes a table of them for strings
    // left uninitialised.
    auto expect = [](int cause, std::int32_t code, const std::u16string& file,
                     const std::u16string& expected) {
        EXPECT_EQ(fileCauseText(FileFailure{cause, code, file}), expected) << cause << " " << code;
    };
    expect(causeSharingViolation, sharingCode, store, shownStore + u" is in use by another program.");
    expect(causeLockViolation, 33, store, shownStore + u" is in use by another program.");
    expect(causeDiskFull, fullCode, store, u"The disk that holds " + shownStore + u" is full.");
    // A folder where a file was to be written is told as a folder,
    // whatever the system called it.
    expect(causeAccessDenied, deniedCode, folder, displayPath(folder) + u" is a folder.");
#ifdef _WIN32
    expect(causeAccessDenied, readOnlyCode, store, shownStore + u" is read-only.");
    expect(causeAccessDenied, 19, store, shownStore + u" is on a disk that is read-only.");
#else
    expect(causeAccessDenied, readOnlyCode, store, shownStore + u" is on a disk that is read-only.");
#endif
    expect(causeBadPath, missingFolderCode, missing,
           u"The folder of " + displayPath(missing) + u" does not exist.");
    // Otherwise the file cause's own sentence.
    expect(causeAccessDenied, deniedCode, store, u"Access to " + shownStore + u" was denied.");
    expect(causeHardIO, 5, store,
           u"A hardware I/O error was reported while accessing " + shownStore + u".");
    expect(causeAccessDenied, deniedCode, u"", u"Access to an unnamed file was denied.");
}

// A presenter that shows every message on one line, as qzconv does.
class OneLineRecorder final : public test::MessageRecorder {
public:
    bool oneLine() const override { return true; }
};

TEST(CantCreateText, OnAPcTheDevicesTextGoesOnWithTheFileAndCause)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir / "AddressBook.csv");
    const std::u16string folder = (dir / "AddressBook.csv").u16string();
    const std::u16string cause = displayPath(folder) + u" is a folder.";
    const Outcome outcome =
        Outcome::failed(fileFault(FaultKind::cantCreate, FileFailure{causeAccessDenied, deniedCode, folder}));
    EXPECT_EQ(describe(outcome), u"Can't open File:\n" + cause);
    {
        test::MessageRecorder recorder;
        EXPECT_FALSE(show(outcome));
        EXPECT_EQ(recorder.texts(), std::vector<std::u16string>{u"Can't open File:\n" + cause});
    }
    {
        OneLineRecorder recorder;
        EXPECT_FALSE(show(outcome));
        EXPECT_EQ(recorder.texts(), std::vector<std::u16string>{u"Can't open File: " + cause});
    }
    // Without a file there is nothing to add; other faults stay as they are.
    EXPECT_EQ(describe(Outcome::failed(Fault(FaultKind::cantCreate))), u"Can't open File");
    EXPECT_EQ(describe(Outcome::failed(Fault(FaultKind::storeFormat))), u"Unerwartetes DatenFormat");
}

}  // namespace
}  // namespace qz
