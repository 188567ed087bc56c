#include "convert/Wording.h"

#include "exchange/LineParser.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/Text.h"
#include "store/StoreMessages.h"

namespace qz {

namespace {

// "Line N: WHAT; nothing was written." (N 1-based, every line counted).
std::u16string lineRefused(std::uint64_t lineNumber, std::u16string_view what)
{
    // Appended piece by piece: g++ 12 at -O3 takes "literal" + string&& for
    // an overlapping copy (-Wrestrict).
    std::u16string text = u"Line ";
    text += decimal(static_cast<long long>(lineNumber));
    text += u": ";
    text += what;
    text += u"; nothing was written.";
    return text;
}

// "\"FIELD\" is not a coordinate", FIELD cut to its first 40 code units and
// "..." when longer (39 when the 40th would split a surrogate pair).
std::u16string notCoordinate(std::u16string_view field)
{
    constexpr std::size_t shown = 40;
    std::u16string text = u"\"";
    if (field.size() <= shown) {
        text += field;
    } else {
        std::size_t cut = shown;
        if (field[cut - 1] >= 0xD800 && field[cut - 1] <= 0xDBFF && field[cut] >= 0xDC00 &&
            field[cut] <= 0xDFFF)
            --cut;
        text += field.substr(0, cut);
        text += u"...";
    }
    text += u"\" is not a coordinate";
    return text;
}

std::u16string fieldCountText(const Fault& fault)
{
    std::u16string text = u"Line ";
    text += decimal(static_cast<long long>(fault.line));
    text += u": ";
    text += decimal(static_cast<long long>(fault.column));
    text += fault.column == 1 ? u" field; " : u" fields; ";
    text += static_cast<LineSet>(fault.values[0]) == LineSet::toursAndStops
                ? u"a tour stop line has 8 to 10 fields, a tour header line one."
                : u"a destination line has 8 to 10.";
    return text;
}

std::u16string lineText(const Fault& fault)
{
    std::u16string_view what;
    switch (static_cast<LineFault::Kind>(fault.code)) {
    case LineFault::notUtf8:
        what = u"the text is not valid UTF-8";
        break;
    case LineFault::notUtf16:
        what = u"the text is not valid UTF-16";
        break;
    case LineFault::nulCharacter:
        what = u"the text holds a NUL character; it is not a text file of this kind";
        break;
    case LineFault::quoteNotClosed:
        what = u"a quote is not closed";
        break;
    case LineFault::notOneCell:
        what = u"the file holds each line in one spreadsheet cell, but this line is spread over "
               u"several; open the text file in the spreadsheet as tab-separated text";
        break;
    case LineFault::fieldCount:
        return fieldCountText(fault);
    case LineFault::textTooLong:
        what = u"a text is longer than 255 characters";
        break;
    case LineFault::notCoordinate:
        return lineRefused(fault.line, notCoordinate(fault.detail));
    }
    return lineRefused(fault.line, what);
}

FileFailure failureOf(const Fault& fault)
{
    FileFailure failure;
    failure.cause = fault.code;
    failure.systemError = fault.systemError;
    failure.fileName = fault.file;
    return failure;
}

}  // namespace

std::u16string describe(const Fault& fault)
{
    switch (fault.kind) {
    case FaultKind::worded:
        return fault.detail;
    case FaultKind::cantRead:
        return failureOf(fault).messageText(messageCapacity);
    case FaultKind::cantCreate: {
        std::u16string text = createFailureText(failureOf(fault));
        return text.empty() ? std::u16string(messages::cantOpenFile) : text;
    }
    case FaultKind::writeFailed:
        return std::u16string(messages::errorWritingFile);
    case FaultKind::storeFormat:
        return std::u16string(messages::unexpectedFormat);
    case FaultKind::storeType:
        return std::u16string(messages::unexpectedType);
    case FaultKind::storeComponent:
        return messages::unexpectedComponent(fault.values[0], fault.values[1]);
    case FaultKind::line:
        return lineText(fault);
    case FaultKind::outOfMemory:
        return std::u16string(messages::outOfMemory);
    case FaultKind::internal:
        break;
    case FaultKind::storeAsInput:
        return fault.file + u" is a store file, not a text file; nothing was written.";
    case FaultKind::notAStore:
        return fault.file + u" is not a store file; nothing was written (--force replaces it).";
    case FaultKind::noRecords:
        return fault.file +
               u" holds no records; the store file was left as it was (--allow-empty empties it).";
    case FaultKind::emptyExport:
        return fault.file + u" holds no records; " + fault.detail +
               u" was left as it was (--allow-empty empties it).";
    case FaultKind::usage:
        return fault.detail;
    case FaultKind::otherDataSet:
        return fault.file + (fault.code == 1
                                 ? u" holds a tour book; merge into it with --set tourbook; "
                                   u"nothing was written."
                                 : u" holds destinations, not a tour book; nothing was written.");
    }
    return std::u16string(messages::internalError);
}

std::u16string describe(const Outcome& outcome)
{
    const Fault* fault = outcome.fault();
    return fault ? describe(*fault) : std::u16string();
}

// show() words faults with describe wherever this file is linked in (every
// part of the import refers to it).
[[maybe_unused]] const FaultWording installed = installFaultWording(&describe);

}  // namespace qz
