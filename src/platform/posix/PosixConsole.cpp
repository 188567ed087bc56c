// Console.h on POSIX: the bytes as they are.
#include "platform/Console.h"

namespace qz {

void printText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace qz
