#include "exchange/LineReader.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace qz {

namespace {

// Each byte becomes the character of the same code.
char16_t* widen(std::string_view bytes, char16_t* out)
{
    for (char byte : bytes)
        *out++ = static_cast<unsigned char>(byte);
    return out;
}

// One UTF-8 character at a time, byte by byte, as the well-formed byte
// sequences are defined: the first byte fixes how many bytes follow and the
// range of the second one (which rules out overlong forms, surrogates and
// values above U+10FFFF); every later byte is 80 to BF.
class Utf8Decoder {
public:
    enum Step { character, more, bad };

    // Takes the next byte. `character` leaves the finished character in
    // value(); `bad` means the byte cannot stand here (the decoder is then
    // ready for a new character).
    Step take(unsigned char byte)
    {
        if (pending_ == 0) {
            if (byte < 0x80) {
                value_ = byte;
                return character;
            }
            low_ = 0x80;
            high_ = 0xBF;
            if (byte >= 0xC2 && byte <= 0xDF) {
                pending_ = 1;
                value_ = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                pending_ = 2;
                value_ = byte & 0x0F;
                if (byte == 0xE0)
                    low_ = 0xA0;  // no overlong form
                else if (byte == 0xED)
                    high_ = 0x9F;  // no surrogate
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                pending_ = 3;
                value_ = byte & 0x07;
                if (byte == 0xF0)
                    low_ = 0x90;  // no overlong form
                else if (byte == 0xF4)
                    high_ = 0x8F;  // nothing above U+10FFFF
            } else {
                return bad;
            }
            return more;
        }
        if (byte < low_ || byte > high_) {
            pending_ = 0;
            return bad;
        }
        low_ = 0x80;
        high_ = 0xBF;
        value_ = (value_ << 6) | (byte & 0x3F);
        return --pending_ == 0 ? character : more;
    }

    // True in the middle of a character.
    bool inside() const { return pending_ != 0; }
    char32_t value() const { return value_; }

private:
    int pending_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    char32_t value_ = 0;
};

// The number of bytes at the start of `bytes` below 80.
std::size_t asciiPrefix(std::string_view bytes)
{
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Widens the bytes onto the text without their carriage returns: the runs
// between them are copied whole.
void appendWidened(std::u16string& text, std::string_view bytes)
{
    std::size_t size = text.size();
    text.resize(size + bytes.size());
    char16_t* out = text.data() + size;
    for (std::size_t cr; (cr = bytes.find('\r')) != std::string_view::npos;) {
        out = widen(bytes.substr(0, cr), out);
        bytes.remove_prefix(cr + 1);
    }
    out = widen(bytes, out);
    text.resize(static_cast<std::size_t>(out - text.data()));
}

}  // namespace

TextEncoding detectTextEncoding(BufferedReader& bytes)
{
    unsigned char head[3];
    std::uint32_t count = bytes.read(head, 3);
    if (count == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return TextEncoding::utf8WithMark;
    if (count >= 2 && head[0] == 0xFF && head[1] == 0xFE)
        return TextEncoding::utf16le;
    if (count >= 2 && head[0] == 0xFE && head[1] == 0xFF)
        return TextEncoding::utf16be;

    Utf8Decoder decoder;
    bool wide = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        wide |= head[i] >= 0x80;
        if (decoder.take(head[i]) == Utf8Decoder::bad)
            return TextEncoding::latin1;
    }
    for (std::string_view chunk; !(chunk = bytes.buffered()).empty();) {
        std::size_t i = 0;
        while (i < chunk.size()) {
            if (!decoder.inside()) {
                i += asciiPrefix(chunk.substr(i));
                if (i == chunk.size())
                    break;
            }
            auto byte = static_cast<unsigned char>(chunk[i++]);
            wide |= byte >= 0x80;
            if (decoder.take(byte) == Utf8Decoder::bad)
                return TextEncoding::latin1;
        }
        bytes.consume(static_cast<std::uint32_t>(chunk.size()));
    }
    return wide && !decoder.inside() ? TextEncoding::utf8 : TextEncoding::latin1;
}

void ExchangeLineReader::skipMark()
{
    markSkipped_ = true;
    unsigned char mark[3];
    if (encoding_ == TextEncoding::utf8WithMark)
        file_.read(mark, 3);
    else if (encoding_ == TextEncoding::utf16le || encoding_ == TextEncoding::utf16be)
        file_.read(mark, 2);
}

ExchangeLineReader::Result ExchangeLineReader::read(std::u16string& text)
{
    if (!markSkipped_)
        skipMark();
    switch (encoding_) {
    case TextEncoding::latin1:
        return readLatin1(text);
    case TextEncoding::utf8:
    case TextEncoding::utf8WithMark:
        return readUtf8(text);
    case TextEncoding::utf16le:
    case TextEncoding::utf16be:
        return readUtf16(text);
    }
    return end;
}

ExchangeLineReader::Result ExchangeLineReader::readLatin1(std::u16string& text)
{
    // The bytes of the line, without their carriage returns, are gathered in
    // the line's own storage, two to a character, and widened in place once
    // the line is complete. A long line so never holds its old and its grown
    // storage side by side: its peak memory stays that of the finished line.
    text.clear();
    std::size_t count = 0;  // the bytes gathered
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.empty()) {
            if (count == 0) {
                text.clear();
                return end;
            }
            break;
        }
        std::size_t lineEnd = bytes.find('\n');
        std::string_view piece = bytes.substr(0, lineEnd);

        text.resize((count + piece.size() + 1) / 2);
        char* const gathered = reinterpret_cast<char*>(text.data());
        char* out = gathered + count;
        std::string_view rest = piece;
        for (std::size_t cr; (cr = rest.find('\r')) != std::string_view::npos;) {
            std::memcpy(out, rest.data(), cr);
            out += cr;
            rest.remove_prefix(cr + 1);
        }
        if (!rest.empty())
            std::memcpy(out, rest.data(), rest.size());
        count = static_cast<std::size_t>(out - gathered) + rest.size();

        if (lineEnd != std::string_view::npos) {
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            break;
        }
        file_.consume(static_cast<std::uint32_t>(piece.size()));
    }

    // Each byte becomes the character of the same code; from the last to the
    // first, so that no byte is overwritten before it is read.
    text.resize(count);
    char16_t* const characters = text.data();
    const unsigned char* const gathered = reinterpret_cast<const unsigned char*>(characters);
    for (std::size_t i = count; i-- > 0;)
        characters[i] = gathered[i];
    return line;
}

ExchangeLineReader::Result ExchangeLineReader::readUtf8(std::u16string& text)
{
    text.clear();
    Utf8Decoder decoder;
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.empty()) {
            if (decoder.inside())
                return notUtf8;  // cut off at the end of the text
            return text.empty() ? end : line;
        }
        const std::size_t lineEnd = bytes.find('\n');
        const std::size_t stop = std::min(lineEnd, bytes.size());
        for (std::size_t i = 0; i < stop; ++i) {
            if (!decoder.inside()) {
                // A run of ASCII bytes goes on at once.
                std::size_t run = asciiPrefix(bytes.substr(i, stop - i));
                appendWidened(text, bytes.substr(i, run));
                i += run;
                if (i == stop)
                    break;
            }
            auto byte = static_cast<unsigned char>(bytes[i]);
            switch (decoder.take(byte)) {
            case Utf8Decoder::character:
                if (byte != '\r')
                    appendUtf16(text, decoder.value());
                break;
            case Utf8Decoder::more:
                break;
            case Utf8Decoder::bad:
                file_.consume(static_cast<std::uint32_t>(i));
                return skipRestOfLine();
            }
        }
        if (lineEnd != std::string_view::npos) {
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            return decoder.inside() ? notUtf8 : line;  // a character cut off by the line end
        }
        file_.consume(static_cast<std::uint32_t>(bytes.size()));
    }
}

ExchangeLineReader::Result ExchangeLineReader::skipRestOfLine()
{
    for (std::string_view bytes; !(bytes = file_.buffered()).empty();) {
        std::size_t lineEnd = bytes.find('\n');
        if (lineEnd != std::string_view::npos) {
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            break;
        }
        file_.consume(static_cast<std::uint32_t>(bytes.size()));
    }
    return notUtf8;
}

ExchangeLineReader::Result ExchangeLineReader::readUtf16(std::u16string& text)
{
    text.clear();
    const bool little = encoding_ == TextEncoding::utf16le;
    auto unitOf = [little](unsigned char first, unsigned char second) {
        return static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.size() < 2) {
            // A pair split across two fills of the buffer, or a last odd byte.
            unsigned char pair[2];
            if (file_.read(pair, 2) < 2)
                return text.empty() ? end : line;
            char16_t unit = unitOf(pair[0], pair[1]);
            if (unit == u'\n')
                return line;
            if (unit != u'\r')
                text.push_back(unit);
            continue;
        }
        const std::size_t pairs = bytes.size() / 2;
        for (std::size_t i = 0; i < pairs; ++i) {
            char16_t unit = unitOf(static_cast<unsigned char>(bytes[2 * i]),
                                   static_cast<unsigned char>(bytes[2 * i + 1]));
            if (unit == u'\n') {
                file_.consume(static_cast<std::uint32_t>(2 * i + 2));
                return line;
            }
            if (unit != u'\r')
                text.push_back(unit);
        }
        file_.consume(static_cast<std::uint32_t>(2 * pairs));
    }
}

}  // namespace qz
