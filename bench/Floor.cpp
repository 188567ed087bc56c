// qz_bench_floor: the least that a conversion of the same files can cost.
// It reads one file whole and writes another of a given size, through the
// program's own file layer, in pieces of the program's own buffer size, and
// converts nothing.
//
//   qz_bench_floor export STORE_FILE TEXT_SIZE OUT_FILE
//       reads the store file, writes TEXT_SIZE bytes to OUT_FILE: what the
//       export of that store file cannot do with less.
//   qz_bench_floor import TEXT_FILE STORE_SIZE OUT_FILE
//       reads the text file, writes STORE_SIZE bytes to a temporary file next
//       to OUT_FILE, forces it to stable storage, closes it and puts it in
//       OUT_FILE's place, as the store writer does.
#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace {

constexpr std::uint32_t pieceSize = qz::BufferedReader::defaultCapacity;

void readWhole(const std::u16string& path, char* buffer)
{
    qz::File file;
    if (!file.open(path, qz::modeRead))
        throw std::runtime_error("cannot open " + qz::toUtf8(path));
    while (file.read(buffer, pieceSize) > 0) {
    }
    file.close();
}

void writeBytes(qz::File& file, char* buffer, unsigned long long size)
{
    while (size > 0) {
        auto piece = static_cast<std::uint32_t>(size < pieceSize ? size : pieceSize);
        file.write(buffer, piece);
        size -= piece;
    }
}

int usage()
{
    std::fputs("usage: qz_bench_floor export STORE_FILE TEXT_SIZE OUT_FILE\n"
               "       qz_bench_floor import TEXT_FILE STORE_SIZE OUT_FILE\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return usage();
    std::string_view mode = argv[1];
    std::string_view sizeText = argv[3];
    unsigned long long size = 0;
    if ((mode != "export" && mode != "import") ||
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size).ec != std::errc())
        return usage();
    const std::u16string input = qz::fromUtf8(argv[2]);
    const std::u16string output = qz::fromUtf8(argv[4]);

    try {
        auto buffer = std::make_unique<char[]>(pieceSize);
        readWhole(input, buffer.get());
        qz::File file;
        if (mode == "export") {
            if (!file.open(output, qz::modeCreate | qz::modeWrite))
                throw std::runtime_error("cannot create " + qz::toUtf8(output));
            writeBytes(file, buffer.get(), size);
            file.close();
        } else {
            const std::u16string temporary = output + u".tmp";
            if (!file.open(temporary, qz::modeCreate | qz::modeWrite))
                throw std::runtime_error("cannot create " + qz::toUtf8(temporary));
            writeBytes(file, buffer.get(), size);
            file.flush();
            file.close();
            qz::SystemError error;
            if (!qz::FileSystem::current().replace(temporary, output, error))
                throw std::runtime_error("cannot replace " + qz::toUtf8(output));
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qz_bench_floor: %s\n", failure.what());
        return 1;
    }
    return 0;
}
