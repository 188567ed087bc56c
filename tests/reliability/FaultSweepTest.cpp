// Every fault at every point: a realistic export and a realistic import of
// each data set, through the dialog's commands and device paths, once for
// every file-system call that can fail, each failing in turn with an I/O
// error, a full disk, a short write or a lack of memory.
//
// After every run:
//   - the store file is byte-identical to before, or (a run that reported
//     nothing) the complete new file; no temporary file is left;
//   - the text file of an export is the old one when the fault came before
//     it was created, and otherwise holds whole lines of the records before
//     the fault. A short write is the one exception: the system took part
//     of a piece of lines, so the file holds the complete export's first
//     bytes up to the fault, its last line perhaps cut, and the user is told
//     that the disk is full;
//   - the one message is the program's message for that fault;
//   - every file is closed: each opens again for exclusive use, and the
//     process holds no more descriptors than before;
//   - the record list of an import is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "convert/Export.h"
#include "convert/Import.h"
#include "platform/Message.h"
#include "reliability/Device.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::DeviceRoot;
using test::FaultyFileSystem;
using test::Message;
using test::MessageRecorder;
using test::readBytes;
using test::writeBytes;
using Op = FaultyFileSystem::Operation;
using Kind = FaultyFileSystem::Kind;

struct Fault {
    const char* name;
    Kind kind;
    SystemError error;
};

const Fault faults[] = {
    {"I/O error", Kind::error, {EIO, causeHardIO}},
    {"disk full", Kind::error, {ENOSPC, causeDiskFull}},
    {"short write", Kind::shortWrite, {}},
    {"out of memory", Kind::outOfMemory, {}},
};

// Every call, the single calls of taking the store file and making the
// temporary file among them.
const Op operations[] = {Op::open,         Op::read,         Op::write,        Op::flush,
                         Op::close,        Op::replace,      Op::remove,       Op::seek,
                         Op::truncate,     Op::describeOpen, Op::describePath, Op::resolveLinks,
                         Op::openForUpdate, Op::listFolderOf, Op::createNew,   Op::lockWhole,
                         Op::lockBytes,    Op::setOwner,     Op::setPermissions,
                         Op::copyAttributes, Op::openOrCreate};

const char* nameOf(Op op)
{
    switch (op) {
    case Op::open: return "open";
    case Op::read: return "read";
    case Op::write: return "write";
    case Op::flush: return "flush";
    case Op::close: return "close";
    case Op::replace: return "replace";
    case Op::remove: return "remove";
    case Op::lockStore: return "lockStore";
    case Op::createTemporary: return "createTemporary";
    case Op::seek: return "seek";
    case Op::truncate: return "truncate";
    case Op::describeOpen: return "describeOpen";
    case Op::describePath: return "describePath";
    case Op::resolveLinks: return "resolveLinks";
    case Op::openForUpdate: return "openForUpdate";
    case Op::listFolderOf: return "listFolderOf";
    case Op::createNew: return "createNew";
    case Op::lockWhole: return "lockWhole";
    case Op::lockBytes: return "lockBytes";
    case Op::setOwner: return "setOwner";
    case Op::setPermissions: return "setPermissions";
    case Op::copyAttributes: return "copyAttributes";
    case Op::openOrCreate: return "openOrCreate";
    }
    return "?";
}

constexpr MessageKind shown = MessageKind::warning;  // showMessage's own
constexpr MessageKind stop = MessageKind::error;     // a failure reported

const Message outOfMemory{u"Out of memory.", shown};
const Message cantOpen{u"Can't open File", shown};
const Message errorWriting{u"Error Writing File", shown};

// The text of a file failure of `fault` on `file` ("" = unnamed).
std::u16string failureText(const Fault& fault, std::u16string_view file)
{
    std::u16string name = file.empty() ? u"an unnamed file" : std::u16string(file);
    if (fault.kind == Kind::shortWrite || fault.error.cause == causeDiskFull)
        return u"Disk full while accessing " + name + u".";
    return u"A hardware I/O error was reported while accessing " + name + u".";
}

// A file failure raised by read, write or close and reported by the dialog.
Message raised(const Fault& fault, std::u16string_view file)
{
    if (fault.kind == Kind::outOfMemory)
        return outOfMemory;
    return {failureText(fault, file), stop};
}

// A failed open that the command reports with the file-failure record.
Message openFailed(const Fault& fault, std::u16string_view file)
{
    if (fault.kind == Kind::outOfMemory)
        return outOfMemory;
    return {failureText(fault, file), shown};
}

// What one run left behind.
struct FaultRun {
    std::vector<Message> messages;
    bool struck = false;
};

// Runs a command as the dialog's click handler does: a failure that reaches
// it is reported.
template <typename Command>
FaultRun runCommand(Op op, int nth, const Fault& fault, Command command)
{
    MessageRecorder recorder;
    FaultyFileSystem files(op, nth, fault.kind, fault.error);
    try {
        command();
    } catch (...) {
        reportFailure();
    }
    return {recorder.messages, files.struck()};
}

// The number of calls of each operation that a clean run makes.
template <typename Command>
std::vector<int> callsOf(std::u16string_view label, Command command)
{
    std::vector<int> calls;
    std::cout << std::string(label.begin(), label.end()) << ":";
    for (Op op : operations) {
        MessageRecorder recorder;
        FaultyFileSystem counting(op, 0);  // never strikes; counts
        command();
        EXPECT_TRUE(recorder.messages.empty());
        calls.push_back(counting.calls());
        std::cout << " " << nameOf(op) << " " << calls.back();
    }
    std::cout << "\n";
    return calls;
}

// A short write is a write's; and a close cannot run out of memory, as
// the system call allocates nothing.
bool applies(const Fault& fault, Op op)
{
    if (fault.kind == Kind::shortWrite)
        return op == Op::write;
    if (fault.kind == Kind::outOfMemory)
        return op != Op::close;
    return true;
}

bool endsWithWholeLine(const std::string& text)
{
    return text.empty() || text.ends_with("\r\n");
}

// The figure for the report of a sweep.
void report(const char* sweep, int faults)
{
    std::cout << sweep << ": " << faults << " faults injected\n";
    ::testing::Test::RecordProperty("faultsInjected", faults);
}

struct Sweep {
    DataSet dataSet;
    std::size_t records;
    DecimalStyle style;
};

// The large ones span several of the buffers that files are read and
// written through, so that faults strike at their beginning, middle and end.
const Sweep sweeps[] = {
    {DataSet::AddressBook, 2000, DecimalStyle::comma},
    {DataSet::LastDestinations, 60, DecimalStyle::point},
    {DataSet::TourBook, 2000, DecimalStyle::comma},
};

TEST(EveryFault, ExportOfEachDataSet)
{
    int faultsInjected = 0;
    for (const Sweep& sweep : sweeps) {
        const DataSetInfo& info = dataSetInfo(sweep.dataSet);
        SCOPED_TRACE(std::string(info.label.begin(), info.label.end()));
        DeviceRoot device;
        const auto storePath = device.storeFile(sweep.dataSet);
        const auto textPath = device.textFile(sweep.dataSet);
        const std::string oldText = "\"an earlier export, edited since\"\r\n";

        // The store file: what the import makes of a realistic text.
        writeBytes(textPath, test::realisticText(sweep.dataSet, sweep.records, sweep.style));
        {
            MessageRecorder recorder;
            show(importCommand(sweep.dataSet, sweep.style));
            ASSERT_TRUE(recorder.messages.empty());
        }
        const std::string store = readBytes(storePath);
        auto command = [&] { show(exportCommand(sweep.dataSet, sweep.style)); };
        writeBytes(textPath, oldText);
        std::vector<int> calls = callsOf(info.label, command);
        const std::string complete = readBytes(textPath);
        ASSERT_GT(complete.size(), 65536u * (sweep.records > 1000 ? 3 : 0));
        const auto storeFolder = test::filesIn(device.flash());
        const auto cardFolder = test::filesIn(device.card());
        const int descriptors = test::openDescriptors();

        for (std::size_t o = 0; o < std::size(operations); ++o) {
            const Op op = operations[o];
            for (const Fault& fault : faults) {
                if (!applies(fault, op))
                    continue;
                for (int k = 1; k <= calls[o]; ++k) {
                    SCOPED_TRACE(std::string(nameOf(op)) + " " + std::to_string(k) + " of " +
                                 std::to_string(calls[o]) + ": " + fault.name);
                    writeBytes(textPath, oldText);
                    FaultRun outcome = runCommand(op, k, fault, command);
                    ++faultsInjected;
                    ASSERT_TRUE(outcome.struck);

                    // The text file is opened first (for reading and
                    // writing, as it is), then the store file; the reads
                    // are all the store file's, the writes the text file's,
                    // after the text file was cut off at its start; the
                    // closes: the store file, then the text file.
                    Message expected;
                    bool textUntouched = false;
                    switch (op) {
                    case Op::open:
                        expected = openFailed(fault, info.storePath);
                        textUntouched = true;
                        break;
                    case Op::openOrCreate:
                        expected = fault.kind == Kind::outOfMemory ? outOfMemory : cantOpen;
                        textUntouched = true;
                        break;
                    case Op::truncate:
                        expected = raised(fault, info.exchangePath);
                        textUntouched = true;
                        break;
                    case Op::read:
                        expected = raised(fault, u"");
                        textUntouched = k == 1;  // the head is read before the text file is made
                        break;
                    case Op::write:
                        expected = raised(fault, info.exchangePath);
                        break;
                    case Op::seek:
                        // Whether each file can be read or written again
                        // from its start: the store file, then the text file.
                        expected = raised(fault, k == 1 ? info.storePath : info.exchangePath);
                        textUntouched = k == 1;
                        break;
                    default:
                        expected = raised(fault, u"");
                        break;
                    }
                    EXPECT_EQ(test::deviceMessages(outcome.messages), std::vector<Message>{expected});

                    EXPECT_EQ(readBytes(storePath), store);
                    std::string text = readBytes(textPath);
                    if (textUntouched) {
                        EXPECT_EQ(text, oldText);
                    } else {
                        EXPECT_EQ(complete.substr(0, text.size()), text) << "not the export's beginning";
                        if (fault.kind != Kind::shortWrite) {
                            EXPECT_TRUE(endsWithWholeLine(text)) << "a line was cut";
                        }
                    }
                    if (op == Op::close) {
                        EXPECT_EQ(text, complete);
                    }

                    EXPECT_EQ(test::filesIn(device.flash()), storeFolder);
                    EXPECT_EQ(test::filesIn(device.card()), cardFolder);
                    EXPECT_TRUE(test::isFree(storePath));
                    EXPECT_TRUE(test::isFree(textPath));
                    EXPECT_EQ(test::openDescriptors(), descriptors);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
    report("export", faultsInjected);
}

TEST(EveryFault, ImportOfEachDataSet)
{
    int faultsInjected = 0;
    for (const Sweep& sweep : sweeps) {
        const DataSetInfo& info = dataSetInfo(sweep.dataSet);
        SCOPED_TRACE(std::string(info.label.begin(), info.label.end()));
        DeviceRoot device;
        const auto storePath = device.storeFile(sweep.dataSet);
        const auto textPath = device.textFile(sweep.dataSet);
        auto command = [&] { show(importCommand(sweep.dataSet, sweep.style)); };

        // The store file before: an older, smaller data set. The new one:
        // what a clean import of the realistic text writes.
        writeBytes(textPath, test::realisticText(sweep.dataSet, sweep.records / 10, sweep.style, 7));
        {
            MessageRecorder recorder;
            command();
            ASSERT_TRUE(recorder.messages.empty());
        }
        const std::string oldStore = readBytes(storePath);
        const std::string text = test::realisticText(sweep.dataSet, sweep.records, sweep.style);
        writeBytes(textPath, text);
        std::vector<int> calls = callsOf(info.label, command);
        const std::string newStore = readBytes(storePath);
        ASSERT_NE(newStore, oldStore);
        ASSERT_GT(text.size(), 65536u * (sweep.records > 1000 ? 3 : 0));
        const auto storeFolder = test::filesIn(device.flash());
        const auto cardFolder = test::filesIn(device.card());
        const int descriptors = test::openDescriptors();

        for (std::size_t o = 0; o < std::size(operations); ++o) {
            const Op op = operations[o];
            for (const Fault& fault : faults) {
                if (!applies(fault, op))
                    continue;
                for (int k = 1; k <= calls[o]; ++k) {
                    SCOPED_TRACE(std::string(nameOf(op)) + " " + std::to_string(k) + " of " +
                                 std::to_string(calls[o]) + ": " + fault.name);
                    writeBytes(storePath, oldStore);
                    FaultRun outcome = runCommand(op, k, fault, command);
                    ++faultsInjected;
                    ASSERT_TRUE(outcome.struck);

                    // The open is the text file's, and so are the reads
                    // and the first two seeks (whether it can be rewound,
                    // and the rewind after its layout was told); a later
                    // seek writes the head's count into its place. The
                    // store file is taken and the temporary file made by
                    // their own calls; writes and flush are the temporary
                    // file's. The closes (the new file, the old one, the
                    // text file) come when the new file is already on the
                    // disk and in place.
                    //
                    // Taking the store file: whether the path is a link (a
                    // failure reads as no link), opening it, what it is,
                    // its two locks, and whether the path still names it
                    // (a failure takes it again). Making the temporary
                    // file: the folder's names, for leftovers (a failure
                    // leaves them), what the store file is (a failure
                    // makes a plain new file), creating it, its two locks,
                    // whether it is still the file of its name, the owner
                    // (a refusal is let be), the extended attributes and
                    // the permissions. A fault that fails neither is the
                    // system's; running out of memory fails either step.
                    std::vector<Message> expected{errorWriting};
                    bool textFileCall = op == Op::open || op == Op::read || (op == Op::seek && k <= 2);
                    bool afterReplacement = op == Op::close;
                    bool storeStep = op == Op::remove || op == Op::describeOpen ||
                                     op == Op::describePath || op == Op::openForUpdate ||
                                     op == Op::listFolderOf || op == Op::createNew ||
                                     op == Op::lockWhole || op == Op::lockBytes ||
                                     op == Op::setOwner || op == Op::setPermissions ||
                                     op == Op::copyAttributes;
                    bool letBe = fault.kind != Kind::outOfMemory &&
                                 ((op == Op::describePath && k <= 2) ||
                                  (op == Op::describeOpen && k == 2) || op == Op::setOwner ||
                                  op == Op::listFolderOf);
                    if (textFileCall) {
                        expected = {op == Op::open ? openFailed(fault, info.exchangePath)
                                    : op == Op::seek ? raised(fault, info.exchangePath)
                                                     : raised(fault, u"")};
                    } else if (afterReplacement || letBe) {
                        afterReplacement = true;
                        expected.clear();
                    } else if (storeStep) {
                        expected = {fault.kind == Kind::outOfMemory ? outOfMemory : cantOpen};
                    }
                    EXPECT_EQ(test::deviceMessages(outcome.messages), expected);

                    EXPECT_EQ(readBytes(storePath), afterReplacement ? newStore : oldStore)
                        << "the store file changed";
                    EXPECT_EQ(readBytes(textPath), text);
                    EXPECT_EQ(test::filesIn(device.flash()), storeFolder);
                    EXPECT_EQ(test::filesIn(device.card()), cardFolder);
                    EXPECT_TRUE(test::isFree(storePath));
                    EXPECT_TRUE(test::isFree(textPath));
                    EXPECT_EQ(test::openDescriptors(), descriptors);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
        // And the next import, without a fault, writes the new file.
        writeBytes(storePath, oldStore);
        MessageRecorder recorder;
        command();
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_EQ(readBytes(storePath), newStore);
        EXPECT_EQ(test::filesIn(device.flash()), storeFolder);
    }
    report("import", faultsInjected);
}

// The single calls of taking the store file and making the temporary file,
// where the store file is not there yet (nothing is held then) and
// where it is a symbolic link to a file in another folder (the file is
// replaced, the link stays). A call whose failure the step lets be gives the
// complete import; any other leaves the store file as it was, its folders
// as they were, and says that the file cannot be opened.
TEST(EveryFault, TakingANewOrLinkedStoreFile)
{
    const Op steps[] = {Op::remove,        Op::describeOpen, Op::describePath, Op::resolveLinks,
                        Op::openForUpdate, Op::listFolderOf, Op::createNew,    Op::lockWhole,
                        Op::lockBytes,     Op::setOwner,     Op::setPermissions, Op::copyAttributes};
    struct Case {
        const char* name;
        bool linked;
        // The calls whose failure is let be: (operation, which call).
        std::vector<std::pair<Op, int>> letBe;
    };
    const Case cases[] = {
        // Whether the path is a link, and the folder's names for leftovers.
        {"no store file yet", false, {{Op::describePath, 1}, {Op::listFolderOf, 1}}},
        // Whether the path still names the file, the folder's names, what
        // the old file is, and its owner.
        {"a linked store file", true,
         {{Op::describePath, 2}, {Op::listFolderOf, 1}, {Op::describeOpen, 2}, {Op::setOwner, 1}}},
    };
    const DataSet dataSet = DataSet::LastDestinations;
    int faultsInjected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRoot device;
        const auto storePath = device.storeFile(dataSet);
        const auto textPath = device.textFile(dataSet);
        const auto elsewhere = device.path() / "elsewhere";
        const auto linkedPath = elsewhere / storePath.filename();
        auto command = [&] { show(importCommand(dataSet, DecimalStyle::point)); };

        writeBytes(textPath, test::realisticText(dataSet, 6, DecimalStyle::point, 7));
        {
            MessageRecorder recorder;
            command();
            ASSERT_TRUE(recorder.messages.empty());
        }
        const std::string oldStore = readBytes(storePath);
        std::filesystem::create_directories(elsewhere);
        auto setUp = [&] {
            std::filesystem::remove(storePath);
            if (c.linked) {
                writeBytes(linkedPath, oldStore);
                std::filesystem::create_symlink(linkedPath, storePath);
            }
        };
        auto storeBytes = [&] { return readBytes(c.linked ? linkedPath : storePath); };
        writeBytes(textPath, test::realisticText(dataSet, 60, DecimalStyle::point));
        setUp();
        std::vector<int> calls;
        std::cout << c.name << ":";
        for (Op op : steps) {
            setUp();
            MessageRecorder recorder;
            FaultyFileSystem counting(op, 0);
            command();
            EXPECT_TRUE(recorder.messages.empty());
            calls.push_back(counting.calls());
            std::cout << " " << nameOf(op) << " " << calls.back();
        }
        std::cout << "\n";
        const std::string newStore = storeBytes();
        ASSERT_NE(newStore, oldStore);
        const auto importedFolder = test::filesIn(device.flash());
        const auto importedOther = test::filesIn(elsewhere);
        setUp();
        const auto storeFolder = test::filesIn(device.flash());
        const auto otherFolder = test::filesIn(elsewhere);
        const int descriptors = test::openDescriptors();

        for (std::size_t o = 0; o < std::size(steps); ++o) {
            const Op op = steps[o];
            for (const Fault& fault : faults) {
                if (!applies(fault, op))
                    continue;
                for (int k = 1; k <= calls[o]; ++k) {
                    SCOPED_TRACE(std::string(nameOf(op)) + " " + std::to_string(k) + " of " +
                                 std::to_string(calls[o]) + ": " + fault.name);
                    setUp();
                    FaultRun outcome = runCommand(op, k, fault, command);
                    ++faultsInjected;
                    ASSERT_TRUE(outcome.struck);
                    const bool letBe =
                        fault.kind != Kind::outOfMemory &&
                        std::find(c.letBe.begin(), c.letBe.end(), std::pair{op, k}) != c.letBe.end();
                    if (letBe) {
                        EXPECT_TRUE(outcome.messages.empty());
                        EXPECT_EQ(storeBytes(), newStore);
                    } else {
                        EXPECT_EQ(test::deviceMessages(outcome.messages),
                                  std::vector<Message>{fault.kind == Kind::outOfMemory ? outOfMemory
                                                                                       : cantOpen});
                        if (c.linked)
                            EXPECT_EQ(storeBytes(), oldStore) << "the store file changed";
                        else
                            EXPECT_FALSE(std::filesystem::exists(storePath)) << "a store file was made";
                    }
                    EXPECT_EQ(std::filesystem::is_symlink(storePath), c.linked);
                    EXPECT_EQ(test::filesIn(device.flash()), letBe ? importedFolder : storeFolder);
                    EXPECT_EQ(test::filesIn(elsewhere), letBe ? importedOther : otherFolder);
                    EXPECT_EQ(test::openDescriptors(), descriptors);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
    report("taking a store file", faultsInjected);
}

}  // namespace
}  // namespace qz
