/*
 * Holds the out-of-line parts of the character conversions: the upper halves of the one-byte sets,
 * the UTF-8 decoder's first-byte step, and appending one character as UTF-16 or UTF-8. Both
 * one-byte tables hold the characters of bytes 80 to FF. singleByteHigh serves either set through
 * one pointer indexed by byte - 0x80, and toSingleByte searches the same table in the other
 * direction.
 */
#include "platform/Charset.h"

namespace qz {

namespace {

// Mac OS Roman's bytes 80 to FF.
constexpr char16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// Windows-1252 as read here: its own 80 to 9F, then ISO 8859-1.
constexpr auto windows1252Whole = [] {
    // Filled at compile time from fromWindows1252, so 80 to 9F come from windows1252High and A0 to
    // FF stand for themselves. The struct lets the constexpr lambda return the array by value.
    struct Table {
        char16_t units[128];
    } table{};
    for (int i = 0; i < 128; ++i)
        table.units[i] = fromWindows1252(static_cast<unsigned char>(0x80 + i));
    return table;
}();

}  // namespace

Utf8Decoder::Step Utf8Decoder::begin(unsigned char byte)
{
    low_ = 0x80;
    high_ = 0xBF;
    // Bytes 80 to C1 and F5 to FF cannot begin a character; C0 and C1 could only start overlong
    // forms. Only the second byte's range is narrowed here, since take() resets low_ and high_ to
    // 80..BF after that byte. So E0 9F is refused, while E0 A0 80 gives 0x20 and then U+0800.
    if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
        value_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        value_ = byte & 0x0F;
        if (byte == 0xE0)
            low_ = 0xA0;  // no overlong form
        else if (byte == 0xED)
            high_ = 0x9F;  // no surrogate
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        value_ = byte & 0x07;
        if (byte == 0xF0)
            low_ = 0x90;  // no overlong form
        else if (byte == 0xF4)
            high_ = 0x8F;  // nothing above U+10FFFF
    } else {
        return bad;
    }
    return more;
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        // U+1F600 gives 0xF600 here, so the pair is D83D (0xF600 >> 10 = 0x3D) and DE00 (0xF600 &
        // 0x3FF = 0x200).
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

void appendFromUtf8(std::u16string& out, std::string_view bytes)
{
    decodeUtf8(
        bytes, [&](char32_t c) { appendUtf16(out, c); }, [&](unsigned char) { out += u'\uFFFD'; });
}

void appendUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, putUtf8(bytes, c));
}

const char16_t* singleByteHigh(SingleByteSet set)
{
    return set == SingleByteSet::macRoman ? macRomanHigh : windows1252Whole.units;
}

int toSingleByte(SingleByteSet set, char32_t c)
{
    if (c < 0x80)
        return static_cast<int>(c);
    const char16_t* high = singleByteHigh(set);
    // A linear search in which the first match wins. A character above U+FFFF never matches and
    // gives -1. For windows1252, U+20AC finds index 0 and gives 0x80.
    for (int i = 0; i < 128; ++i)
        if (high[i] == c)
            return 0x80 + i;
    return -1;
}

}  // namespace qz
