// The store file format: the typed value stream of the store files, and
// the layout of the files and their records. This is the one description of
// it; the writer (StoreWriter.h) and the reader (StoreReader.h) follow it.
//
// The stream carries no type tags for numbers; the layout says what comes
// next. Three encodings, all little-endian whatever the host:
//
//   integer  4 bytes        signed 32-bit two's complement
//   double   8 bytes        IEEE 754 binary64
//   string   4 + 2n bytes   FF FE FF n, then n UTF-16LE code units (n <= 255),
//                           no terminator; FF FE FF 00 is the empty string
//
// Where the layout allows a string or an integer, four bytes that begin
// FF FE FF are a string head and anything else is an integer.
//
// File head, 24 bytes:
//   offset  0  string "V001.000": FF FE FF 08 56 00 30 00 30 00 31 00 2E 00 30 00 30 00 30 00
//   offset 20  integer head count
//   offset 24  records up to the end of the file (no trailer, no index)
//
// Records (4299 is RecordMarker; coordinates are doubles in radians):
//
//   destination body  [name] 4299 layout count {tag qualifier component}*
//                     coordinate1 coordinate2 0 text0 1 text1 1
//   tour header       4299 name 1 stopCount
//   tour stop         4299 0 <destination body>
//
//   - name: a string, left out when the name is empty (a tour header writes
//     it also when empty);
//   - layout: 5 when component5 is not empty, else 3;
//   - count: the number of non-empty components, followed by one group for
//     each in tag order: tag 1 to 5 (component1 to component5), qualifier 1
//     for tag 1 and 0 for the others, the component's string;
//   - text0 and text1 stand in pairs with their tags 0 and 1; a reader takes
//     the first pair as text0 whatever its tag, and drops further pairs up
//     to the one tagged 1; the closing 1 ends the body.
//
// The address book and the last destinations are destination bodies, their
// head count the number of records. The tour book is tour headers, each
// followed by its stops, its head count the number of tours.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

inline constexpr std::u16string_view StoreVersion = u"V001.000";
// StoreVersion as writeString writes it: the first bytes of every store file.
inline constexpr std::string_view storeVersionBytes{
    "\xFF\xFE\xFF\x08" "V\0" "0\0" "0\0" "1\0" ".\0" "0\0" "0\0" "0\0", 20};
// True when `bytes` begins with storeVersionBytes.
inline bool beginsWithStoreHead(std::string_view bytes)
{
    return bytes.starts_with(storeVersionBytes);
}
inline constexpr std::int32_t RecordMarker = 4299;
inline constexpr std::size_t maxStoreStringLength = 255;

// Coordinates are radians in the store and degrees everywhere else. The two
// factors are pi/180 and 180/pi, each the double nearest to it, so that a
// coordinate written and read back prints with the same six decimals it was
// read with: 180 degrees comes back as 180.000000. (The device's software
// reads with 57.29578, which gives 180.000002.) A store value beyond +-pi
// is converted as it is.
inline constexpr double degreesToRadians = 0.017453292519943295;  // pi/180, 0x3F91DF46A2529D39
inline constexpr double radiansToDegrees = 57.29577951308232;     // 180/pi, 0x404CA5DC1A63C1F8

// The radians that the store writer writes for a coordinate of `degrees`:
// `radians`, the store's own value that the record carries, while it still
// gives these degrees (bit for bit, -0.0 apart from 0.0); otherwise degrees
// times degreesToRadians. Neither factor can be undone exactly for every
// double: the store's own value is what brings a store back byte for byte.
inline double storeRadians(double degrees, double radians)
{
    if (std::bit_cast<std::uint64_t>(radians * radiansToDegrees) ==
        std::bit_cast<std::uint64_t>(degrees))
        return radians;
    return degrees * degreesToRadians;
}

// The component groups of a destination body in tag order (component4
// before component5): the record's text, the tag and the qualifier.
struct ComponentGroup {
    DestinationRecord::TextField field;
    std::int32_t tag;
    std::int32_t qualifier;
};
inline constexpr ComponentGroup componentGroups[] = {
    {DestinationRecord::component1, 1, 1}, {DestinationRecord::component2, 2, 0},
    {DestinationRecord::component3, 3, 0}, {DestinationRecord::component4, 4, 0},
    {DestinationRecord::component5, 5, 0},
};

// Results of readStringOrInteger.
enum StoreReadResult : int { storeReadFailed = 0, storeReadString = 1, storeReadInteger = 2 };

// Four bytes as the little-endian number they hold.
inline std::uint32_t loadLittle32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// Eight bytes as the little-endian double they hold.
inline double loadLittleDouble(const unsigned char* bytes)
{
    return std::bit_cast<double>(std::uint64_t(loadLittle32(bytes)) |
                                 std::uint64_t(loadLittle32(bytes + 4)) << 32);
}

// True when four bytes begin a string: FF FE FF, then its length.
inline bool isStringHead(const unsigned char* bytes)
{
    return bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0xFF;
}

// False when fewer than 4 (8) bytes are left. Inline: a record holds a dozen
// numbers, and the export reads them one at a time.
inline bool readInteger(BufferedReader& stream, std::int32_t& value)
{
    unsigned char bytes[4];
    if (stream.read(bytes, 4) < 4)
        return false;
    value = static_cast<std::int32_t>(loadLittle32(bytes));
    return true;
}

inline bool readDouble(BufferedReader& stream, double& value)
{
    unsigned char bytes[8];
    if (stream.read(bytes, 8) < 8)
        return false;
    value = loadLittleDouble(bytes);
    return true;
}

// The text of one store string, held in place: at most 255 code units, so
// that reading one allocates nothing. A decoder that reads string after
// string keeps one of these per field.
class StoreText {
public:
    std::u16string_view view() const { return {units_, length_}; }
    operator std::u16string_view() const { return view(); }
    bool empty() const { return length_ == 0; }
    void clear() { length_ = 0; }

private:
    friend int readStringOrInteger(BufferedReader&, StoreText&, std::int32_t*);
    char16_t units_[maxStoreStringLength];
    std::size_t length_ = 0;
};

// Reads a string or, when `integer` is given, an integer: 1 for a string
// (into `text`), 2 for an integer (into `*integer`, `text` unchanged), 0 for
// a failure. Without `integer` (the string-only form) an integer is a failure
// and its four bytes stay consumed. A string cut off by the end of the data
// gives 0 and leaves `text` unchanged.
int readStringOrInteger(BufferedReader& stream, StoreText& text, std::int32_t* integer = nullptr);
int readStringOrInteger(BufferedReader& stream, std::u16string& text,
                        std::int32_t* integer = nullptr);

// The number as four little-endian bytes.
inline void storeLittle32(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Inline, as the reads: the store writer writes a dozen numbers per record.
inline void writeInteger(BufferedWriter& stream, std::int32_t value)
{
    unsigned char bytes[4];
    storeLittle32(bytes, static_cast<std::uint32_t>(value));
    stream.write(bytes, 4);
}

// The double as eight little-endian bytes.
inline void storeLittleDouble(unsigned char* bytes, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    storeLittle32(bytes, static_cast<std::uint32_t>(bits));
    storeLittle32(bytes + 4, static_cast<std::uint32_t>(bits >> 32));
}

inline void writeDouble(BufferedWriter& stream, double value)
{
    unsigned char bytes[8];
    storeLittleDouble(bytes, value);
    stream.write(bytes, 8);
}

// The code units of `text` that a string holds: at most 255.
inline std::size_t storedLength(std::u16string_view text)
{
    return text.size() < maxStoreStringLength ? text.size() : maxStoreStringLength;
}

// The byte size of a string's code units, at most 510, hidden from GCC:
// known to be that small, it copies them with "rep movs" inline, which is
// slow to start for the few bytes of a usual string; hidden, the copy goes
// to the library's memcpy.
inline std::size_t hiddenSize(std::size_t size)
{
#if defined(__GNUC__)
    asm("" : "+r"(size));
#endif
    return size;
}

// The four bytes that begin a string of `length` code units.
inline void storeStringHead(unsigned char* bytes, std::size_t length)
{
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    bytes[2] = 0xFF;
    bytes[3] = static_cast<unsigned char>(length);
}
// `text` holds at most 255 code units; longer texts are refused by the
// callers before anything is written (the length byte must always equal the
// code units that follow). Writes at most 255 code units in any case.
void writeString(BufferedWriter& stream, std::u16string_view text);

// The 24-byte file head: the version string and the head count.
void writeStoreHead(BufferedWriter& stream, std::int32_t headCount);

}  // namespace qz
