#include "platform/Stream.h"

#include <algorithm>

namespace qz {

std::uint32_t MemorySource::read(void* buffer, std::uint32_t count)
{
    auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size()));
    if (n == 0)
        return 0;  // an empty view may have no data pointer, which memcpy must not get
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

BufferedReader::BufferedReader(ByteSource& source, std::uint32_t capacity)
    : source_(source), buffer_(new char[capacity]), capacity_(capacity)
{
}

bool BufferedReader::refill()
{
    if (atEnd_)
        return false;
    position_ = 0;
    end_ = source_.read(buffer_.get(), capacity_);
    if (end_ < capacity_)
        atEnd_ = true;  // a short read marks the end of the data
    return end_ > 0;
}

std::uint32_t BufferedReader::readSlow(char* buffer, std::uint32_t count)
{
    std::uint32_t done = 0;
    while (done < count) {
        if (position_ == end_ && !refill())
            break;
        std::uint32_t n = std::min(count - done, end_ - position_);
        std::memcpy(buffer + done, buffer_.get() + position_, n);
        position_ += n;
        done += n;
    }
    return done;
}

BufferedWriter::BufferedWriter(ByteSink& sink, std::uint32_t capacity)
    : sink_(sink), buffer_(new char[capacity]), capacity_(capacity)
{
}

void BufferedWriter::flush()
{
    if (size_ == 0)
        return;
    std::uint32_t size = size_;
    size_ = 0;  // a failed write loses the piece; the caller ends anyway
    sink_.write(buffer_.get(), size);
}

void BufferedWriter::writeSlow(const void* bytes, std::uint32_t count)
{
    flush();
    if (count <= capacity_) {
        std::memcpy(buffer_.get(), bytes, count);
        size_ = count;
    } else {
        sink_.write(bytes, count);
    }
}

}  // namespace qz
