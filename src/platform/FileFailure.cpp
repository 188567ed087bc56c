/*
 * Turns a FileFailure into user text: causeTemplate picks the template by cause, messageText puts
 * the file name in for each "%1" and cuts the result to fit a buffer, and FileError stores that
 * text as UTF-8 when it is made.
 */
#include "platform/FileFailure.h"

#include <array>

#include "platform/Text.h"

namespace qz {

namespace {

constexpr std::array<std::u16string_view, 15> templates = {
    u"No error occurred.",
    u"An unknown error occurred while accessing %1.",
    u"%1 was not found.",
    u"%1 contains an invalid path.",
    u"%1 could not be opened because there are too many open files.",
    u"Access to %1 was denied.",
    u"An invalid file handle was associated with %1.",
    u"%1 could not be removed because it is the current directory.",
    u"%1 could not be created because the directory is full.",
    u"Seek failed on %1",
    u"A hardware I/O error was reported while accessing %1.",
    u"A sharing violation occurred while accessing %1.",
    u"A locking violation occurred while accessing %1.",
    u"Disk full while accessing %1.",
    u"An attempt was made to access %1 past its end.",
};

}  // namespace

std::u16string_view causeTemplate(int cause)
{
    // Any cause outside 0..14, such as -3 or 15, falls back to the generic template.
    if (cause < 0 || cause >= static_cast<int>(templates.size()))
        cause = causeGeneric;
    return templates[static_cast<std::size_t>(cause)];
}

std::u16string FileFailure::messageText(std::size_t capacity) const
{
    if (capacity == 0)
        return {};
    std::u16string_view pattern = causeTemplate(cause);
    std::u16string_view name = fileName.empty() ? unnamedFileText : std::u16string_view(fileName);
    std::u16string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'1') {
            text += name;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    // Room is left for a terminating zero: capacity 255 keeps at most 254 units, while the maximal
    // capacity used off the device never cuts.
    if (text.size() > capacity - 1)
        text.resize(capacity - 1);
    return text;
}

FileError::FileError(FileFailure failure)
    : failure_(std::move(failure)), what_(toUtf8(failure_.messageText(messageCapacity)))
{
}

}  // namespace qz
