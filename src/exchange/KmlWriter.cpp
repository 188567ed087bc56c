// The KML writer: records become Placemarks, tours Folders, as Kml.h lays
// them out. The bytes depend on the records alone, so the same store always
// gives the same file.
#include "exchange/Kml.h"

#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// The text as XML character data in UTF-8: & < > escaped, a carriage return
// as a reference (a parser would make a line feed of it), the characters
// that XML 1.0 does not allow left out.
void appendEscaped(std::string& out, std::u16string_view text)
{
    // Escaping walks the UTF-8 bytes, not characters: every byte of a multi-byte sequence is 0x80
    // or above, so the default branch keeps it. Only single-byte controls other than tab, line
    // feed and carriage return are dropped.
    std::string utf8;
    places::appendText(utf8, text);
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '\t':
        case '\n': out += c; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
}

// U+FFFE and U+FFFF are no XML characters either.
std::u16string xmlCharacters(std::u16string_view text)
{
    std::u16string kept;
    // Other code units pass through, surrogates included. Only the two noncharacters are removed
    // before appendEscaped sees the text.
    for (char16_t c : text)
        if (c != 0xFFFE && c != 0xFFFF)
            kept += c;
    return kept;
}

void appendElement(std::string& out, std::string_view indent, std::string_view name,
                   std::u16string_view text)
{
    out += indent;
    out += '<';
    out += name;
    out += '>';
    // Every element's text goes through xmlCharacters first, so U+FFFE and U+FFFF never reach the
    // UTF-8 conversion.
    appendEscaped(out, xmlCharacters(text));
    out += "</";
    out += name;
    out += ">\n";
}

std::u16string joinedTexts(const DestinationRecordView& record)
{
    // The separator goes in only when both texts are non-empty. For example, "Gate 4" and "Pier"
    // give "Gate 4, Pier", while "" and "Pier" give "Pier".
    std::u16string joined(record.text(Field::text0));
    if (!record.text(Field::text1).empty()) {
        if (!joined.empty())
            joined += u", ";
        joined += record.text(Field::text1);
    }
    return joined;
}

}  // namespace

KmlWriter::KmlWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
                     std::u16string_view documentName)
    : out_(out), tourBook_(tourBook), order_(order), documentName_(documentName)
{
}

void KmlWriter::write(const std::string& text)
{
    out_.write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void KmlWriter::start()
{
    // start() is called by put() or finish() when it hasn't run yet, so a store with no records
    // still gives a whole document with its Document name.
    started_ = true;
    text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"";
    text_ += kml::ogcNamespace;
    text_ += "\">\n  <Document>\n";
    appendElement(text_, "    ", "name", documentName_);
    write(text_);
}

Outcome KmlWriter::put(const DestinationRecordView& record)
{
    if (!started_)
        start();
    // text_ is reused for every record, keeping its capacity. Each call builds one record's bytes
    // and hands them to out_ in a single write.
    text_.clear();
    // In a tour book, a tour header closes the open Folder, if any, and opens the next one. Later
    // Placemarks nest in it until the next header or finish(). Without tourBook_, a header is
    // written as an ordinary Placemark.
    if (tourBook_ && record.isTourHeader()) {
        if (inFolder_)
            text_ += "    </Folder>\n";
        inFolder_ = true;
        text_ += "    <Folder>\n";
        appendElement(text_, "      ", "name", record.text(Field::name));
        text_ += "      <ExtendedData><Data name=\"stops\"><value>";
        // A negative stop count is written as 0.
        text_ += std::to_string(record.stopCount < 0 ? 0 : record.stopCount);
        text_ += "</value></Data></ExtendedData>\n";
        write(text_);
        return {};
    }
    // Inside a Folder everything sits two spaces deeper: the Placemark at six, its children at
    // eight; otherwise at four and six.
    std::string_view indent = inFolder_ ? "        " : "      ";
    std::string_view outer = inFolder_ ? "      " : "    ";
    text_ += outer;
    text_ += "<Placemark>\n";
    appendElement(text_, indent, "name", record.text(Field::name));
    if (std::u16string address = places::joinedAddress(record); !address.empty())
        appendElement(text_, indent, "address", address);
    if (std::u16string description = joinedTexts(record); !description.empty())
        appendElement(text_, indent, "description", description);
    // ExtendedData opens only at the first non-empty field, so a record with none gets no empty
    // element.
    bool extended = false;
    for (const places::NamedField& named : places::ownFields) {
        // The name is skipped here because it is already the Placemark's name element.
        if (named.field == Field::name || record.text(named.field).empty())
            continue;
        if (!extended) {
            text_ += indent;
            text_ += "<ExtendedData>\n";
            extended = true;
        }
        text_ += indent;
        text_ += "  <Data name=\"";
        text_ += named.name;
        text_ += "\"><value>";
        appendEscaped(text_, xmlCharacters(record.text(named.field)));
        text_ += "</value></Data>\n";
    }
    if (extended) {
        text_ += indent;
        text_ += "</ExtendedData>\n";
    }
    // KML coordinates are longitude first, then latitude. latLon uses order_ to tell which stored
    // coordinate is which.
    places::LatLon place = places::latLon(record, order_);
    text_ += indent;
    text_ += "<Point><coordinates>";
    text_ += gpx::formatDegrees(place.longitude);
    text_ += ',';
    text_ += gpx::formatDegrees(place.latitude);
    text_ += "</coordinates></Point>\n";
    text_ += outer;
    text_ += "</Placemark>\n";
    write(text_);
    return {};
}

Outcome KmlWriter::finish()
{
    if (!started_)
        start();
    text_.clear();
    // The Folder opened by the last tour header is closed before the Document.
    if (inFolder_)
        text_ += "    </Folder>\n";
    text_ += "  </Document>\n</kml>\n";
    write(text_);
    out_.flush();
    return {};
}

}  // namespace qz
