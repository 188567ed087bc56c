#include "exchange/LineReader.h"

namespace qz {

namespace {

// Each byte becomes the character of the same code.
char16_t* widen(std::string_view bytes, char16_t* out)
{
    for (char byte : bytes)
        *out++ = static_cast<unsigned char>(byte);
    return out;
}

}  // namespace

bool readExchangeLine(BufferedReader& file, std::u16string& line)
{
    line.clear();
    for (;;) {
        std::string_view bytes = file.buffered();
        if (bytes.empty())
            return !line.empty();
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);

        // Widen the piece onto the line without its carriage returns: the
        // runs between them are copied whole.
        std::size_t size = line.size();
        line.resize(size + piece.size());
        char16_t* out = line.data() + size;
        std::string_view rest = piece;
        for (std::size_t cr; (cr = rest.find('\r')) != std::string_view::npos;) {
            out = widen(rest.substr(0, cr), out);
            rest.remove_prefix(cr + 1);
        }
        out = widen(rest, out);
        line.resize(static_cast<std::size_t>(out - line.data()));

        if (end != std::string_view::npos) {
            file.consume(static_cast<std::uint32_t>(end + 1));
            return true;
        }
        file.consume(static_cast<std::uint32_t>(piece.size()));
    }
}

}  // namespace qz
