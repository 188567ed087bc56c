/*
 * Implements the byte sources, sinks and checksum declared in Stream.h. FileSource folds each pass
 * over a file into Checksum objects and holds every later pass to the longest run of bytes that
 * earlier passes read, raising InputChanged on a difference or on a changed stamp.
 * RewindableSource makes a one-time source replayable: read() alternates between fill(), which
 * pulls new bytes from below into memory pieces and then a scratch file, and give(), which hands
 * back kept bytes from wherever they sit. BufferedReader and BufferedWriter sit above any source
 * or sink, so each call below them moves a whole buffer.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/FileFailure.h"
#include "platform/Text.h"

namespace qz {

std::uint32_t MemorySource::read(void* buffer, std::uint32_t count)
{
    // Clamps the count to what is left. For example, asking for 10 bytes with 4 left gives 4, and
    // the view is then empty.
    auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size()));
    if (n == 0)
        return 0;  // an empty view may have no data pointer, which memcpy must not get
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

namespace {

constexpr std::uint64_t checksumFactor = 0x9E3779B97F4A7C15ull;

std::uint64_t mixed(std::uint64_t sum, std::uint64_t word)
{
    // Rotates the sum by 29 bits, xors in the word and multiplies, so the order of the words
    // changes the result.
    return ((sum << 29 | sum >> 35) ^ word) * checksumFactor;
}

}  // namespace

// Splits the 32-byte block into four 8-byte words, and each word feeds its own lane.
void Checksum::addBlock(const unsigned char* block)
{
    // Little-endian, as every target is (see store/StoreStream.h).
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, block + 8 * lane, 8);
        sums_[lane] = mixed(sums_[lane], word);
    }
}

void Checksum::add(const char* bytes, std::size_t count)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    // Counts the bytes already waiting in pending_. For example, with length_ 40 that is 8: adding
    // 30 bytes takes 24 to finish the block, and the last 6 wait in pending_.
    std::size_t begun = length_ % sizeof pending_;
    length_ += count;
    if (begun > 0) {
        const std::size_t taken = std::min(count, sizeof pending_ - begun);
        std::memcpy(pending_ + begun, data, taken);
        data += taken;
        count -= taken;
        // The block is still not full, so its bytes only wait and nothing is summed yet.
        if (begun + taken < sizeof pending_)
            return;
        addBlock(pending_);
    }
    for (; count >= sizeof pending_; data += sizeof pending_, count -= sizeof pending_)
        addBlock(data);
    if (count > 0)
        std::memcpy(pending_, data, count);
}

// Const, so FileSource can read a sum halfway through a pass and keep adding to it.
std::uint64_t Checksum::value() const
{
    // The unfinished block is padded with zeros in a copy.
    unsigned char last[sizeof pending_] = {};
    std::memcpy(last, pending_, length_ % sizeof pending_);
    // Seeding with the length keeps zero padding from hiding trailing zero bytes, so "ab" and "ab"
    // followed by a zero byte give different sums.
    std::uint64_t sum = length_;
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, last + 8 * lane, 8);
        sum = mixed(sum, mixed(sums_[lane], word));
    }
    sum = (sum ^ (sum >> 31)) * 0xBF58476D1CE4E5B9ull;
    return sum ^ (sum >> 29);
}

InputChanged::InputChanged(std::u16string fileName)
    : fileName_(std::move(fileName)), what_(toUtf8(messageText()))
{
}

std::u16string InputChanged::messageText() const
{
    return (fileName_.empty() ? std::u16string(unnamedFileText) : fileName_) +
           u" changed while it was read; nothing was written.";
}

std::uint32_t FileSource::read(void* buffer, std::uint32_t count)
{
    // An unchecked source passes reads straight through and keeps no stamp or sums.
    if (!checked_)
        return file_.read(buffer, count);
    // The stamp is taken lazily, at the first read of the first pass.
    if (!stamped_) {
        stamp_ = file_.stamp();
        stamped_ = true;
    }
    const std::uint32_t got = file_.read(buffer, count);
    const char* bytes = static_cast<const char*>(buffer);
    // Until the known length is reached the prefix is the whole pass: it is
    // summed once and copied. Only a read that crosses the known length
    // sums its bytes before it for the prefix too.
    const bool inPrefix = position_ < knownLength_;
    const auto withinPrefix = static_cast<std::size_t>(
        inPrefix ? std::min<std::uint64_t>(got, knownLength_ - position_) : 0);
    // Example: knownLength_ 100, position_ 90 and 20 bytes read give withinPrefix 10. prefix_
    // already holds the first 90 bytes (copied from whole_), so adding 10 makes it exactly the
    // known run.
    if (inPrefix && withinPrefix < got)
        prefix_.add(bytes, withinPrefix);
    whole_.add(bytes, got);
    if (inPrefix && withinPrefix == got)
        prefix_ = whole_;
    position_ += got;
    // A short read ends the pass. ended_ keeps a further short read at the end from ending it a
    // second time.
    if (got < count && !ended_)
        endPass(true);
    return got;
}

void FileSource::endPass(bool atEnd)
{
    // The bytes known from an earlier pass must have come again: all of
    // them, and no more where that pass read to the end.
    const bool compared = position_ >= knownLength_;
    // A comparison is made only once this pass has reached the known length. If the earlier pass
    // ended there and this one reached its end elsewhere, the file grew.
    if (compared && (prefix_.value() != known_.value() || (knownEnded_ && atEnd && position_ != knownLength_)))
        throw InputChanged(file_.path());
    // The stamp is checked again only at the end of a pass that followed a rewind.
    if (atEnd && rewound_ && !(file_.stamp() == stamp_))
        throw InputChanged(file_.path());
    // This pass knows more: it is what later passes are held to.
    if (compared && (position_ > knownLength_ || (atEnd && !knownEnded_))) {
        known_ = whole_;
        knownLength_ = position_;
        knownEnded_ = atEnd;
    }
    ended_ = atEnd;
}

bool FileSource::rewind()
{
    // When the file cannot rewind, the checking state stays as it was.
    if (!file_.rewind())
        return false;
    if (checked_ && stamped_) {
        // Changed already: said at once, before its lines are read again.
        if (!(file_.stamp() == stamp_))
            throw InputChanged(file_.path());
        // A pass left before its end is still compared as far as it went, with atEnd false.
        if (!ended_)
            endPass(false);
        position_ = 0;
        ended_ = false;
        rewound_ = true;
        whole_ = Checksum();
        prefix_ = Checksum();
    }
    return true;
}

InputTooLarge::InputTooLarge(std::u16string fileName, std::uint64_t limit)
    : fileName_(std::move(fileName)), limit_(limit), what_(toUtf8(messageText()))
{
}

std::u16string InputTooLarge::messageText() const
{
    return (fileName_.empty() ? std::u16string(unnamedFileText) : fileName_) + u" is larger than " +
           decimal(static_cast<long long>(limit_)) + u" bytes; nothing was written.";
}

RewindableSource::RewindableSource(ByteSource& source, std::u16string name,
                                   std::uint64_t memoryBytes, std::uint64_t maxBytes)
    : source_(source), name_(std::move(name)), memoryBytes_(memoryBytes),
      maxBytes_(std::max(maxBytes, memoryBytes)), passThrough_(source.rewind())
{
}

std::uint32_t RewindableSource::fill()
{
    if (kept_ < memoryBytes_) {
        // Read on into the last piece, or a new one.
        const auto used = static_cast<std::uint32_t>(kept_ % pieceSize);
        if (used == 0)
            pieces_.emplace_back(new char[pieceSize]);
        // Example: kept_ 300 KiB gives used 44 KiB, so up to 212 KiB more fill the current 256 KiB
        // piece.
        const auto want =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(pieceSize - used, memoryBytes_ - kept_));
        const std::uint32_t got = source_.read(pieces_.back().get() + used, want);
        if (got < want)
            sourceEnded_ = true;
        kept_ += got;
        return got;
    }
    // The scratch file and the last_ buffer are made only when the first byte goes past the memory
    // part.
    if (!spool_.isOpen()) {
        std::u16string folder;
        SystemError error;
        const FileSystem::Handle handle = FileSystem::current().createScratch(folder, error);
        if (handle == FileSystem::noHandle)
            throw FileError(FileFailure{error.cause, error.code, folder});
        spool_.adopt(handle, folder);
        last_.reset(new char[pieceSize]);
    }
    const std::uint32_t got = source_.read(last_.get(), pieceSize);
    if (got < pieceSize)
        sourceEnded_ = true;
    // The check comes after the read, so a source of exactly maxBytes_ passes and any longer one
    // throws.
    if (kept_ + got > maxBytes_)
        throw InputTooLarge(name_, maxBytes_);
    const std::uint64_t at = kept_ - memoryBytes_;
    // A seek happens only when give() has moved the file's position.
    if (spoolPosition_ != at)
        spool_.seek(at);
    spool_.write(last_.get(), got);
    spoolPosition_ = at + got;
    // last_ keeps this chunk, so give() can hand it back without reading the file.
    lastStart_ = kept_;
    lastSize_ = got;
    kept_ += got;
    return got;
}

std::uint32_t RewindableSource::give(char* out, std::uint32_t count)
{
    // Each call gives one contiguous run, from a memory piece, from last_ or from the spool, and
    // read() loops over the calls.
    auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kept_ - position_));
    if (position_ < memoryBytes_) {
        const auto offset = static_cast<std::uint32_t>(position_ % pieceSize);
        n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({n, pieceSize - offset, memoryBytes_ - position_}));
        std::memcpy(out, pieces_[position_ / pieceSize].get() + offset, n);
    } else if (position_ >= lastStart_ && position_ < lastStart_ + lastSize_) {
        // Just read: still at hand.
        n = std::min(n, static_cast<std::uint32_t>(lastStart_ + lastSize_ - position_));
        std::memcpy(out, last_.get() + (position_ - lastStart_), n);
    } else {
        const std::uint64_t at = position_ - memoryBytes_;
        if (spoolPosition_ != at)
            spool_.seek(at);
        std::uint32_t got = 0;
        // The loop keeps reading until all n bytes are in. A zero-byte read means the spool holds
        // fewer bytes than were written, so it becomes a FileError.
        while (got < n) {
            const std::uint32_t more = spool_.read(out + got, n - got);
            if (more == 0)
                throw FileError(FileFailure{causeEndOfFile, -1, spool_.path()});
            got += more;
        }
        spoolPosition_ = at + n;
    }
    position_ += n;
    return n;
}

std::uint32_t RewindableSource::read(void* buffer, std::uint32_t count)
{
    if (passThrough_)
        return source_.read(buffer, count);
    char* out = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        // Everything kept has been given, so more bytes are fetched unless the source is known to
        // have ended. A fill of 0 also ends the read.
        if (position_ == kept_) {
            if (sourceEnded_ || fill() == 0)
                break;
            continue;
        }
        done += give(out + done, count - done);
    }
    return done;
}

bool RewindableSource::rewind()
{
    if (passThrough_)
        return source_.rewind();
    // The source below is not touched: the kept bytes are replayed.
    position_ = 0;
    return true;
}

BufferedReader::BufferedReader(ByteSource& source, std::uint32_t capacity)
    : source_(source), buffer_(new char[capacity]), capacity_(capacity)
{
}

bool BufferedReader::rewind()
{
    if (!source_.rewind())
        return false;
    position_ = end_ = 0;
    atEnd_ = false;
    return true;
}

// Once a short read has set atEnd_, the source is never read again, and the buffer keeps its last
// contents.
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
        // Buffered bytes are copied first, then the buffer is refilled. The result is short only
        // when a refill gives nothing.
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
    : sink_(sink), buffer_(new char[capacity]), capacity_(capacity),
      unwinding_(std::uncaught_exceptions())
{
}

BufferedWriter::~BufferedWriter() noexcept(false)
{
    if (size_ == 0)
        return;
    // Example: made with 0 in flight and destroyed with 1, a failing flush is swallowed.
    if (std::uncaught_exceptions() > unwinding_) {
        try {
            flush();
        } catch (...) {
            // The failure on its way is the one reported.
        }
        return;
    }
    flush();
}

void BufferedWriter::flush()
{
    if (size_ == 0)
        return;
    // Clearing size_ before the write means a throwing sink leaves nothing for the destructor to
    // write again.
    std::uint32_t size = size_;
    size_ = 0;  // a failed write loses the piece; the caller ends anyway
    passed_ += size;
    sink_.write(buffer_.get(), size);
}

void BufferedWriter::writeSlow(const void* bytes, std::uint32_t count)
{
    flush();
    // Example: capacity 64 KiB, 60 KiB buffered and 8 KiB more: the 60 KiB are flushed and the 8
    // KiB are buffered. A piece larger than the whole buffer goes straight to the sink.
    if (count <= capacity_) {
        std::memcpy(buffer_.get(), bytes, count);
        size_ = count;
    } else {
        passed_ += count;
        sink_.write(bytes, count);
    }
}

}  // namespace qz
