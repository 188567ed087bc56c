#include "exchange/LineReader.h"

namespace qz {

bool readExchangeLine(BufferedReader& file, std::u16string& line)
{
    line.clear();
    for (;;) {
        std::string_view bytes = file.buffered();
        if (bytes.empty())
            return !line.empty();
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);

        // Widen the piece onto the line, without its carriage returns.
        std::size_t size = line.size();
        line.resize(size + piece.size());
        char16_t* out = line.data() + size;
        for (char byte : piece) {
            if (byte != '\r')
                *out++ = static_cast<unsigned char>(byte);
        }
        line.resize(static_cast<std::size_t>(out - line.data()));

        if (end != std::string_view::npos) {
            file.consume(static_cast<std::uint32_t>(end + 1));
            return true;
        }
        file.consume(static_cast<std::uint32_t>(piece.size()));
    }
}

}  // namespace qz
