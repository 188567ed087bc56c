// The character sets that the program reads and writes, both ways, in one
// place: UTF-8, UTF-16 (either byte order) and the one-byte sets, ISO 8859-1
// with the bytes 80 to 9F as Windows-1252 has them, and Mac Roman. The text
// file's line reader and writer, the GPX reader and writer and the host's
// paths and streams all go through here; nothing else decodes a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qz {

constexpr bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr char32_t fromSurrogates(char16_t high, char16_t low)
{
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00u);
}

// One UTF-8 character at a time, byte by byte, as the well-formed byte
// sequences are defined: the first byte fixes how many bytes follow and the
// range of the second one (which rules out overlong forms, surrogates and
// values above U+10FFFF); every later byte is 80 to BF.
class Utf8Decoder {
public:
    enum Step { character, more, bad };

    // Takes the next byte. `character` leaves the finished character in
    // value(); `bad` means the byte cannot stand here (the decoder is then
    // ready for a new character, and the byte may begin one).
    Step take(unsigned char byte)
    {
        if (pending_ == 0) {
            if (byte < 0x80) {
                value_ = byte;
                return character;
            }
            return begin(byte);
        }
        if (byte < low_ || byte > high_) {
            pending_ = 0;
            return bad;
        }
        low_ = 0x80;
        high_ = 0xBF;
        value_ = (value_ << 6) | (byte & 0x3F);
        return --pending_ == 0 ? character : more;
    }

    // True in the middle of a character.
    bool inside() const { return pending_ != 0; }
    char32_t value() const { return value_; }

private:
    Step begin(unsigned char byte);

    int pending_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    char32_t value_ = 0;
};

// The number of bytes at the start of `bytes` below 80 (eight at a time).
inline std::size_t asciiPrefix(std::string_view bytes)
{
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Decodes UTF-8: `character(c)` for each well-formed character, and
// `malformed(byte)` for each byte that is not part of one (a sequence cut
// short gives each of its bytes; the byte that cut it is read anew).
template <typename Character, typename Malformed>
void decodeUtf8(std::string_view bytes, Character character, Malformed malformed)
{
    Utf8Decoder decoder;
    std::size_t start = 0;  // where the character being read began
    for (std::size_t i = 0; i < bytes.size();) {
        if (!decoder.inside())
            start = i;
        switch (decoder.take(static_cast<unsigned char>(bytes[i]))) {
        case Utf8Decoder::character:
            character(decoder.value());
            ++i;
            break;
        case Utf8Decoder::more:
            ++i;
            break;
        case Utf8Decoder::bad:
            if (start == i) {
                malformed(static_cast<unsigned char>(bytes[i]));
                ++i;
            } else {
                for (std::size_t k = start; k < i; ++k)
                    malformed(static_cast<unsigned char>(bytes[k]));
            }
            break;
        }
    }
    if (decoder.inside())
        for (std::size_t k = start; k < bytes.size(); ++k)
            malformed(static_cast<unsigned char>(bytes[k]));
}

// Appends the character `c` (at most U+10FFFF): one code unit, or the
// surrogate pair of a character above U+FFFF.
void appendUtf16(std::u16string& out, char32_t c);
// Appends UTF-8 as UTF-16; each byte that is not part of a well-formed
// character becomes U+FFFD.
void appendFromUtf8(std::u16string& out, std::string_view bytes);

// Writes the character `c` (at most U+10FFFF) in UTF-8 at `out`, one to
// four bytes, and gives the end.
inline char* putUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}
// Appends the character `c` (at most U+10FFFF) in UTF-8.
void appendUtf8(std::string& out, char32_t c);

// One code unit of UTF-16 from its two bytes in the given order.
constexpr char16_t utf16Unit(unsigned char first, unsigned char second, bool littleEndian)
{
    return static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
}

// The character sets of one byte per character.
enum class SingleByteSet : std::uint8_t {
    // ISO 8859-1, except that the bytes 80 to 9F are what Windows-1252 has
    // there (80 U+20AC, 84 U+201E, 93 U+201C, 9C U+0153, ...); the five it
    // leaves undefined (81, 8D, 8F, 90, 9D) stay the control characters of
    // their own code.
    windows1252,
    // Mac OS Roman, as Apple's table has it (DB is U+20AC, F0 U+F8FF).
    macRoman,
};

// The characters of the bytes 80 to FF of a set; 00 to 7F are ASCII.
const char16_t* singleByteHigh(SingleByteSet set);

constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The character of `byte` in Windows-1252 as read here (see SingleByteSet).
constexpr char16_t fromWindows1252(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? windows1252High[byte - 0x80] : byte;
}

inline char16_t fromSingleByte(SingleByteSet set, unsigned char byte)
{
    if (set == SingleByteSet::windows1252)
        return fromWindows1252(byte);
    return byte < 0x80 ? byte : singleByteHigh(set)[byte - 0x80];
}

// The byte of the character `c` in the set, or -1 when it has none.
int toSingleByte(SingleByteSet set, char32_t c);

// The characters of the bytes 80 to FF (0xFFFF where a byte has none) of the
// one-byte set that a file names by `name`, in any letter case: ISO 8859-1
// under its other names (latin1, l1, ...), ISO 8859-2, ISO 8859-15,
// Windows-1250, Windows-1252 (as SingleByteSet::windows1252), Mac Roman and
// ASCII (every byte above 7F without a character); nullptr for a set not
// known here. The bytes 00 to 7F are ASCII in all.
const char16_t* namedSingleByteHigh(std::string_view name);

}  // namespace qz
