#include "store/StoreMessages.h"

#include "platform/Text.h"

namespace qz::messages {

std::u16string unexpectedComponent(long long tag, long long qualifier)
{
    std::u16string text(unexpectedType);
    text += u' ';
    text += decimal(tag);
    text += u',';
    text += decimal(qualifier);
    return text;
}

std::u16string storeReadText(StoreRead read, long long tag, long long qualifier)
{
    switch (read) {
    case StoreRead::badType:
        return std::u16string(unexpectedType);
    case StoreRead::badComponent:
        return unexpectedComponent(tag, qualifier);
    case StoreRead::record:
    case StoreRead::end:
    case StoreRead::badFormat:
        break;
    }
    return std::u16string(unexpectedFormat);
}

}  // namespace qz::messages
