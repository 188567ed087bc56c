// Reading a text file line by line, in the character set it is written in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Stream.h"

namespace qz {

// The character sets that the import reads.
enum class TextEncoding {
    latin1,        // one byte per character (ISO 8859-1)
    utf8,          // UTF-8 without a byte-order mark
    utf8WithMark,  // UTF-8 after the mark EF BB BF
    utf16le,       // UTF-16, little-endian, after the mark FF FE
    utf16be,       // UTF-16, big-endian, after the mark FE FF
};

// Tells the character set of the text that `bytes` holds, reading from its
// start:
//   - EF BB BF first: utf8WithMark; FF FE first: utf16le; FE FF: utf16be
//     (decided from the first bytes alone);
//   - otherwise utf8 when the whole text is well-formed UTF-8 (no overlong
//     forms, no surrogates, nothing above U+10FFFF, no sequence cut off at
//     the end) and holds at least one byte of 80 or above;
//   - otherwise latin1.
// Reads as far as it needs, the whole text at most: the text must be read
// again from its start for its lines.
TextEncoding detectTextEncoding(BufferedReader& bytes);

// The lines of a text in a known character set. Whatever the set, a carriage
// return is dropped wherever it stands and a line feed ends the line and is
// not part of it, so a line may be empty; a last line without a line feed
// counts when it holds at least one character, and a text without any
// character gives no line.
//   - latin1: every byte becomes the character of the same code.
//   - utf8, utf8WithMark: each character becomes one UTF-16 code unit, or a
//     surrogate pair above U+FFFF. The mark is skipped.
//   - utf16le, utf16be: the mark is skipped, every following pair of bytes is
//     one code unit, taken as it is; a last odd byte is ignored.
// Failures of the file system are raised by the file layer, not caught here.
class ExchangeLineReader {
public:
    enum Result {
        end,      // no line is left
        line,     // the next line is in `text`
        notUtf8,  // the next line holds bytes that are not UTF-8 (only with a
                  // UTF-8 encoding); its bytes up to its line feed are skipped
    };

    // `file` stands at the start of the text (before its mark, if any).
    ExchangeLineReader(BufferedReader& file, TextEncoding encoding)
        : file_(file), encoding_(encoding)
    {
    }

    Result read(std::u16string& text);
    TextEncoding encoding() const { return encoding_; }

private:
    Result readLatin1(std::u16string& text);
    Result readUtf8(std::u16string& text);
    Result readUtf16(std::u16string& text);
    Result skipRestOfLine();
    void skipMark();

    BufferedReader& file_;
    TextEncoding encoding_;
    bool markSkipped_ = false;
};

}  // namespace qz
