#include "store/StoreStream.h"

#include <bit>
#include <cstring>

namespace qz {

namespace {

std::uint32_t loadLittle32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void storeLittle32(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool isStringHead(const unsigned char* bytes)
{
    return bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0xFF;
}

}  // namespace

bool readInteger(BufferedReader& stream, std::int32_t& value)
{
    unsigned char bytes[4];
    if (stream.read(bytes, 4) < 4)
        return false;
    value = static_cast<std::int32_t>(loadLittle32(bytes));
    return true;
}

bool readDouble(BufferedReader& stream, double& value)
{
    unsigned char bytes[8];
    if (stream.read(bytes, 8) < 8)
        return false;
    std::uint64_t bits = std::uint64_t(loadLittle32(bytes)) | std::uint64_t(loadLittle32(bytes + 4)) << 32;
    value = std::bit_cast<double>(bits);
    return true;
}

int readStringOrInteger(BufferedReader& stream, std::u16string& text, std::int32_t* integer)
{
    unsigned char head[4];
    if (stream.read(head, 4) < 4)
        return storeReadFailed;
    if (isStringHead(head)) {
        unsigned length = head[3];
        char16_t units[255];  // little-endian, as stored
        if (stream.read(units, 2 * length) < 2 * length)
            return storeReadFailed;
        if constexpr (std::endian::native != std::endian::little) {
            for (unsigned i = 0; i < length; ++i)
                units[i] = static_cast<char16_t>(units[i] >> 8 | units[i] << 8);
        }
        text.assign(units, length);
        return storeReadString;
    }
    if (!integer)
        return storeReadFailed;
    *integer = static_cast<std::int32_t>(loadLittle32(head));
    return storeReadInteger;
}

void writeInteger(BufferedWriter& stream, std::int32_t value)
{
    unsigned char bytes[4];
    storeLittle32(bytes, static_cast<std::uint32_t>(value));
    stream.write(bytes, 4);
}

void writeDouble(BufferedWriter& stream, double value)
{
    auto bits = std::bit_cast<std::uint64_t>(value);
    unsigned char bytes[8];
    storeLittle32(bytes, static_cast<std::uint32_t>(bits));
    storeLittle32(bytes + 4, static_cast<std::uint32_t>(bits >> 32));
    stream.write(bytes, 8);
}

void writeString(BufferedWriter& stream, std::u16string_view text)
{
    std::size_t length = text.size() < maxStoreStringLength ? text.size() : maxStoreStringLength;
    unsigned char bytes[4 + 2 * 255];  // only the first 4 + 2 * length are written
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    bytes[2] = 0xFF;
    bytes[3] = static_cast<unsigned char>(length);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes + 4, text.data(), 2 * length);  // stored as the host keeps them
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            bytes[4 + 2 * i] = static_cast<unsigned char>(text[i]);
            bytes[5 + 2 * i] = static_cast<unsigned char>(text[i] >> 8);
        }
    }
    stream.write(bytes, static_cast<std::uint32_t>(4 + 2 * length));
}

void writeStoreHead(BufferedWriter& stream, std::int32_t headCount)
{
    writeString(stream, StoreVersion);
    writeInteger(stream, headCount);
}

}  // namespace qz
