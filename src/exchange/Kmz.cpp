// KMZ through minizip: its file functions are given here, over ZipBytes for
// reading and over a string in memory for writing, so the library opens no
// file itself.
#include "exchange/Kmz.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/Text.h"

namespace qz {

namespace {

// These are limits on the central directory. A member larger than 1 MiB is refused when it unpacks
// more than maxPacking times. For example, 2 MiB from 8 KiB packed is 256 times and is refused;
// from 16 KiB it is 128 times and is kept.
constexpr std::uint64_t maxMembers = 65536;
constexpr std::uint64_t maxPacking = 200;  // unpacked / packed, for members beyond 1 MiB

// ---- reading

struct ReadCursor {
    // These are the archive's bytes. position is minizip's stream position, moved by readBytes and
    // seekRead.
    ZipBytes& bytes;
    std::uint64_t position = 0;
    // An exception can't cross minizip's C code, so a callback stores it here and returns a
    // failure. readKmz rethrows it after each minizip call that may have read.
    std::exception_ptr failure;  // what reading the bytes raised
};

voidpf ZCALLBACK openRead(voidpf opaque, const void*, int)
{
    // The cursor passed as opaque becomes the stream handle that every other callback receives.
    // The name and mode are ignored.
    return opaque;
}

uLong ZCALLBACK readBytes(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& cursor = *static_cast<ReadCursor*>(stream);
    std::uint32_t got = 0;
    try {
        // Only what readAt delivered advances the position, so a short read near the end leaves
        // the cursor at the end.
        got = cursor.bytes.readAt(cursor.position, buffer, static_cast<std::uint32_t>(size));
    } catch (...) {
        cursor.failure = std::current_exception();
        return 0;
    }
    cursor.position += got;
    return got;
}

uLong ZCALLBACK writeNothing(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellRead(voidpf, voidpf stream)
{
    return static_cast<ReadCursor*>(stream)->position;
}

long ZCALLBACK seekRead(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& cursor = *static_cast<ReadCursor*>(stream);
    std::uint64_t size = 0;
    try {
        size = cursor.bytes.size();
    } catch (...) {
        cursor.failure = std::current_exception();
        return -1;
    }
    // ZLIB_FILEFUNC_SEEK_END is the remaining case, measured from the size.
    std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                         : origin == ZLIB_FILEFUNC_SEEK_CUR ? cursor.position
                                                            : size;
    // The bound is written so that it can't overflow: base + offset may not pass the size. For
    // example, with size 100 and base 90, offset 20 fails (90 > 80), while offset 10 gives
    // position 100.
    if (offset > size || base > size - offset)
        return -1;
    cursor.position = base + offset;
    return 0;
}

int ZCALLBACK closeNothing(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK readError(voidpf, voidpf stream)
{
    // This is nonzero once any callback has stored an exception, so minizip sees a stream error.
    return static_cast<ReadCursor*>(stream)->failure ? 1 : 0;
}

// A member's name as text: as UTF-8 when it is that, otherwise a byte a
// character.
std::u16string memberName(std::string_view name)
{
    // A name that comes back unchanged from UTF-8 to UTF-16 and back is taken as UTF-8. Otherwise
    // each byte becomes the code unit of the same value; for example, byte 0xE9 gives U+00E9.
    std::u16string text = fromUtf8(name);
    if (toUtf8(text) != name) {
        text.clear();
        for (char c : name)
            text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return text;
}

// Whether a member's path stays inside the folder it is unpacked into.
bool staysInside(std::string_view name)
{
    // Refused here are empty names, names beginning with either slash, and names whose second
    // character is a colon, such as a drive "C:".
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    std::size_t start = 0;
    // The name is split on both / and \, including the empty part after a trailing separator.
    // start passes size only after the last part. For example, "a/../b" has the part ".." and is
    // refused, while "a/..b" is kept.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool endsWithKml(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string_view end = name.substr(name.size() - 4);
    // OR-ing with 0x20 lowercases an ASCII letter, so ".KML" and ".Kml" match as ".kml" does.
    return end[0] == '.' && (end[1] | 0x20) == 'k' && (end[2] | 0x20) == 'm' &&
           (end[3] | 0x20) == 'l';
}

// The KML member as a ByteSource, inflated as it is read.
class MemberSource final : public ByteSource {
public:
    // This reads the member that minizip has currently open. readMember opens it before readKml
    // runs and closes it after.
    explicit MemberSource(unzFile zip) : zip_(zip) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        if (error_)
            return 0;
        // Each read is capped at 2^30 bytes, so the count fits the int that unzReadCurrentFile
        // returns.
        int got = unzReadCurrentFile(zip_, buffer, std::min<std::uint32_t>(count, 1u << 30));
        if (got < 0) {
            // The first negative code is kept, and every later read returns 0, so readKml sees an
            // end. readKmz turns the kept code into a damage fault afterwards.
            error_ = got;
            return 0;
        }
        return static_cast<std::uint32_t>(got);
    }
    int error() const { return error_; }

private:
    unzFile zip_;
    int error_ = 0;
};

// Why a member can't be unpacked, from the zip library's `code`.
ZipDamage damageOf(int code)
{
    // Any other code maps to other; the code itself still travels in the fault's second value.
    switch (code) {
    case UNZ_CRCERROR: return ZipDamage::crc;
    case Z_DATA_ERROR: return ZipDamage::notDeflate;
    case UNZ_ERRNO: return ZipDamage::unreadable;
    default: return ZipDamage::other;
    }
}

// The fault of a member that can't be unpacked (`code`: the zip library's).
Fault damaged(std::u16string_view file, std::string_view member, ZipDamage why, int code = 0)
{
    // values[0] holds the ZipDamage and values[1] the library's code, which is 0 when there is
    // none, as for an unreadable header.
    Fault fault = mapFault(MapFault::memberDamaged, file);
    fault.detail = memberName(member);
    fault.values[0] = static_cast<long long>(why);
    fault.values[1] = code;
    return fault;
}

// This is what the central directory says of one entry, gathered before anything is inflated.
// position leads back to the entry later, and offset with packed gives its span for the overlap
// check.
struct Member {
    std::string name;
    unz64_file_pos position{};
    std::uint64_t offset = 0;  // of its packed bytes
    std::uint64_t packed = 0;
    std::uint64_t unpacked = 0;
    unsigned long method = 0;
};

// ---- writing

struct MemoryCursor {
    // This is the whole archive being written. minizip may seek back and rewrite earlier bytes,
    // which writeMemory overwrites in place.
    std::string bytes;
    std::uint64_t position = 0;
};

voidpf ZCALLBACK openWrite(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& cursor = *static_cast<MemoryCursor*>(stream);
    if (cursor.position >= cursor.bytes.size())
        return 0;
    uLong count = static_cast<uLong>(
        std::min<std::uint64_t>(size, cursor.bytes.size() - cursor.position));
    std::memcpy(buffer, cursor.bytes.data() + cursor.position, count);
    cursor.position += count;
    return count;
}

uLong ZCALLBACK writeMemory(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto& cursor = *static_cast<MemoryCursor*>(stream);
    // A write past the end grows the string; a write inside it overwrites. For example, 4 bytes at
    // position 10 of 100 replace bytes 10 to 13.
    if (cursor.position + size > cursor.bytes.size())
        cursor.bytes.resize(cursor.position + size);
    std::memcpy(cursor.bytes.data() + cursor.position, buffer, size);
    cursor.position += size;
    return size;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryCursor*>(stream)->position;
}

long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& cursor = *static_cast<MemoryCursor*>(stream);
    std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                         : origin == ZLIB_FILEFUNC_SEEK_CUR ? cursor.position
                                                            : cursor.bytes.size();
    cursor.position = base + offset;
    return 0;
}

int ZCALLBACK noError(voidpf, voidpf)
{
    return 0;
}

// The KML's bytes into the open member of the archive.
class DeflateSink final : public ByteSink {
public:
    explicit DeflateSink(zipFile zip) : zip_(zip) {}
    void write(const void* buffer, std::uint32_t count) override
    {
        // ByteSink::write returns nothing, so a failure can only surface as an exception.
        if (zipWriteInFileInZip(zip_, buffer, count) != ZIP_OK)
            throw std::bad_alloc();  // only memory can fail here
    }

private:
    zipFile zip_;
};

}  // namespace

std::uint32_t MemoryZipBytes::readAt(std::uint64_t offset, void* buffer, std::uint32_t count)
{
    // An offset at or past the end gives 0 bytes; otherwise the read is clipped to what remains.
    if (offset >= bytes_.size())
        return 0;
    std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<std::uint32_t>(n);
}

std::uint64_t FileZipBytes::size()
{
    // The size is found once, by reading the whole file from its start. Afterwards position_
    // records that the handle stands at the end.
    if (!size_) {
        file_.seek(0);
        std::vector<char> buffer(64 * 1024);
        std::uint64_t total = 0;
        while (std::uint32_t got = file_.read(buffer.data(), static_cast<std::uint32_t>(buffer.size())))
            total += got;
        size_ = total;
        position_ = total;
    }
    return *size_;
}

std::uint32_t FileZipBytes::readAt(std::uint64_t offset, void* buffer, std::uint32_t count)
{
    // position_ starts at all ones, so the first read seeks. A read that begins where the last one
    // ended skips the seek.
    if (offset != position_)
        file_.seek(offset);
    std::uint32_t done = 0;
    // The loop reads until count is met or the file gives 0, so fewer bytes come back only at the
    // end, as ZipBytes promises.
    while (done < count) {
        std::uint32_t got = file_.read(static_cast<char*>(buffer) + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    position_ = offset + done;
    return done;
}

Outcome readKmz(ZipBytes& in, std::u16string_view fileName, bool tourBook, CoordinateOrder order,
                std::u16string_view documentTour, RecordSink& sink, PlaceSummary* summary,
                const PlaceLimits& limits)
{
    const std::u16string file(fileName);
    // Refused for `what`; `member` the member it concerns, values the numbers.
    auto refused = [&](MapFault what, std::string_view member = {}, std::uint64_t value0 = 0,
                       std::uint64_t value1 = 0) {
        Fault fault = mapFault(what, fileName);
        fault.detail = memberName(member);
        fault.values[0] = static_cast<long long>(value0);
        fault.values[1] = static_cast<long long>(value1);
        return Outcome::failed(std::move(fault));
    };
    // The cursor lives in this frame, and every minizip call reaches it through the function
    // table. closer is declared after it, so the archive is closed before the cursor goes, at
    // every return.
    ReadCursor cursor{in, 0, nullptr};
    zlib_filefunc64_def functions{openRead, readBytes, writeNothing, tellRead, seekRead,
                                  closeNothing, readError, &cursor};
    // The name is no path: openRead ignores it and returns the cursor.
    unzFile zip = unzOpen2_64("kmz", &functions);
    // An exception raised while reading takes precedence over the notZip refusal, so a read error
    // is not reported as a bad archive.
    if (cursor.failure)
        std::rethrow_exception(cursor.failure);
    if (!zip)
        return refused(MapFault::notZip);
    std::unique_ptr<void, int (*)(unzFile)> closer(zip, unzClose);

    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return refused(MapFault::notZip);
    if (global.number_entry > maxMembers)
        return refused(MapFault::tooManyMembers, {}, maxMembers);

    std::vector<Member> members;
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(zip)) {
        // The walk checks the count again, since the entries found may outnumber what the
        // directory stated.
        if (status != UNZ_OK || members.size() >= maxMembers)
            return refused(MapFault::notZip);
        unz_file_info64 info{};
        char name[1024];
        // A name of 1024 bytes or more is refused rather than cut short.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename >= sizeof name)
            return refused(MapFault::notZip);
        Member& member = members.emplace_back();
        member.name.assign(name, info.size_filename);
        member.packed = info.compressed_size;
        member.unpacked = info.uncompressed_size;
        member.method = info.compression_method;
        unzGetFilePos64(zip, &member.position);
        if (!staysInside(member.name))
            return refused(MapFault::memberLeavesFolder, member.name);
        if (info.flag & 1)
            return refused(MapFault::memberEncrypted, member.name);
        if (member.unpacked > limits.maxBytes)
            return refused(MapFault::memberTooLarge, member.name, member.unpacked, limits.maxBytes);
        // The divisor is at least 1, so a member stated as 0 bytes packed is measured by its
        // unpacked size instead of dividing by zero. Members of 1 MiB or less are never held to
        // the ratio.
        if (member.unpacked > (1u << 20) && member.unpacked / std::max<std::uint64_t>(member.packed, 1) > maxPacking)
            return refused(MapFault::zipBomb, member.name,
                           member.unpacked / std::max<std::uint64_t>(member.packed, 1));
        // Where its packed bytes begin, from its local header (opened raw:
        // nothing is inflated).
        int method = 0;
        int level = 0;
        // The member is opened raw (last argument 1) only to read its local header and learn where
        // its packed data starts. It is closed again at once.
        if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) {
            if (cursor.failure)
                std::rethrow_exception(cursor.failure);
            return refused(MapFault::notZip);
        }
        member.offset = unzGetCurrentFileZStreamPos64(zip);
        unzCloseCurrentFile(zip);
    }
    // The packed bytes of two members may not overlap.
    {
        // Each span runs from offset up to offset + packed. After sorting, a span is refused when
        // it starts before its predecessor ends. For example, 100–300 and 250–400 overlap, while
        // 100–300 and 300–400 do not.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
        for (const Member& member : members)
            spans.emplace_back(member.offset, member.offset + member.packed);
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 1; i < spans.size(); ++i)
            if (spans[i].first < spans[i - 1].second)
                return refused(MapFault::membersOverlap);
    }

    // doc.kml wins wherever it stands in the directory. Failing it, the first root-level name
    // ending in .kml, in directory order, is taken.
    const Member* kml = nullptr;
    for (const Member& member : members)
        if (member.name == "doc.kml") {
            kml = &member;
            break;
        }
    if (!kml)
        for (const Member& member : members)
            if (member.name.find_first_of("/\\") == std::string::npos && endsWithKml(member.name)) {
                kml = &member;
                break;
            }
    if (!kml)
        return refused(MapFault::noKmlAtRoot);
    // The KML, and the members of the archive that its NetworkLinks name
    // (as a KMZ of GDAL's LIBKML driver has its layers), each once.
    PlaceSummary ignored;
    // found is shared by the main KML and every linked member, so its points count placemarks from
    // all of them.
    PlaceSummary& found = summary ? *summary : ignored;
    std::vector<std::string> links;
    std::vector<const Member*> done;
    // A member is marked done before anything is checked, so even one that fails is never read
    // twice. Only method 0 (stored) and deflate are accepted.
    auto readMember = [&](const Member& member, std::vector<std::string>* memberLinks) {
        done.push_back(&member);
        if (member.method != 0 && member.method != Z_DEFLATED)
            return refused(MapFault::packingMethod, member.name, member.method);
        // A copy is passed because unzGoToFilePos64 takes a non-const pointer.
        unz64_file_pos position = member.position;
        if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
            if (cursor.failure)
                std::rethrow_exception(cursor.failure);
            return Outcome::failed(damaged(fileName, member.name, ZipDamage::header));
        }
        MemberSource source(zip);
        std::u16string inner = file + u" (" + places::shortened(memberName(member.name)) + u")";
        Outcome read = readKml(source, inner, tourBook, order, documentTour, sink, &found, limits,
                               memberLinks);
        // The member is closed before any outcome is judged, so it is never left open; the close
        // reports a CRC mismatch found at its end. The checks then run in order: a stored
        // exception, a read error kept by MemberSource, readKml's own refusal, then the close
        // code.
        int closed = unzCloseCurrentFile(zip);
        if (cursor.failure)
            std::rethrow_exception(cursor.failure);
        if (source.error())
            return Outcome::failed(damaged(fileName, member.name, damageOf(source.error()), source.error()));
        if (!read)
            return read;
        if (closed != UNZ_OK)
            return Outcome::failed(damaged(fileName, member.name, damageOf(closed), closed));
        return Outcome();
    };
    if (Outcome read = readMember(*kml, &links); !read)
        return read;
    // Links resolve against the KML's folder. For "maps/doc.kml", "layer.kml" becomes
    // "maps/layer.kml". At the root, find_last_of gives npos, and npos + 1 is 0, so the folder is
    // empty.
    std::string folder = kml->name.substr(0, kml->name.find_last_of('/') + 1);
    for (const std::string& link : links) {
        std::string path = folder + link;
        if (link.find(':') != std::string::npos || !staysInside(path))
            continue;  // a URL, or a file outside the archive: never read
        // A link is read only when it names a member exactly and that member is not yet done. The
        // main KML is in done, so a link back to it is skipped.
        for (const Member& member : members)
            if (member.name == path &&
                std::find(done.begin(), done.end(), &member) == done.end()) {
                if (Outcome read = readMember(member, nullptr); !read)
                    return read;
                break;
            }
    }
    // This counts points over every member read, linked ones included.
    if (found.points == 0)
        return refused(MapFault::noPlacemark);
    return {};
}

bool looksLikeZip(std::string_view start)
{
    return start.starts_with(std::string_view("PK\x03\x04", 4));
}

// The members chain in declaration order: kml writes into kmlBytes, then deflate, then zip, then
// memory. The destructor resets them from kml outwards.
struct KmzWriter::Archive {
    MemoryCursor memory;
    zipFile zip = nullptr;
    std::optional<DeflateSink> deflate;
    std::optional<BufferedWriter> kmlBytes;
    std::optional<KmlWriter> kml;
};

KmzWriter::KmzWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
                     std::u16string_view documentName)
    : out_(out), archive_(std::make_unique<Archive>())
{
    Archive& archive = *archive_;
    zlib_filefunc64_def functions{openWrite, readMemory, writeMemory, tellMemory, seekMemory,
                                  closeNothing, noError, &archive.memory};
    // The archive is built in memory.bytes; nothing reaches out_ until finish().
    archive.zip = zipOpen2_64("kmz", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!archive.zip)
        throw std::bad_alloc();
    zip_fileinfo info{};
    // A fixed date of 1980-01-01 keeps the archive's bytes the same for the same records.
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip64(archive.zip, "doc.kml", &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
        throw std::bad_alloc();
    archive.deflate.emplace(archive.zip);
    archive.kmlBytes.emplace(*archive.deflate);
    archive.kml.emplace(*archive.kmlBytes, tourBook, order, documentName);
}

KmzWriter::~KmzWriter()
{
    // When finish() has not run, the writers are reset innermost first. kmlBytes's reset is
    // wrapped so that no exception leaves the destructor. The archive is then closed, and its
    // bytes never reach out_.
    if (archive_ && archive_->zip) {
        archive_->kml.reset();
        try {
            archive_->kmlBytes.reset();
        } catch (...) {
        }
        zipClose(archive_->zip, nullptr);
    }
}

Outcome KmzWriter::put(const DestinationRecordView& record)
{
    return archive_->kml->put(record);
}

Outcome KmzWriter::finish()
{
    Archive& archive = *archive_;
    // The KmlWriter's finish closes the Document and flushes kmlBytes, so every KML byte is in the
    // member before it is closed.
    if (Outcome written = archive.kml->finish(); !written)
        return written;
    // Closing the member writes its CRC and sizes, and closing the archive writes the central
    // directory. zip is cleared before throwing, so the destructor does not close it again.
    if (zipCloseFileInZip(archive.zip) != ZIP_OK || zipClose(archive.zip, nullptr) != ZIP_OK) {
        archive.zip = nullptr;
        throw std::bad_alloc();
    }
    archive.zip = nullptr;
    const std::string& bytes = archive.memory.bytes;
    // The archive goes to out_ in pieces of at most 1 MiB; for example, 2.5 MiB goes as 1, 1 and
    // 0.5 MiB.
    for (std::size_t at = 0; at < bytes.size(); at += 1u << 20) {
        auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
        out_.write(bytes.data() + at, count);
    }
    out_.flush();
    return {};
}

}  // namespace qz
