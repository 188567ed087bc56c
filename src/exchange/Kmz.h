// KMZ, the zipped KML of map apps (a custom map's export, a phone's
// bookmark list), both ways, through minizip (zlib's zip reader and
// writer). The layout that the writer gives:
//
//   KMZ (zip)
//   └── doc.kml      the KML of Kml.h, deflated, dated 1980-01-01 00:00
//
// The reader takes the archive's "doc.kml", or else its first member at
// the root whose name ends in ".kml", and reads it as Kml.h says; images
// and other members are left packed. Before anything is inflated, every
// member is checked from the archive's central directory, and the archive
// is refused when one has a path that leaves its folder (a ".." part, or a
// leading / or \ or drive), is encrypted, is larger than 1 GiB unpacked,
// packs more than 200 times (a zip bomb; honest KML packs about 10 to 30
// times), or overlaps another member's packed bytes (another zip bomb).
// The KML is inflated as it is read, never beyond its stated size, and its
// CRC is checked at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/Kml.h"
#include "exchange/Places.h"
#include "platform/File.h"
#include "platform/Stream.h"

namespace qz {

// Bytes that can be read at any place: what a zip reader needs.
class ZipBytes {
public:
    virtual ~ZipBytes() = default;
    virtual std::uint64_t size() = 0;
    // Up to `count` bytes from `offset`; fewer only at the end.
    virtual std::uint32_t readAt(std::uint64_t offset, void* buffer, std::uint32_t count) = 0;
};

// The bytes of a string in memory.
class MemoryZipBytes final : public ZipBytes {
public:
    explicit MemoryZipBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() override { return bytes_.size(); }
    std::uint32_t readAt(std::uint64_t offset, void* buffer, std::uint32_t count) override;

private:
    std::string_view bytes_;
};

// The bytes of an open file, read through its handle (the size is found by
// reading it through once).
class FileZipBytes final : public ZipBytes {
public:
    explicit FileZipBytes(File& file) : file_(file) {}
    std::uint64_t size() override;
    std::uint32_t readAt(std::uint64_t offset, void* buffer, std::uint32_t count) override;

private:
    File& file_;
    std::optional<std::uint64_t> size_;
    std::uint64_t position_ = ~std::uint64_t(0);
};

// Writes records as a KMZ: a KmlWriter whose bytes are deflated into the
// archive's doc.kml as they come; the archive (its packed size) is kept in
// memory and written to `out` by finish(), which flushes it.
class KmzWriter final : public RecordSink {
public:
    KmzWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
              std::u16string_view documentName);
    ~KmzWriter() override;
    Outcome put(const DestinationRecordView& record) override;
    Outcome finish() override;

    struct Archive;

private:
    BufferedWriter& out_;
    std::unique_ptr<Archive> archive_;
};

// Reads the KML of a KMZ (see the top of this file) into `sink`, as readKml
// does (where its refusals name the file: "FILE (NAME)", NAME the member's).
// Stops, besides readKml's refusals, with the outcome telling why in a
// typed fault (exchange/MapFault.h), which convert/Wording.cpp words:
//   "FILE is not a zip file; nothing was written."
//   "FILE holds the member \"NAME\", whose path leaves its folder; nothing was written."
//   "FILE holds the member \"NAME\" encrypted; nothing was written."
//   "FILE holds the member \"NAME\" of N bytes, more than 1073741824; nothing was written."
//   "FILE holds the member \"NAME\" packed N times, a zip bomb; nothing was written."
//   "FILE holds members that overlap, a zip bomb; nothing was written."
//   "FILE holds more than 65536 members; nothing was written."
//   "FILE holds no KML file at its root; nothing was written."
//   "FILE holds \"NAME\" packed by method M, which this program can't unpack; nothing was written."
//   "FILE holds no placemark with a point; nothing was written." (nor do
//     the members its KML links)
//   "FILE: \"NAME\" is damaged (WHY); nothing was written.", WHY one of
//     "its header can't be read", "its CRC does not match", "its packed data
//     is not deflate data", "it can't be read" or "error N" (the zip
//     library's code)
Outcome readKmz(ZipBytes& in, std::u16string_view fileName, bool tourBook, CoordinateOrder order,
                std::u16string_view documentTour, RecordSink& sink,
                PlaceSummary* summary = nullptr, const PlaceLimits& limits = {});

// True when bytes that begin a file look like a zip: "PK\3\4".
bool looksLikeZip(std::string_view start);

}  // namespace qz
