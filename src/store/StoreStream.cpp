#include "store/StoreStream.h"

#include <bit>
#include <cstring>

namespace qz {

// A string's code units go between the store bytes and the host's char16_t
// as they lie, without swapping: every processor this program is built for
// (x86-64, 32-bit ARM) keeps numbers little-endian, as the store does.
static_assert(std::endian::native == std::endian::little,
              "the store stream copies UTF-16LE code units as the host keeps char16_t");

int readStringOrInteger(BufferedReader& stream, StoreText& text, std::int32_t* integer)
{
    unsigned char head[4];
    if (stream.read(head, 4) < 4)
        return storeReadFailed;
    if (isStringHead(head)) {
        const unsigned length = head[3];
        const unsigned size = 2 * length;
        // The code units, little-endian: in place in the reader's buffer
        // when they are all there, else read into a buffer of their own.
        const unsigned char* bytes = nullptr;
        unsigned char units[2 * maxStoreStringLength];
        if (std::string_view buffered = stream.buffered(); buffered.size() >= size) {
            bytes = reinterpret_cast<const unsigned char*>(buffered.data());
            stream.consume(size);
        } else if (stream.read(units, size) == size) {
            bytes = units;
        } else {
            return storeReadFailed;
        }
        if (size > 0)  // the bytes of an empty string may be no pointer at all
            std::memcpy(text.units_, bytes, hiddenSize(size));
        text.length_ = length;
        return storeReadString;
    }
    if (!integer)
        return storeReadFailed;
    *integer = static_cast<std::int32_t>(loadLittle32(head));
    return storeReadInteger;
}

int readStringOrInteger(BufferedReader& stream, std::u16string& text, std::int32_t* integer)
{
    StoreText read;
    int result = readStringOrInteger(stream, read, integer);
    if (result == storeReadString)
        text.assign(read.view());
    return result;
}

void writeString(BufferedWriter& stream, std::u16string_view text)
{
    const std::size_t length = storedLength(text);
    unsigned char head[4];
    storeStringHead(head, length);
    stream.write(head, 4);
    if (length == 0)
        return;  // an empty view may have no data pointer, which must not reach memcpy
    stream.write(text.data(), static_cast<std::uint32_t>(hiddenSize(2 * length)));  // as the host keeps them
}

void writeStoreHead(BufferedWriter& stream, std::int32_t headCount)
{
    writeString(stream, StoreVersion);
    writeInteger(stream, headCount);
}

}  // namespace qz
