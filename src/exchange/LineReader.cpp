#include "exchange/LineReader.h"

#include <cstring>

namespace qz {

bool readExchangeLine(BufferedReader& file, std::u16string& line)
{
    // The bytes of the line, without their carriage returns, are gathered
    // in the line's own storage, two to a character, and widened in place
    // once the line is complete. A long line so never holds its old and its
    // grown storage side by side at twice its final size: its peak memory
    // stays that of the finished line.
    line.clear();
    std::size_t count = 0;  // the bytes gathered
    for (;;) {
        std::string_view bytes = file.buffered();
        if (bytes.empty()) {
            if (count == 0) {
                line.clear();
                return false;
            }
            break;
        }
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);

        line.resize((count + piece.size() + 1) / 2);
        char* const gathered = reinterpret_cast<char*>(line.data());
        char* out = gathered + count;
        std::string_view rest = piece;
        for (std::size_t cr; (cr = rest.find('\r')) != std::string_view::npos;) {
            std::memcpy(out, rest.data(), cr);
            out += cr;
            rest.remove_prefix(cr + 1);
        }
        if (!rest.empty())
            std::memcpy(out, rest.data(), rest.size());
        count = static_cast<std::size_t>(out - gathered) + rest.size();

        if (end != std::string_view::npos) {
            file.consume(static_cast<std::uint32_t>(end + 1));
            break;
        }
        file.consume(static_cast<std::uint32_t>(piece.size()));
    }

    // Each byte becomes the character of the same code. From the last to
    // the first, so that no byte is overwritten before it is read.
    line.resize(count);
    char16_t* const characters = line.data();
    const unsigned char* const gathered = reinterpret_cast<const unsigned char*>(characters);
    for (std::size_t i = count; i-- > 0;)
        characters[i] = gathered[i];
    return true;
}

}  // namespace qz
