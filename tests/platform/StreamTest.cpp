#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <stdexcept>
#include <string>

#include "support/PassThroughFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

std::string sampleBytes()
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    return bytes;
}

// Taking bytes in place, a piece at a time, gives the source's bytes in order
// whatever the buffer's size, also mixed with the other reads.
TEST(BufferedReader, BufferedAndConsumeGiveTheBytesInOrder)
{
    const std::string bytes = sampleBytes();
    for (std::uint32_t capacity : {1u, 2u, 3u, 7u, 64u * 1024u}) {
        MemorySource source(bytes);
        BufferedReader reader(source, capacity);
        std::string got;
        for (int step = 0;; ++step) {
            if (step % 3 == 1) {
                char byte = 0;
                if (reader.read(&byte, 1) == 0)
                    break;
                got += byte;
                continue;
            }
            if (step % 3 == 2) {
                char piece[5];
                got.append(piece, reader.read(piece, sizeof piece));
                continue;
            }
            std::string_view view = reader.buffered();
            if (view.empty())
                break;
            ASSERT_LE(view.size(), capacity);
            // Take part of it; the rest stays for the next read.
            auto count = static_cast<std::uint32_t>(view.size() / 2 + 1);
            got.append(view.substr(0, count));
            reader.consume(count);
        }
        EXPECT_EQ(got, bytes) << "buffer of " << capacity;
        EXPECT_TRUE(reader.buffered().empty());
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(BufferedReader, BufferedIsEmptyOnlyAtTheEnd)
{
    MemorySource empty("");
    BufferedReader nothing(empty, 4);
    EXPECT_TRUE(nothing.buffered().empty());

    MemorySource source("abcdef");
    BufferedReader reader(source, 4);
    EXPECT_EQ(reader.buffered(), "abcd");
    EXPECT_EQ(reader.buffered(), "abcd") << "nothing is read without consume";
    reader.consume(4);
    EXPECT_EQ(reader.buffered(), "ef");
    reader.consume(1);
    char last = 0;
    EXPECT_EQ(reader.read(&last, 1), 1u);
    EXPECT_EQ(last, 'f');
    EXPECT_TRUE(reader.buffered().empty());
}

// A source that gives its bytes once, as a pipe does, in short pieces.
class OnceSource final : public ByteSource {
public:
    explicit OnceSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size() - at_));
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        asked_ += count;
        return n;
    }
    std::size_t at_ = 0;
    std::size_t asked_ = 0;

private:
    std::string bytes_;
};

// A source that gives its bytes once is read once, and no further than the
// reader asked, however often it is rewound and wherever the rewinds fall
// (also across the pieces the bytes are kept in).
TEST(RewindableSource, ReadsASourceOnceAndGivesItsBytesAgain)
{
    std::string bytes;
    for (std::uint32_t i = 0; i < RewindableSource::pieceSize * 2 + 100; ++i)
        bytes += static_cast<char>(i * 13 % 251);
    // Kept in memory alone, and with the bytes beyond the first 1000, or
    // beyond a piece and a bit, in the file.
    for (std::uint64_t memory : {RewindableSource::defaultMemoryBytes, std::uint64_t{1000},
                                 std::uint64_t{RewindableSource::pieceSize + 17}})
    for (std::size_t first : {std::size_t{0}, std::size_t{10}, std::size_t{RewindableSource::pieceSize + 5},
                              bytes.size()}) {
        SCOPED_TRACE(memory);
        OnceSource once(bytes);
        RewindableSource source(once, u"pipe", memory);
        ASSERT_TRUE(source.keepsBytes());
        BufferedReader reader(source, 4096);
        std::string start(first, '\0');
        ASSERT_EQ(reader.read(start.data(), static_cast<std::uint32_t>(first)), first);
        EXPECT_EQ(start, bytes.substr(0, first));
        // A piece of the file's bytes may follow the last piece in memory.
        EXPECT_LE(once.at_, first + 2 * RewindableSource::pieceSize) << "no further than asked";
        ASSERT_TRUE(reader.rewind());
        std::string all(bytes.size() + 10, '\0');
        all.resize(reader.read(all.data(), static_cast<std::uint32_t>(all.size())));
        EXPECT_EQ(all, bytes) << "after reading " << first;
        ASSERT_TRUE(reader.rewind());
        char byte = 0;
        ASSERT_EQ(reader.read(&byte, 1), 1u);
        EXPECT_EQ(byte, bytes[0]);
        EXPECT_EQ(source.spools(), memory < bytes.size());
    }
}

// Makes `folder` the folder for temporary files while it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& folder)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(folder.c_str());
    }
    ~TemporaryFolder() { set(old_ ? old_->c_str() : nullptr); }

private:
#ifdef _WIN32
    static constexpr const char* name = "TMP";
    static void set(const char* value) { _putenv_s(name, value ? value : ""); }
#else
    static constexpr const char* name = "TMPDIR";
    static void set(const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
#endif
    std::optional<std::string> old_;
};

// The bytes beyond memory go into a file that has no name in the folder for
// temporary files, and a source longer than its limit is refused by name.
TEST(RewindableSource, BeyondMemoryAFileWithoutANameAndBeyondTheLimitARefusal)
{
    test::TempDir folder;
    TemporaryFolder tmp(folder.path().string());
    const std::string bytes(5000, 'y');
    {
        OnceSource once(bytes);
        RewindableSource source(once, u"standard input", 1000, 4000);
        std::string got(5000, '\0');
        try {
            source.read(got.data(), 3000);
            EXPECT_TRUE(source.spools());
#ifndef _WIN32
            // (Windows names the file while it is open, for nobody else to open.)
            EXPECT_TRUE(test::filesIn(folder.path()).empty()) << "the kept bytes have no name";
#endif
            source.read(got.data(), 2000);
            FAIL() << "5000 bytes kept of a source of at most 4000";
        } catch (const InputTooLarge& error) {
            EXPECT_EQ(error.messageText(),
                      u"standard input is larger than 4000 bytes; nothing was written.");
        }
        EXPECT_LE(once.at_, 4000u + RewindableSource::pieceSize) << "no further than the limit";
    }
    EXPECT_TRUE(test::filesIn(folder.path()).empty()) << "gone with the source";
    OnceSource exact(bytes);
    RewindableSource source(exact, u"pipe", 1000, 5000);
    std::string got(6000, '\0');
    got.resize(source.read(got.data(), 6000));
    EXPECT_EQ(got, bytes) << "as many as the limit are kept";
}

TEST(RewindableSource, ASourceThatRewindsItselfIsNotKept)
{
    MemorySource memory("abc");
    RewindableSource source(memory);
    EXPECT_FALSE(source.keepsBytes());
    char bytes[3];
    ASSERT_EQ(source.read(bytes, 3), 3u);
    ASSERT_TRUE(source.rewind());
    ASSERT_EQ(source.read(bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 'a');
}

// The file that keeps the bytes beyond memory: the system's failure to make
// it or to write it is raised as the file layer raises its own, naming the
// folder for temporary files.
TEST(RewindableSource, AFailureOfTheFileBeyondMemoryIsRaisedWithItsCause)
{
    class FullDisk final : public test::PassThroughFileSystem {
    public:
        explicit FullDisk(bool atCreate) : atCreate_(atCreate) {}
        Handle createScratch(std::u16string& folder, SystemError& error) override
        {
            if (!atCreate_)
                return native().createScratch(folder, error);
            folder = u"/scratch";
            error = SystemError{28, causeDiskFull};
            return noHandle;
        }
        bool write(Handle, const void*, std::uint32_t, std::uint32_t& done,
                   SystemError& error) override
        {
            done = 0;
            error = SystemError{28, causeDiskFull};
            return false;
        }

    private:
        bool atCreate_;
    };
    for (bool atCreate : {true, false}) {
        SCOPED_TRACE(atCreate ? "making the file" : "writing it");
        FullDisk disk(atCreate);
        OnceSource once(std::string(3000, 'y'));
        RewindableSource source(once, u"standard input", 1000);
        std::string got(3000, '\0');
        ASSERT_EQ(source.read(got.data(), 1000), 1000u) << "memory first";
        try {
            source.read(got.data(), 2000);
            FAIL() << "no failure";
        } catch (const FileError& error) {
            EXPECT_EQ(error.failure().cause, causeDiskFull);
            if (atCreate)
                EXPECT_EQ(error.failure().messageText(1000), u"Disk full while accessing /scratch.");
            else
                EXPECT_FALSE(error.failure().fileName.empty()) << "the folder is named";
        }
    }
}

class FailingSink final : public ByteSink {
public:
    void write(const void*, std::uint32_t) override { throw std::runtime_error("full"); }
};

// What is left in the buffer is written when the writer goes; a failure
// then is raised, unless another failure is already on its way.
TEST(BufferedWriter, TheDestructorWritesWhatIsLeft)
{
    MemorySink memory;
    {
        BufferedWriter writer(memory);
        writer.write("abc", 3);
    }
    EXPECT_EQ(memory.bytes(), "abc");

    FailingSink failing;
    auto leaveBytes = [&] {
        BufferedWriter writer(failing);
        writer.write("abc", 3);
    };
    EXPECT_THROW(leaveBytes(), std::runtime_error);

    auto failMeanwhile = [&] {
        BufferedWriter writer(failing);
        writer.write("abc", 3);
        throw std::logic_error("first");
    };
    EXPECT_THROW(failMeanwhile(), std::logic_error);

    MemorySink dropped;
    {
        BufferedWriter writer(dropped);
        writer.write("abc", 3);
        writer.discard();
    }
    EXPECT_EQ(dropped.bytes(), "");
}

TEST(BufferedWriter, OverwritesBytesStillBuffered)
{
    MemorySink memory;
    BufferedWriter writer(memory, 4);
    writer.write("abc", 3);
    EXPECT_TRUE(writer.overwrite(1, "X", 1));
    writer.write("de", 2);  // does not fit: "aXc" goes first
    EXPECT_EQ(writer.written(), 5u);
    EXPECT_FALSE(writer.overwrite(0, "Y", 1));
    EXPECT_FALSE(writer.overwrite(2, "YY", 2)) << "half passed on";
    EXPECT_TRUE(writer.overwrite(4, "E", 1));
    writer.flush();
    EXPECT_EQ(memory.bytes(), "aXcdE");
}

// Room to write in place: after what is buffered, or after passing that on
// when it does not fit; none when the buffer is too small for it.
TEST(BufferedWriter, GivesRoomToWriteInPlace)
{
    MemorySink memory;
    BufferedWriter writer(memory, 4);
    writer.write("a", 1);
    char* room = writer.room(2);
    ASSERT_NE(room, nullptr);
    std::memcpy(room, "bc", 2);
    writer.commit(2);
    EXPECT_EQ(memory.bytes(), "") << "it fitted after the byte buffered";
    room = writer.room(4);  // does not fit: "abc" goes first
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(memory.bytes(), "abc");
    std::memcpy(room, "defg", 4);
    writer.commit(4);
    EXPECT_EQ(writer.written(), 7u);
    EXPECT_EQ(writer.room(5), nullptr);
    EXPECT_EQ(writer.written(), 7u) << "nothing changes without room";
    writer.flush();
    EXPECT_EQ(memory.bytes(), "abcdefg");
}

// A file system that gives a file's bytes changed in the passes after the
// first (its first byte flipped), or its stamp changed after the first
// rewind, as a program that rewrote the file meanwhile would.
class ChangingFileSystem final : public test::PassThroughFileSystem {
public:
    ChangingFileSystem(bool bytes, bool stamp) : bytes_(bytes), stamp_(stamp) {}
    bool seek(Handle handle, std::uint64_t offset, SystemError& error) override
    {
        ++seeks_;
        return native().seek(handle, offset, error);
    }
    bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
              SystemError& error) override
    {
        if (!native().read(handle, buffer, count, done, error))
            return false;
        if (bytes_ && seeks_ > 0 && done > 0 && !flipped_) {
            static_cast<char*>(buffer)[0] ^= 1;
            flipped_ = true;
        }
        return true;
    }
    bool stampOf(Handle, FileStamp& stamp, SystemError&) override
    {
        stamp = FileStamp{100, 7, stamp_ && seeks_ > 0 ? 9 : 7};
        return true;
    }

private:
    bool bytes_, stamp_;
    int seeks_ = 0;
    bool flipped_ = false;
};

TEST(FileSource, AFileChangedBetweenItsPassesIsRefusedWhenChecked)
{
    struct Case {
        const char* name;
        bool bytes, stamp, checked, refused;
    };
    const Case cases[] = {
        {"unchanged", false, false, true, false},
        {"a byte changed, the times not (their grain)", true, false, true, true},
        {"the times changed", false, true, true, true},
        {"changed, not checked", true, true, false, false},
    };
    test::TempDir dir;
    const auto path = dir / "text.csv";
    test::writeBytes(path, std::string(200000, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        ASSERT_TRUE(file.open(path.u16string(), modeRead));
        FileSource source(file, c.checked);
        ChangingFileSystem changing(c.bytes, c.stamp);
        BufferedReader reader(source, 4096);
        auto readAll = [&] {
            char buffer[1000];
            while (reader.read(buffer, sizeof buffer) == sizeof buffer) {
            }
        };
        readAll();
        try {
            ASSERT_TRUE(reader.rewind());
            readAll();
            EXPECT_FALSE(c.refused) << "not refused";
        } catch (const InputChanged& changed) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(changed.messageText(),
                      path.u16string() + u" changed while it was read; nothing was written.");
        }
    }
}

// A later pass is held to the bytes of the first however the reads of
// either pass are cut: a read that ends before the first pass's length, one
// that ends on it and one that goes past it.
TEST(FileSource, ALaterPassIsHeldToTheFirstWhateverItsReads)
{
    struct Case {
        std::uint32_t firstPass;  // bytes read by the first pass, in one read
        std::uint32_t laterRead;  // the size of each read of the second pass
    };
    const Case cases[] = {{5000, 4096}, {5000, 8192}, {8192, 4096}, {8192, 3000}, {1, 7}, {20000, 20000}};
    test::TempDir dir;
    const auto path = dir / "text.csv";
    test::writeBytes(path, std::string(20000, 'x'));
    for (const Case& c : cases) {
        for (bool changed : {false, true}) {
            SCOPED_TRACE(std::to_string(c.firstPass) + " then " + std::to_string(c.laterRead) +
                         (changed ? ", changed" : ""));
            File file;
            ASSERT_TRUE(file.open(path.u16string(), modeRead));
            FileSource source(file, true);
            ChangingFileSystem changing(changed, false);
            std::string buffer(20000, '\0');
            ASSERT_EQ(source.read(buffer.data(), c.firstPass), c.firstPass);
            bool refused = false;
            try {
                ASSERT_TRUE(source.rewind());
                while (source.read(buffer.data(), c.laterRead) == c.laterRead) {
                }
            } catch (const InputChanged&) {
                refused = true;
            }
            EXPECT_EQ(refused, changed);
        }
    }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The sum of a run of bytes is the same however they come in pieces, and
// differs when one byte differs anywhere, or one more comes.
TEST(Checksum, TheSameForTheSameBytesInAnyPiecesAndOtherwiseNot)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    auto sumOf = [](std::string_view whole, std::size_t piece) {
        Checksum sum;
        for (std::size_t at = 0; at < whole.size(); at += piece)
            sum.add(whole.data() + at, std::min(piece, whole.size() - at));
        return sum.value();
    };
    for (std::size_t size : {0u, 1u, 7u, 31u, 32u, 33u, 64u, 100u, 300u}) {
        const std::string_view run = std::string_view(bytes).substr(0, size);
        const std::uint64_t whole = sumOf(run, 1000);
        for (std::size_t piece : {1u, 3u, 8u, 31u, 32u, 33u})
            EXPECT_EQ(sumOf(run, piece), whole) << size << " in pieces of " << piece;
        std::string longer(run);
        longer += '\0';
        EXPECT_NE(sumOf(longer, 1000), whole) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string changed(run);
            changed[at] = static_cast<char>(changed[at] ^ 1);
            EXPECT_NE(sumOf(changed, 5), whole) << size << ", byte " << at;
        }
    }
}

}  // namespace
}  // namespace qz
