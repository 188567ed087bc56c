/*
 * Turns the program's faults into the sentences a person reads. describe dispatches on the fault's
 * kind: line faults of the text reader go to lineText, faults of map files to mapFileText and
 * elementText, and a map export's fault to mapExportText, which rebuilds the fault that stopped
 * the export and words it by calling describe again. Faults of files, memory and the program take
 * the platform's wording, to which fileCauseText adds the file and a more exact cause on a PC. The
 * meaning of a Fault's line, column, values and detail changes with its kind and code, so each
 * wording function reads them its own way.
 */
#include "convert/Wording.h"

#include <algorithm>
#include <cerrno>

#include "exchange/LineParser.h"
#include "exchange/MapFault.h"
#include "exchange/Places.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/Folder.h"
#include "platform/Text.h"
#include "store/StoreMessages.h"

namespace qz {

namespace {

// The device shows its own texts alone; a PC tells the file and the cause
// of a failure after them.
#ifdef _WIN32_WCE
constexpr bool namesFileAndCause = false;
#else
// Read only in describe's cantCreate case.
constexpr bool namesFileAndCause = true;
#endif

// The system error codes that tell a cause more exactly than the file
// cause does.
#ifdef _WIN32
constexpr std::int32_t pathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr std::int32_t writeProtected = 19;    // ERROR_WRITE_PROTECT
constexpr std::int32_t readOnlyFile = 6009;    // ERROR_FILE_READ_ONLY
// -1 where this platform's set of error codes has no such code.
constexpr std::int32_t readOnlyDisk = -1;
constexpr std::int32_t aFolder = -1;
constexpr std::int32_t quotaExceeded = 1295;   // ERROR_DISK_QUOTA_EXCEEDED
#else
constexpr std::int32_t pathNotFound = ENOENT;
constexpr std::int32_t writeProtected = -1;
constexpr std::int32_t readOnlyFile = -1;
constexpr std::int32_t readOnlyDisk = EROFS;
constexpr std::int32_t aFolder = EISDIR;
constexpr std::int32_t quotaExceeded = EDQUOT;
#endif

// Replaces each "%1" with name and copies any other character, a lone % included: "%1 is a
// folder." with name A gives "A is a folder.".
std::u16string withName(std::u16string_view pattern, std::u16string_view name)
{
    std::u16string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'1') {
            text += name;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace

// Without a file name there is nothing to name, so the platform's own message is returned.
// Otherwise the causes are tried from the most specific: in use, disk full, a folder, a read-only
// file, a read-only disk, a missing folder, and last the cause's own template with the name put
// in.
std::u16string fileCauseText(const FileFailure& failure)
{
    if (failure.fileName.empty())
        return failure.messageText(messageCapacity);
    const std::u16string name = displayPath(failure.fileName);
    const std::int32_t code = failure.systemError;
    if (failure.cause == causeSharingViolation || failure.cause == causeLockViolation)
        return withName(u"%1 is in use by another program.", name);
    if (failure.cause == causeDiskFull || code == quotaExceeded)
        return withName(u"The disk that holds %1 is full.", name);
    // isFolder catches a folder that gave no folder code.
    if (code == aFolder || isFolder(failure.fileName))
        return withName(u"%1 is a folder.", name);
    if (code == readOnlyFile)
        return withName(u"%1 is read-only.", name);
    if (code == writeProtected || code == readOnlyDisk)
        return withName(u"%1 is on a disk that is read-only.", name);
    // A missing path is blamed on the folder only when the file's parent really is not a folder; a
    // missing file in an existing folder falls through to the cause's template.
    if ((code == pathNotFound || failure.cause == causeBadPath ||
         failure.cause == causeFileNotFound) &&
        !isFolder(parentFolder(absolutePath(failure.fileName))))
        return withName(u"The folder of %1 does not exist.", name);
    return withName(causeTemplate(failure.cause), name);
}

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
        // field is longer than 40 here, so field[cut] at index 40 exists; a high surrogate at 39
        // followed by a low one at 40 makes the cut 39.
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

// " The lines were taken as separated by commas: ..." when the lines'
// shapes chose the separator (values[1], see lineFaultOf); empty otherwise.
std::u16string separatorChoiceText(const Fault& fault)
{
    // Any other value, 0 included, adds nothing, so callers can append the result without a check.
    switch (fault.values[1]) {
    case 1:
        return u" The lines were taken as separated by semicolons: more lines have the fields of a "
               u"record that way than with commas.";
    case 2:
        return u" The lines were taken as separated by commas: more lines have the fields of a "
               u"record that way than with semicolons.";
    case 3:
        return u" The lines were taken as separated by semicolons: as many lines have the fields "
               u"of a record that way as with commas.";
    default:
        return {};
    }
}

std::u16string quoted(std::u16string_view text)
{
    std::u16string out = u"\"";
    out += text;
    out += u'"';
    return out;
}

// Most kinds set what and end in the one lineRefused call after the switch; the kinds that build
// their own sentence return from inside it.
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
        return fieldCountText(fault) + separatorChoiceText(fault);
    case LineFault::lineTooLong: {
        // Built once, on first use, and kept static so that what, a view, still points at live
        // text after this block ends.
        static const std::u16string tooLong =
            u"the line is longer than " + decimal(static_cast<long long>(maxLineBytes)) +
            u" bytes; it is not a text file of this kind";
        what = tooLong;
        break;
    }
    case LineFault::textTooLong:
        what = u"a text is longer than 255 characters";
        break;
    case LineFault::headerNumbers:
        // values[1] is nonzero when an index column came with the header row.
        what = fault.values[1] ? u"the line holds the column numbers 0, 1, 2, ... of a header row "
                                 u"and an index column; save the file without them"
                               : u"the line holds the column numbers 0, 1, 2, ... of a header row; "
                                 u"save the file without it";
        break;
    case LineFault::headerWords:
        return lineRefused(fault.line, notCoordinate(fault.detail) +
                                           u" but a column name: the file begins with a header "
                                           u"row; remove it");
    case LineFault::shiftedColumns: {
        // Here column holds the number of fields on the line.
        std::u16string text = decimal(static_cast<long long>(fault.column));
        text += u" fields, and the coordinates not in their columns: the columns look shifted by an "
                u"index column or by a text that holds the separator without quotes";
        return lineRefused(fault.line, text);
    }
    case LineFault::splitCoordinates: {
        // detail: the three fields between tabs.
        const std::u16string_view fields = fault.detail;
        // With detail "48\t1234\t11", first is 2 and second 7, so the three quoted fields are
        // "48", "1234" and "11".
        const std::size_t first = fields.find(u'\t');
        const std::size_t second = fields.find(u'\t', first + 1);
        std::u16string text = u"the coordinates ";
        text += quoted(fields.substr(0, first));
        text += u" and ";
        text += quoted(fields.substr(first + 1, second - first - 1));
        text += u" are whole numbers followed by ";
        text += quoted(fields.substr(second + 1));
        text += u": a decimal comma without quotes seems to have split them; save the file with "
                u"semicolons or tabs, or with the coordinates quoted";
        return lineRefused(fault.line, text);
    }
    case LineFault::notCoordinate:
        // The sentence on the separator follows the refusal's full stop, as for fieldCount.
        return lineRefused(fault.line, notCoordinate(fault.detail)) + separatorChoiceText(fault);
    }
    return lineRefused(fault.line, what);
}

// "LABEL (\"NAME\"): WHAT; nothing was written." for a KML or GeoJSON
// element (exchange/MapFault.h).
std::u16string elementText(const Fault& fault)
{
    // column holds the element kind and values[0] its number; the document and the collection show
    // no number.
    std::u16string text;
    const std::u16string number = decimal(fault.values[0]);
    switch (static_cast<MapElement>(fault.column)) {
    case MapElement::document:
        text = u"Document";
        break;
    case MapElement::placemark:
        text = u"Placemark " + number;
        break;
    case MapElement::folder:
        text = u"Folder " + number;
        break;
    case MapElement::feature:
        text = u"Feature " + number;
        break;
    case MapElement::collection:
        text = u"The collection";
        break;
    }
    const std::u16string_view both = fault.detail;
    // For notLonLat, detail holds the name followed by the bad value, values[1] being the name's
    // length, capped at detail's size: "Homex,y" with 4 gives "Home" and "x,y". For other faults
    // detail is the name alone.
    const bool withValue = static_cast<MapFault>(fault.code) == MapFault::notLonLat;
    const std::size_t nameSize =
        withValue ? std::min(both.size(), static_cast<std::size_t>(fault.values[1])) : both.size();
    text += u" (\"";
    text += places::shortened(both.substr(0, nameSize));
    text += u"\"): ";
    switch (static_cast<MapFault>(fault.code)) {
    case MapFault::notLonLat:
        text += u"\"";
        text += places::shortened(both.substr(nameSize));
        text += u"\" is no longitude,latitude";
        break;
    case MapFault::notLonLatArray:
        text += u"its coordinates are no [longitude, latitude]";
        break;
    default:
        text += u"a text is longer than 255 characters";
        break;
    }
    text += u"; nothing was written.";
    return text;
}

// The refusals of a map file's reader (exchange/MapFault.h).
std::u16string mapFileText(const Fault& fault)
{
    // Every number is shown as a long long, whatever the field's own type.
    auto number = [](auto value) { return decimal(static_cast<long long>(value)); };
    // "line L, column C" of where the parser was.
    const std::u16string where = u"line " + number(fault.line) + u", column " + number(fault.column);
    // "Line L, WHAT (\"NAME\"): TEXT; nothing was written."
    auto element = [&](std::u16string_view what, std::u16string_view name, std::u16string_view text) {
        std::u16string out = u"Line ";
        out += number(fault.line);
        out += u", ";
        out += what;
        out += u" (\"";
        out += places::shortened(name);
        out += u"\"): ";
        out += text;
        out += u"; nothing was written.";
        return out;
    };
    // The pieces are built before the switch; each case uses only those it needs.
    const std::u16string point = u"point " + number(fault.values[0]);
    // " (offset O)" of where a GeoJSON parser was.
    const std::u16string offset = u" (offset " + number(fault.values[1]) + u")";
    // "\"NAME\"", a KMZ's member or a GeoJSON member.
    const std::u16string name = u"\"" + places::shortened(fault.detail) + u"\"";
    switch (static_cast<MapFault>(fault.code)) {
    case MapFault::tooLarge:
        return fault.file + u" is larger than " + number(fault.values[0]) +
               u" bytes; nothing was written.";
    case MapFault::memoryBudget:
        return fault.file + u" needs more than " + number(fault.values[0]) +
               u" bytes of memory to be read (too many different names); nothing was written.";
    case MapFault::runTooLong:
        return fault.file + u" holds a tag or text longer than " + number(fault.values[0]) +
               u" bytes; nothing was written.";
    case MapFault::notWellFormed:
        return fault.file + u" is not well-formed XML (" + where + u": " + fault.detail +
               u"); nothing was written.";
    case MapFault::doctype:
        return fault.file + u" holds a DOCTYPE (" + where + u"), which " + fault.detail +
               u" does not use; nothing was written.";
    case MapFault::tooDeep:
        return fault.file + u" nests its elements deeper than " + number(fault.values[0]) + u" (" +
               where + u"); nothing was written.";
    case MapFault::unknownCharset:
        return fault.file + u": the character set " + fault.detail +
               u" is not supported; save the file as UTF-8; nothing was written.";
    case MapFault::notGpx:
        return fault.file + u" is not a GPX 1.0 or 1.1 file; nothing was written.";
    case MapFault::notKml:
        return fault.file + u" is not a KML file; nothing was written.";
    case MapFault::noPlacemark:
        return fault.file + u" holds no placemark with a point; nothing was written.";
    case MapFault::tracksOnly:
        // Unlike the other refusals this text does not say that nothing was written.
        return fault.file + u" holds tracks only; a route or waypoints are needed.";
    case MapFault::fileNameTooLong:
        return element(u"the file's name", fault.detail, u"a text is longer than 255 characters");
    case MapFault::routeTextTooLong:
        return element(u"route " + number(fault.values[0]), fault.detail,
                       u"a text is longer than 255 characters");
    case MapFault::pointTextTooLong:
        return element(point, fault.detail, u"a text is longer than 255 characters");
    case MapFault::missingAttribute:
        // column 2 names lon, any other value lat.
        return element(point, fault.detail,
                       fault.column == 2 ? u"the attribute lon is missing"
                                         : u"the attribute lat is missing");
    case MapFault::elementTextTooLong:
    case MapFault::notLonLat:
    case MapFault::notLonLatArray:
        return elementText(fault);
    case MapFault::notJson:
        return fault.file + u" is not valid JSON (offset " + number(fault.values[1]) + u": " +
               fault.detail + u"); nothing was written.";
    case MapFault::halfCharacter:
        return fault.file + u" is not valid JSON (offset " + number(fault.values[1]) +
               u": a \\u escape stands for half a character); nothing was written.";
    case MapFault::notUtf8:
        return fault.file + u" is not valid UTF-8" + offset + u"; nothing was written.";
    case MapFault::numberTooBig:
        return fault.file + u" holds a number beyond the range of a double" + offset +
               u"; nothing was written.";
    case MapFault::memberTwice:
        return fault.file + u" holds the member " + name + u" twice in one object" + offset +
               u"; nothing was written.";
    case MapFault::jsonTooDeep:
        return fault.file + u" nests its values deeper than " + number(fault.values[0]) + offset +
               u"; nothing was written.";
    case MapFault::jsonRunTooLong:
        return fault.file + u" holds a string or number longer than " + number(fault.values[0]) +
               u" bytes; nothing was written.";
    case MapFault::notCollection:
        return fault.file + u" is not a GeoJSON FeatureCollection; nothing was written.";
    case MapFault::noPointFeature:
        return fault.file + u" holds no Point feature; nothing was written.";
    case MapFault::notZip:
        return fault.file + u" is not a zip file; nothing was written.";
    case MapFault::tooManyMembers:
        return fault.file + u" holds more than " + number(fault.values[0]) +
               u" members; nothing was written.";
    case MapFault::memberLeavesFolder:
        return fault.file + u" holds the member " + name +
               u", whose path leaves its folder; nothing was written.";
    case MapFault::memberEncrypted:
        return fault.file + u" holds the member " + name + u" encrypted; nothing was written.";
    case MapFault::memberTooLarge:
        return fault.file + u" holds the member " + name + u" of " + number(fault.values[0]) +
               u" bytes, more than " + number(fault.values[1]) + u"; nothing was written.";
    case MapFault::zipBomb:
        return fault.file + u" holds the member " + name + u" packed " + number(fault.values[0]) +
               u" times, a zip bomb; nothing was written.";
    case MapFault::membersOverlap:
        return fault.file + u" holds members that overlap, a zip bomb; nothing was written.";
    case MapFault::noKmlAtRoot:
        return fault.file + u" holds no KML file at its root; nothing was written.";
    case MapFault::packingMethod:
        return fault.file + u" holds " + name + u" packed by method " + number(fault.values[0]) +
               u", which this program can't unpack; nothing was written.";
    case MapFault::memberDamaged: {
        std::u16string why;
        // values[0] holds the kind of damage; only other shows a number, the error in values[1].
        switch (static_cast<ZipDamage>(fault.values[0])) {
        case ZipDamage::header: why = u"its header can't be read"; break;
        case ZipDamage::crc: why = u"its CRC does not match"; break;
        case ZipDamage::notDeflate: why = u"its packed data is not deflate data"; break;
        case ZipDamage::unreadable: why = u"it can't be read"; break;
        case ZipDamage::other: why = u"error " + number(fault.values[1]); break;
        }
        return fault.file + u": " + name + u" is damaged (" + why + u"); nothing was written.";
    }
    case MapFault::notDegrees: {
        const std::u16string_view both = fault.detail;
        // detail holds the point's name followed by the bad value, split at values[1] as in
        // elementText.
        const std::size_t nameSize = std::min(both.size(), static_cast<std::size_t>(fault.values[1]));
        std::u16string text = u"\"";
        text += places::shortened(both.substr(nameSize));
        text += fault.column == 2 ? u"\" is not a longitude" : u"\" is not a latitude";
        return element(point, both.substr(0, nameSize), text);
    }
    }
    // Reached by a code that no case above handles.
    return std::u16string(messages::internalError);
}

// The map export's fault (FaultKind::mapExport): the fault that stopped it
// in its own words, with the file it concerns and what was written.
std::u16string mapExportText(const Fault& fault)
{
    // The export keeps the stopping fault's kind in column; the copy gets it back and drops line,
    // column and detail, which here describe the export itself: line is the record number and
    // detail the file that holds the records written before.
    Fault inner = fault;
    inner.kind = static_cast<FaultKind>(fault.column);
    inner.line = 0;
    inner.column = 0;
    inner.detail.clear();
    std::u16string text = describe(inner);
    // The inner text is searched for the file's name to find a short text that names none.
    if ((inner.kind == FaultKind::cantCreate || inner.kind == FaultKind::cantRead) &&
        text.find(inner.file) == std::u16string::npos) {
        // The device's short text names no file: the cause with the file.
        text = FileFailure{inner.code, inner.systemError, inner.file}.messageText(messageCapacity);
    }
    const bool store = inner.kind == FaultKind::storeFormat ||
                       inner.kind == FaultKind::storeType || inner.kind == FaultKind::storeComponent;
    if (store && !fault.detail.empty())
        text = fault.file + u": " + text;
    else if (store && fault.line == 0)
        text = fault.file + u" is not a store file (" + text + u")";
    else if (store)
        text = fault.file + u": record " + decimal(static_cast<long long>(fault.line)) +
               u" does not decode (" + text + u")";
    // The trailing full stop goes, so that the clause added below joins one sentence: "X is
    // read-only." becomes "X is read-only; nothing was written.".
    if (!text.empty() && text.back() == u'.')
        text.pop_back();
    // A non-empty detail means the records before the fault were written to the file it names.
    if (!fault.detail.empty())
        return text + u"; " + fault.detail + u" holds the records before it.";
    return text + u"; nothing was written.";
}

}  // namespace

std::u16string describe(const Fault& fault)
{
    // Kinds not listed, the faults of files, memory and the program, reach the default and the
    // platform's words.
    switch (fault.kind) {
    case FaultKind::storeFormat:
        return std::u16string(messages::unexpectedFormat);
    case FaultKind::storeType:
        return std::u16string(messages::unexpectedType);
    case FaultKind::storeComponent:
        // values[0] and values[1] are passed on to unexpectedComponent as they stand.
        return messages::unexpectedComponent(fault.values[0], fault.values[1]);
    case FaultKind::line:
        return lineText(fault);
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
        // A usage fault carries its whole text in detail.
        return fault.detail;
    case FaultKind::mapFile:
        return mapFileText(fault);
    case FaultKind::mapExport:
        return mapExportText(fault);
    case FaultKind::otherDataSet:
        // code 1 means the file holds a tour book; any other code, destinations.
        return fault.file + (fault.code == 1
                                 ? u" holds a tour book; merge into it with --set tourbook; "
                                   u"nothing was written."
                                 : u" holds destinations, not a tour book; nothing was written.");
    case FaultKind::cantCreate: {
        // The file and cause are added only when the platform's text is exactly its "Can't open
        // File" text, after a colon and a line break.
        std::u16string text = fileFaultText(fault);
        // On a PC, where a person can act on it: which file, and why, after
        // the device's own "Can't open File".
        if (namesFileAndCause && !fault.file.empty() && text == messages::cantOpenFile) {
            text += u":\n";
            text += fileCauseText(FileFailure{fault.code, fault.systemError, fault.file});
        }
        return text;
    }
    default:
        // The faults of files, memory and the program: the platform's words.
        return fileFaultText(fault);
    }
}

std::u16string describeWithCause(const Fault& fault)
{
    std::u16string text = describe(fault);
    // Only writeFailed with a known cause gets the platform's cause after a colon; every other
    // fault is worded by describe alone.
    if (fault.kind == FaultKind::writeFailed && fault.code != causeNone) {
        text += u": ";
        text += FileFailure{fault.code, fault.systemError, fault.file}.messageText(messageCapacity);
    }
    return text;
}

std::u16string describe(const Outcome& outcome)
{
    // An outcome without a fault words as an empty text.
    const Fault* fault = outcome.fault();
    return fault ? describe(*fault) : std::u16string();
}

// show() words faults with describe wherever this file is linked in (every
// part of the import refers to it).
[[maybe_unused]] const FaultWording installed = installFaultWording(&describe);

}  // namespace qz
