// The export as the file system sees it: how many calls it makes, and what
// becomes of the files and the user's view when a read or a write fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "convert/Conversion.h"
#include "convert/Export.h"
#include "convert/Wording.h"
#include "convert/StoreBuilder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/PassThroughFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::MessageRecorder;
using test::readBytes;
using test::StoreBuilder;
using test::TempDir;
using test::writeBytes;

// The native file system, watched, with a failing read and a filling disk
// on request.
class WatchedFileSystem final : public test::PassThroughFileSystem {
public:
    std::vector<std::string> writes;  // every write call's bytes
    int opens = 0;                    // open calls (of either kind)
    std::optional<int> failingOpen;   // this open call (1 = the first) fails as access denied
    int reads = 0;                    // read calls
    std::optional<int> failingRead;   // this read call (1 = the first) fails with EIO
    std::optional<std::size_t> space; // bytes that fit on the disk

    Handle open(const std::u16string& path, Access access, Creation creation,
                SystemError& error) override
    {
        if (++opens == failingOpen) {
            error = SystemError{EACCES, causeAccessDenied};
            return noHandle;
        }
        return native().open(path, access, creation, error);
    }
    Handle openOrCreate(const std::u16string& path, bool& created, SystemError& error) override
    {
        created = false;
        if (++opens == failingOpen) {
            error = SystemError{EACCES, causeAccessDenied};
            return noHandle;
        }
        return native().openOrCreate(path, created, error);
    }
    bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
              SystemError& error) override
    {
        if (++reads == failingRead) {
            done = 0;
            error = SystemError{EIO, causeHardIO};
            return false;
        }
        return native().read(handle, buffer, count, done, error);
    }
    bool write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& done,
               SystemError& error) override
    {
        writes.emplace_back(static_cast<const char*>(buffer), count);
        std::uint32_t fits = count;
        if (space) {
            fits = static_cast<std::uint32_t>(std::min<std::size_t>(count, *space));
            *space -= fits;
        }
        return native().write(handle, buffer, fits, done, error);  // short when the disk is full
    }
};

// A store file of `count` equal tour stops, and the line of one.
struct Stops {
    explicit Stops(int count)
    {
        StoreBuilder builder;
        builder.head(0);
        headSize = builder.bytes().size();
        for (int i = 0; i < count; ++i)
            builder.tourStop(stop);
        store = builder.bytes();
        recordSize = (store.size() - headSize) / static_cast<std::size_t>(count);
    }
    test::Destination stop{u"Stop", u"Street 1", u"12345", u"Town", u"", u"", 47.5, 11.25, u"", u"note"};
    std::string line =
        "\"Stop\"\t\"Street 1\"\t\"12345\"\t\"Town\"\t\"\"\t\"\"\t47,500000\t11,250000\t\"\"\t\"note\"\r\n";
    std::string store;
    std::size_t headSize = 0;
    std::size_t recordSize = 0;

    std::string lines(std::size_t count) const
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += line;
        return text;
    }
};

// Runs the export as the dialog does: a failure that reaches it is reported.
std::vector<test::Message> exportReporting()
{
    MessageRecorder recorder;
    try {
        show(exportStoreFile(u"store.dat", u"text.csv", DecimalStyle::comma));
    } catch (...) {
        reportFailure();
    }
    return recorder.messages;
}

bool closed(const std::u16string& path)
{
    File file;
    return file.open(path, modeRead);
}

class ExportFileSystem : public ::testing::Test {
protected:
    TempDir folder{true};
};

TEST_F(ExportFileSystem, WholeLinesInFewWritesAndTheStoreInFewReads)
{
    Stops stops(20000);
    writeBytes("store.dat", stops.store);
    WatchedFileSystem files;
    EXPECT_TRUE(exportReporting().empty());

    std::string expected = stops.lines(20000);
    EXPECT_EQ(readBytes("text.csv"), expected);
    std::string joined;
    for (const auto& piece : files.writes) {
        ASSERT_GE(piece.size(), 2u);
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");  // the file only ever gets whole lines
        joined += piece;
    }
    EXPECT_EQ(joined, expected);
    EXPECT_LE(files.writes.size(), expected.size() / 60000 + 2);
    EXPECT_LE(files.reads, static_cast<int>(stops.store.size() / 65536) + 2);
}

TEST_F(ExportFileSystem, AReadFailureKeepsTheLinesBeforeItAndClosesBothFiles)
{
    Stops stops(2000);
    ASSERT_GT(stops.store.size(), 65536u);
    writeBytes("store.dat", stops.store);
    WatchedFileSystem files;
    files.failingRead = 2;  // the store file's second buffer
    auto messages = exportReporting();

    std::vector<test::Message> expected{{u"A hardware I/O error was reported while accessing an unnamed file.",
                                         MessageKind::error}};
    EXPECT_EQ(messages, expected);
    // Every record that lay whole in the first buffer made its line.
    EXPECT_EQ(readBytes("text.csv"), stops.lines((65536 - stops.headSize) / stops.recordSize));
    EXPECT_TRUE(closed(u"store.dat"));
    EXPECT_TRUE(closed(u"text.csv"));
}

TEST_F(ExportFileSystem, AFullDiskKeepsWhatFitAndNamesTheTextFile)
{
    Stops stops(100);
    writeBytes("store.dat", stops.store);
    WatchedFileSystem files;
    files.space = 1000;
    auto messages = exportReporting();

    std::vector<test::Message> expected{
        {u"Disk full while accessing text.csv.", MessageKind::error}};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(readBytes("text.csv"), stops.lines(100).substr(0, 1000));
    EXPECT_TRUE(closed(u"store.dat"));
    EXPECT_TRUE(closed(u"text.csv"));
}

// What has reached the file system whenever a message is shown.
class WrittenAtMessages : public MessagePresenter {
public:
    explicit WrittenAtMessages(const WatchedFileSystem& files)
        : files_(files), previous_(installMessagePresenter(this))
    {
    }
    ~WrittenAtMessages() override { installMessagePresenter(previous_); }
    void present(std::u16string_view, MessageKind) override
    {
        std::string written;
        for (const auto& piece : files_.writes)
            written += piece;
        seen.push_back(written);
    }
    std::vector<std::string> seen;

private:
    const WatchedFileSystem& files_;
    MessagePresenter* previous_;
};

TEST_F(ExportFileSystem, TheLinesBeforeAMessageHaveReachedTheFileWhenItIsShown)
{
    Stops stops(100);
    writeBytes("store.dat", stops.store + StoreBuilder().integer(4299).integer(0).integer(1).bytes());
    WatchedFileSystem files;
    WrittenAtMessages watcher(files);
    show(exportStoreFile(u"store.dat", u"text.csv", DecimalStyle::comma));
    EXPECT_EQ(watcher.seen, std::vector<std::string>{stops.lines(100)});
}

// Written a byte at a time, the lines before would have failed to reach the
// disk before the failure that follows them: that failure is the one shown.
// The lines before a problem are written even when a read failure cuts the
// export short; should they not fit, the report is of the failure that
// stopped the export.
TEST_F(ExportFileSystem, TheLinesBeforeAFailureAreWrittenAsWell)
{
    Stops stops(2000);
    const std::string badRecord = StoreBuilder().integer(7).bytes();
    const struct {
        const char* what;
        std::string store;
        std::u16string message;
    } stores[] = {
        {"a bad record", Stops(10).store + badRecord, u"Disk full while accessing text.csv."},
        {"a read failure", stops.store,
         u"A hardware I/O error was reported while accessing an unnamed file."},
    };
    for (const auto& [what, store, message] : stores) {
        SCOPED_TRACE(what);
        writeBytes("store.dat", store);
        WatchedFileSystem files;
        files.space = 100;
        files.failingRead = 2;
        auto messages = exportReporting();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, message);
        EXPECT_EQ(readBytes("text.csv").size(), 100u);
    }
}

// The text file is opened once, before the store file; the checks read it
// through that handle. A refusal (a text file that is a store file, a store
// file that cannot be read, a check's fault) leaves a text file that was
// there with its bytes and its times, and none where there was none.
TEST_F(ExportFileSystem, TheTextFileIsOpenedOnceAndARefusalLeavesItAsItWas)
{
    const std::string store = Stops(1).store;
    const std::string emptyStore = StoreBuilder().head(0).bytes();
    struct Case {
        const char* what;
        std::optional<std::string> store;
        std::optional<std::string> text;
        std::u16string message;  // empty: written
        int opens;
        std::string seen;  // what the check read of the text file
    } cases[] = {
        {"a text with records, a store without", emptyStore, "old\r\n", u"refused", 2, "old\r\n"},
        {"a new text, a store without records", emptyStore, std::nullopt, u"", 2, "(none)"},
        {"a new text, a store with records", store, std::nullopt, u"", 2, "(none)"},
        {"a text file that is a store file", store, store,
         u"text.csv is a store file, not a text file; nothing was written.", 1, "(not called)"},
        {"a new text, a missing store file", std::nullopt, std::nullopt,
         u"store.dat was not found.", 2, "(not called)"},
        {"a new text, a store file that is none", "\"A\"\r\n", std::nullopt,
         u"Unerwartetes DatenFormat", 2, "(not called)"},
        {"an old text, a store file that is none", "\"A\"\r\n", "old\r\n",
         u"Unerwartetes DatenFormat", 2, "(not called)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("store.dat");
        std::filesystem::remove("text.csv");
        if (c.store)
            writeBytes("store.dat", *c.store);
        std::optional<std::filesystem::file_time_type> time;
        if (c.text) {
            writeBytes("text.csv", *c.text);
            time = std::filesystem::last_write_time("text.csv") - std::chrono::hours(1);
            std::filesystem::last_write_time("text.csv", *time);
        }
        std::string seen = "(not called)";
        auto check = [&](ExchangeInput* target, bool storeHasRecords) -> Outcome {
            seen = target ? std::string(target->head()) : "(none)";
            if (target && !storeHasRecords && !target->head().empty())
                return Outcome::stopped(std::u16string(u"refused"));
            return {};
        };
        WatchedFileSystem files;
        const Outcome outcome =
            exportStoreFile(u"store.dat", u"text.csv", DecimalStyle::comma,
                            ExportEncoding::automatic, nullptr, ExportCheck(check));
        EXPECT_EQ(describe(outcome), c.message);
        EXPECT_EQ(files.opens, c.opens);
        EXPECT_EQ(seen, c.seen);
        if (c.message.empty()) {
            EXPECT_TRUE(std::filesystem::exists("text.csv"));
        } else if (c.text) {
            EXPECT_EQ(readBytes("text.csv"), *c.text);
            EXPECT_EQ(std::filesystem::last_write_time("text.csv"), *time);
        } else {
            EXPECT_FALSE(std::filesystem::exists("text.csv"));
        }
        EXPECT_TRUE(closed(u"text.csv") || !std::filesystem::exists("text.csv"));
    }
}

// A store file of equal stops in ISO 8859-1, the last of them with a name
// beyond it.
struct WideLast {
    explicit WideLast(int count) : stops(count)
    {
        store = stops.store + StoreBuilder().tourStop({.name = u"\u0141\u00F3d\u017A"}).bytes();
        text = "\xEF\xBB\xBF" + stops.lines(static_cast<std::size_t>(count)) +
               "\"\xC5\x81\xC3\xB3" "d\xC5\xBA\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n";
    }
    Stops stops;
    std::string store;
    std::string text;  // the export's
};

// The export starts again in UTF-8 at the wide name, far beyond the first
// buffers of both files: the text file is written anew, whole lines only,
// and the store file is read twice, a buffer at a time.
TEST_F(ExportFileSystem, AWideTextFarIntoTheStoreFileStartsTheTextFileAgain)
{
    WideLast data(20000);
    writeBytes("store.dat", data.store);
    WatchedFileSystem files;
    EXPECT_TRUE(exportReporting().empty());
    EXPECT_EQ(readBytes("text.csv"), data.text);
    for (const auto& piece : files.writes)
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
    EXPECT_EQ(files.opens, 2) << "each file opened once";
    EXPECT_LE(files.reads, 2 * (static_cast<int>(data.store.size() / 65536) + 2));
    EXPECT_TRUE(closed(u"store.dat"));
    EXPECT_TRUE(closed(u"text.csv"));
}

// Both files are opened again for the second pass. When that fails, the
// failure is shown as for the first open, and the text file keeps whole
// lines of the first pass.
// Starting again in UTF-8 rewinds both files through their handles: a
// failure of any of those steps is reported, and both files are closed.
TEST_F(ExportFileSystem, AFailureToStartAgainForUtf8)
{
    WideLast data(2000);
    const std::string firstPass = data.stops.lines(2000);
    using Op = test::FaultyFileSystem::Operation;
    const std::pair<Op, int> cases[] = {{Op::seek, 3}, {Op::truncate, 1}, {Op::seek, 4}};
    for (const auto& [op, nth] : cases) {
        SCOPED_TRACE(nth);
        writeBytes("store.dat", data.store);
        std::filesystem::remove("text.csv");  // made anew: nothing to cut off before the restart
        test::FaultyFileSystem files(op, nth);
        auto messages = exportReporting();
        EXPECT_TRUE(files.struck());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, nth == 4 ? u"A hardware I/O error was reported while accessing store.dat."
                                             : u"A hardware I/O error was reported while accessing text.csv.");
        std::string text = readBytes("text.csv");
        EXPECT_EQ(firstPass.substr(0, text.size()), text);
        EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
        EXPECT_TRUE(closed(u"store.dat"));
        EXPECT_TRUE(closed(u"text.csv"));
    }
}

}  // namespace
}  // namespace qz
