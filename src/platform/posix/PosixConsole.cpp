// Console.h on POSIX: the bytes as they are.
#include "platform/Console.h"

namespace qz {

bool printText(std::FILE* stream, std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace qz
