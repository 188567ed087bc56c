// Byte streams above File. File itself is unbuffered (one system call per
// read or write); the conversions read and write through these buffers so
// that a large file costs a system call per buffer, not per value.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace qz {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes; fewer only at the end of the data.
    virtual std::uint32_t read(void* buffer, std::uint32_t count) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Every byte, or an exception.
    virtual void write(const void* buffer, std::uint32_t count) = 0;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(File& file) : file_(file) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override { return file_.read(buffer, count); }

private:
    File& file_;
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

private:
    std::string_view bytes_;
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
class BufferedReader {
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
// fit flushes what is buffered first. Nothing is written by the destructor;
// call flush().
class BufferedWriter {
public:
    static constexpr std::uint32_t defaultCapacity = 64 * 1024;

    explicit BufferedWriter(ByteSink& sink, std::uint32_t capacity = defaultCapacity);

    void write(const void* bytes, std::uint32_t count)
    {
        if (count <= capacity_ - size_) {
            std::memcpy(buffer_.get() + size_, bytes, count);
            size_ += count;
            return;
        }
        writeSlow(bytes, count);
    }
    void flush();

private:
    void writeSlow(const void* bytes, std::uint32_t count);

    ByteSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::uint32_t capacity_;
    std::uint32_t size_ = 0;
};

}  // namespace qz
