/*
 * Builds the message for a component group the store format does not know: the unexpected-type
 * text, then tag and qualifier, for example "7,2".
 */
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

}  // namespace qz::messages
