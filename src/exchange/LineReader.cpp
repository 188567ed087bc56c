#include "exchange/LineReader.h"

namespace qz {

bool readExchangeLine(BufferedReader& file, std::u16string& line)
{
    line.clear();
    for (;;) {
        int byte = file.getByte();
        if (byte < 0)
            return !line.empty();
        if (byte == 0x0D)
            continue;
        if (byte == 0x0A)
            return true;
        line.push_back(static_cast<char16_t>(byte));
    }
}

}  // namespace qz
