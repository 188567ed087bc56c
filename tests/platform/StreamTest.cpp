#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

std::string sampleBytes()
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    return bytes;
}

// Taking bytes in place, a piece at a time, gives the source's bytes in order
// whatever the buffer's size, also mixed with the other reads.
TEST(BufferedReader, BufferedAndConsumeGiveTheBytesInOrder)
{
    const std::string bytes = sampleBytes();
    for (std::uint32_t capacity : {1u, 2u, 3u, 7u, 64u * 1024u}) {
        MemorySource source(bytes);
        BufferedReader reader(source, capacity);
        std::string got;
        for (int step = 0;; ++step) {
            if (step % 3 == 1) {
                char byte = 0;
                if (reader.read(&byte, 1) == 0)
                    break;
                got += byte;
                continue;
            }
            if (step % 3 == 2) {
                char piece[5];
                got.append(piece, reader.read(piece, sizeof piece));
                continue;
            }
            std::string_view view = reader.buffered();
            if (view.empty())
                break;
            ASSERT_LE(view.size(), capacity);
            // Take part of it; the rest stays for the next read.
            auto count = static_cast<std::uint32_t>(view.size() / 2 + 1);
            got.append(view.substr(0, count));
            reader.consume(count);
        }
        EXPECT_EQ(got, bytes) << "buffer of " << capacity;
        EXPECT_TRUE(reader.buffered().empty());
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(BufferedReader, BufferedIsEmptyOnlyAtTheEnd)
{
    MemorySource empty("");
    BufferedReader nothing(empty, 4);
    EXPECT_TRUE(nothing.buffered().empty());

    MemorySource source("abcdef");
    BufferedReader reader(source, 4);
    EXPECT_EQ(reader.buffered(), "abcd");
    EXPECT_EQ(reader.buffered(), "abcd") << "nothing is read without consume";
    reader.consume(4);
    EXPECT_EQ(reader.buffered(), "ef");
    reader.consume(1);
    char last = 0;
    EXPECT_EQ(reader.read(&last, 1), 1u);
    EXPECT_EQ(last, 'f');
    EXPECT_TRUE(reader.buffered().empty());
}

}  // namespace
}  // namespace qz
