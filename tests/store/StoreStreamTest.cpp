/*
 * Checks the byte-level primitives of the store stream: the head, 32-bit integers, doubles and
 * length-prefixed UTF-16 strings, written and then read back. Writes go through a BufferedWriter
 * over a MemorySink and are compared as hex text. Reads go through a BufferedReader over a
 * MemorySource with a seven-byte buffer. readStringOrInteger reports what it found by its result:
 * 1 for a string, 2 for an integer when it was given somewhere to put one, and 0 when the value
 * does not read.
 */
#include "store/StoreStream.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qz {
namespace {

using test::hexBytes;
using test::toHex;

// Runs `write` against a BufferedWriter over a fresh sink and flushes before taking the bytes, so
// that whatever the writer still buffers is part of the result.
template <typename Write>
std::string written(Write write)
{
    MemorySink sink;
    BufferedWriter stream(sink);
    write(stream);
    stream.flush();
    return sink.bytes();
}

TEST(StoreWrite, TheHeadIsTheVersionStringAndTheCount)
{
    EXPECT_EQ(toHex(written([](BufferedWriter& s) { writeStoreHead(s, 3); })),
              "FF FE FF 08 56 00 30 00 30 00 31 00 2E 00 30 00 30 00 30 00 03 00 00 00");
}

TEST(StoreWrite, ValuesAreLittleEndian)
{
    EXPECT_EQ(toHex(written([](BufferedWriter& s) { writeInteger(s, 4299); })), "CB 10 00 00");
    EXPECT_EQ(toHex(written([](BufferedWriter& s) { writeInteger(s, -257); })), "FF FE FF FF");
    EXPECT_EQ(toHex(written([](BufferedWriter& s) { writeDouble(s, 50 * 0.017453292519943295); })),
              "A9 15 A1 5D DE EC EB 3F");
    EXPECT_EQ(toHex(written([](BufferedWriter& s) { writeString(s, u""); })), "FF FE FF 00");
    EXPECT_EQ(toHex(written([](BufferedWriter& s) { writeString(s, u"A\u00E4\u20AC"); })),
              "FF FE FF 03 41 00 E4 00 AC 20");
}

TEST(StoreWrite, TheLengthByteAlwaysMatchesTheCodeUnits)
{
    std::u16string longest(255, u'x');
    auto bytes = written([&](BufferedWriter& s) { writeString(s, longest); });
    EXPECT_EQ(bytes.size(), 4u + 510u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 255);
    // Two more code units (257 in all) give the very same bytes: the writer keeps the first 255
    // and the length byte stays 255.
    auto cut = written([&](BufferedWriter& s) { writeString(s, longest + u"yz"); });
    EXPECT_EQ(cut, bytes);
}

struct Reader {
    // Members are initialized in declaration order, so `bytes` already holds the data when
    // `source` and `stream` are built on it; reordering the fields would build them on a string
    // not yet constructed.
    explicit Reader(std::string data) : bytes(std::move(data)), source(bytes), stream(source, 7) {}
    std::string bytes;
    MemorySource source;
    BufferedReader stream;  // a tiny buffer, so values straddle refills
};

TEST(StoreRead, TheSameFourBytesAsIntegerOrString)
{
    Reader withInteger(hexBytes("CB 10 00 00"));
    std::u16string text = u"unchanged";
    std::int32_t value = 0;
    // With an integer target the result is 2 and `text` is left untouched.
    EXPECT_EQ(readStringOrInteger(withInteger.stream, text, &value), 2);
    EXPECT_EQ(value, 4299);
    EXPECT_EQ(text, u"unchanged");

    Reader stringOnly(hexBytes("CB 10 00 00 07 00 00 00"));
    // Without an integer target the same four bytes give 0 and `text` stays as it was, yet the
    // reader has already moved past them.
    EXPECT_EQ(readStringOrInteger(stringOnly.stream, text), 0);
    EXPECT_EQ(text, u"unchanged");
    ASSERT_TRUE(readInteger(stringOnly.stream, value));  // the four bytes stayed consumed
    EXPECT_EQ(value, 7);
}

TEST(StoreRead, Strings)
{
    std::u16string text = u"x";
    Reader empty(hexBytes("FF FE FF 00"));
    EXPECT_EQ(readStringOrInteger(empty.stream, text), 1);
    EXPECT_EQ(text, u"");

    Reader version(hexBytes("FF FE FF 08 56 00 30 00 30 00 31 00 2E 00 30 00 30 00 30 00"));
    EXPECT_EQ(readStringOrInteger(version.stream, text), 1);
    EXPECT_EQ(text, StoreVersion);

    Reader highBytes(hexBytes("FF FE FF 02 AC 20 41 00"));  // each code unit low byte first
    EXPECT_EQ(readStringOrInteger(highBytes.stream, text), 1);
    EXPECT_EQ(text, u"\u20ACA");

    std::string longest = hexBytes("FF FE FF FF");
    for (int i = 0; i < 255; ++i)
        longest += std::string("\xE4\x00", 2);
    Reader full(longest);
    EXPECT_EQ(readStringOrInteger(full.stream, text), 1);
    EXPECT_EQ(text, std::u16string(255, u'\u00E4'));

    text = u"unchanged";
    Reader cut(hexBytes("FF FE FF 03 41 00 42 00"));
    // The length byte asks for three code units but only two follow: the result is 0 and `text`
    // keeps its old value instead of a partial string.
    EXPECT_EQ(readStringOrInteger(cut.stream, text), 0);
    EXPECT_EQ(text, u"unchanged");

    Reader headOnly(hexBytes("FF FE FF FF"));  // a length byte of 255 at the end of the file
    EXPECT_EQ(readStringOrInteger(headOnly.stream, text), 0);
}

TEST(StoreRead, NumbersAndTheEndOfTheData)
{
    Reader reader(hexBytes("A9 15 A1 5D DE EC EB 3F FF FF FF 7F 01 02"));
    double d = 0;
    std::int32_t i = 0;
    ASSERT_TRUE(readDouble(reader.stream, d));
    EXPECT_EQ(d, 0.8726646259971648);
    ASSERT_TRUE(readInteger(reader.stream, i));
    EXPECT_EQ(i, 2147483647);
    // From here every read fails, whichever kind of value it asks for.
    EXPECT_FALSE(readInteger(reader.stream, i));  // only two bytes left
    std::u16string text;
    EXPECT_EQ(readStringOrInteger(reader.stream, text, &i), 0);
    EXPECT_FALSE(readDouble(reader.stream, d));
}

TEST(StoreRead, ReadsBackWhatWasWritten)
{
    auto bytes = written([](BufferedWriter& s) {
        writeStoreHead(s, 2);
        writeString(s, u"Name \u00DF");
        writeInteger(s, -1);
        writeDouble(s, -0.5);
    });
    Reader reader(bytes);
    std::u16string text;
    std::int32_t i = 0;
    double d = 0;
    EXPECT_EQ(readStringOrInteger(reader.stream, text), 1);
    // The head reads back as an ordinary string followed by a plain integer, the count passed to
    // writeStoreHead.
    EXPECT_EQ(text, u"V001.000");
    EXPECT_TRUE(readInteger(reader.stream, i));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(readStringOrInteger(reader.stream, text, &i), 1);
    EXPECT_EQ(text, u"Name \u00DF");
    // The same call tells the integer from the preceding string by its result, 2 instead of 1.
    EXPECT_EQ(readStringOrInteger(reader.stream, text, &i), 2);
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(readDouble(reader.stream, d));
    EXPECT_EQ(d, -0.5);
    // Nothing is left after the double, so a further integer read fails.
    EXPECT_FALSE(readInteger(reader.stream, i));
}

}  // namespace
}  // namespace qz
