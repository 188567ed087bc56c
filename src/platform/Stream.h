// Byte streams above File. File itself is unbuffered (one system call per
// read or write); the conversions read and write through these buffers so
// that a large file costs a system call per buffer, not per value.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CacheLine.h"
#include "platform/File.h"

namespace qz {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes; fewer only at the end of the data.
    virtual std::uint32_t read(void* buffer, std::uint32_t count) = 0;
    // Starts again from the first byte: true. False, with nothing changed,
    // when the source gives its bytes only once (a pipe, standard input).
    virtual bool rewind() { return false; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Every byte, or an exception.
    virtual void write(const void* buffer, std::uint32_t count) = 0;
};

// A sum over bytes that tells, with near certainty, whether two runs of
// bytes are the same; the same however the bytes are cut into pieces.
class Checksum {
public:
    void add(const char* bytes, std::size_t count);
    std::uint64_t value() const;

private:
    // Four words of each 32 bytes, each into a sum of its own (four chains
    // of multiplications that the processor runs side by side).
    void addBlock(const unsigned char* block);

    std::uint64_t sums_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                              0x082EFA98EC4E6C89ull};
    unsigned char pending_[32] = {};  // the bytes of a block begun
    std::uint64_t length_ = 0;
};

// Raised when a file that is read in several passes is not the same in a
// later pass as in the first: it was changed meanwhile by a program that
// does not lock it.
class InputChanged : public std::exception {
public:
    explicit InputChanged(std::u16string fileName);
    const std::u16string& fileName() const noexcept { return fileName_; }
    // "NAME changed while it was read; nothing was written."
    std::u16string messageText() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::u16string fileName_;
    std::string what_;  // the message in UTF-8
};

class FileSource final : public ByteSource {
public:
    // A `checked` source takes the file's stamp (size and times) at its
    // first read and a checksum of the bytes of each pass. At every rewind
    // the stamp must be the same, and at the end of every later pass the
    // bytes that the passes before it read must have come again and the
    // stamp still be the same; otherwise rewind() or that read raises
    // InputChanged (nothing is written from a file that changed between
    // its passes). The checksum finds what the times miss: a change within
    // their grain (a memory card's FAT keeps them to 2 s).
    explicit FileSource(File& file, bool checked = false) : file_(file), checked_(checked) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    bool rewind() override;

private:
    void endPass(bool atEnd);

    File& file_;
    bool checked_;
    bool stamped_ = false;
    FileStamp stamp_;
    // What the passes so far have read: the longest run of bytes from the
    // start (its sum and length, and whether it went to the end).
    Checksum known_;
    std::uint64_t knownLength_ = 0;
    bool knownEnded_ = false;
    // The current pass: all of its bytes, and those of the known length.
    Checksum whole_, prefix_;
    bool ended_ = false;
    bool rewound_ = false;  // a later pass: only a file read again can be compared
    std::uint64_t position_ = 0;  // in the current pass
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    void write(const void* buffer, std::uint32_t count) override { file_.write(buffer, count); }

private:
    File& file_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    bool rewind() override
    {
        bytes_ = all_;
        return true;
    }

private:
    std::string_view bytes_;
    std::string_view all_ = bytes_;
};

// Raised when a source that cannot be rewound (a pipe, standard input)
// gives more bytes than are kept of one: nothing is written from it.
class InputTooLarge : public std::exception {
public:
    InputTooLarge(std::u16string fileName, std::uint64_t limit);
    const std::u16string& fileName() const noexcept { return fileName_; }
    std::uint64_t limit() const noexcept { return limit_; }
    // "NAME is larger than LIMIT bytes; nothing was written."
    std::u16string messageText() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::u16string fileName_;
    std::uint64_t limit_;
    std::string what_;  // the message in UTF-8
};

// A source that can always be read again from its start, reading the one
// below it once: a source that can rewind itself (a file on a disk) is
// rewound; the bytes of any other (a pipe, standard input) are kept as they
// are read, no more of them than have been asked for, and given again from
// there after a rewind. The first `memoryBytes` are kept in memory, in
// pieces of `pieceSize`; those after them in a file of this run alone that
// has no name and goes when the run ends (FileSystem::createScratch), so
// that memory stays flat however long the pipe is. More than `maxBytes`
// raise InputTooLarge naming the source `name`. Nothing is kept of a
// source that rewinds itself.
class RewindableSource final : public ByteSource {
public:
    static constexpr std::uint32_t pieceSize = 256 * 1024;
    static constexpr std::uint64_t defaultMemoryBytes = std::uint64_t(64) << 20;  // 64 MiB
    static constexpr std::uint64_t defaultMaxBytes = std::uint64_t(4) << 30;      // 4 GiB

    // `source` stands at its start.
    explicit RewindableSource(ByteSource& source, std::u16string name = {},
                              std::uint64_t memoryBytes = defaultMemoryBytes,
                              std::uint64_t maxBytes = defaultMaxBytes);

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    bool rewind() override;
    // True when the bytes are kept (in memory, then in the file).
    bool keepsBytes() const { return !passThrough_; }
    // True once bytes went into the file.
    bool spools() const { return spool_.isOpen(); }

private:
    std::uint32_t fill();
    std::uint32_t give(char* out, std::uint32_t count);

    ByteSource& source_;
    std::u16string name_;
    std::uint64_t memoryBytes_;
    std::uint64_t maxBytes_;
    bool passThrough_;
    std::vector<std::unique_ptr<char[]>> pieces_;
    File spool_;                       // the bytes after the first memoryBytes_
    std::uint64_t spoolPosition_ = 0;  // where the file's position stands
    std::unique_ptr<char[]> last_;     // the bytes last read into the file
    std::uint64_t lastStart_ = 0;      // ... from this byte
    std::uint32_t lastSize_ = 0;
    std::uint64_t kept_ = 0;      // bytes read from the source and kept
    std::uint64_t position_ = 0;  // the next byte to give
    bool sourceEnded_ = false;
};

class MemorySink final : public ByteSink {
public:
    void write(const void* buffer, std::uint32_t count) override
    {
        bytes_.append(static_cast<const char*>(buffer), count);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads a source front to back through a buffer. Every result is the one
// that reading the source piece by piece would give.
class alignas(cacheLine) BufferedReader {
public:
    static constexpr std::uint32_t defaultCapacity = 64 * 1024;

    explicit BufferedReader(ByteSource& source, std::uint32_t capacity = defaultCapacity);

    // Up to `count` bytes; fewer only at the end of the source.
    std::uint32_t read(void* buffer, std::uint32_t count)
    {
        if (count <= end_ - position_) {
            std::memcpy(buffer, buffer_.get() + position_, count);
            position_ += count;
            return count;
        }
        return readSlow(static_cast<char*>(buffer), count);
    }

    // True when no byte is left: the next read would give 0. May read ahead.
    bool atEnd() { return position_ == end_ && !refill(); }

    // The bytes that are buffered and not read yet, refilling the buffer
    // first when none are; empty only at the end of the source. They stay
    // unread until consume() takes them. For callers that scan the bytes in
    // place (for a line end, say) instead of taking them one at a time.
    std::string_view buffered()
    {
        if (position_ == end_ && !refill())
            return {};
        return {buffer_.get() + position_, end_ - position_};
    }
    // Marks the first `count` bytes of buffered() as read.
    void consume(std::uint32_t count) { position_ += count; }

    // Starts again from the source's first byte; false when the source
    // cannot (see ByteSource::rewind), and then nothing changes.
    bool rewind();

private:
    std::uint32_t readSlow(char* buffer, std::uint32_t count);
    bool refill();

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::uint32_t capacity_;
    std::uint32_t position_ = 0;
    std::uint32_t end_ = 0;
    bool atEnd_ = false;
};

// Collects bytes and hands them to a sink in large pieces. Callers that
// write whole lines get pieces that end at line ends: a write that does not
// fit flushes what is buffered first. What is still buffered when the
// writer is destroyed is written then; a failure of that write is raised,
// except while another exception is on its way (which is the one that
// counts: the bytes before it have been tried). Call discard() to drop
// them on purpose.
class alignas(cacheLine) BufferedWriter {
public:
    static constexpr std::uint32_t defaultCapacity = 64 * 1024;

    explicit BufferedWriter(ByteSink& sink, std::uint32_t capacity = defaultCapacity);
    ~BufferedWriter() noexcept(false);
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    void write(const void* bytes, std::uint32_t count)
    {
        if (count <= capacity_ - size_) {
            std::memcpy(buffer_.get() + size_, bytes, count);
            size_ += count;
            return;
        }
        writeSlow(bytes, count);
    }
    // Room for `count` bytes in the buffer, for a caller to write in place
    // and take with commit(count): after what is buffered, or after a
    // flush() when they do not fit there (as write() would). Null when the
    // buffer is smaller than `count`.
    char* room(std::uint32_t count)
    {
        if (count > capacity_ - size_) {
            if (count > capacity_)
                return nullptr;
            flush();
        }
        return buffer_.get() + size_;
    }
    void commit(std::uint32_t count) { size_ += count; }
    void flush();
    // Drops what is buffered and counts from 0 again: for a sink that
    // starts again from its beginning.
    void discard()
    {
        size_ = 0;
        passed_ = 0;
    }

    // The bytes given to write() since the start (or discard()), passed on
    // or not.
    std::uint64_t written() const { return passed_ + size_; }
    // Writes `count` bytes over those at `offset` (as written() counts)
    // when they are still buffered, and gives true; false when they have
    // been passed on (the caller goes to the sink itself then).
    bool overwrite(std::uint64_t offset, const void* bytes, std::uint32_t count)
    {
        if (offset < passed_ || offset + count > passed_ + size_)
            return false;
        std::memcpy(buffer_.get() + (offset - passed_), bytes, count);
        return true;
    }

private:
    void writeSlow(const void* bytes, std::uint32_t count);

    ByteSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::uint32_t capacity_;
    std::uint32_t size_ = 0;
    std::uint64_t passed_ = 0;  // bytes handed to the sink
    int unwinding_;             // exceptions on their way when it was made
};

}  // namespace qz
