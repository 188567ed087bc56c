/*
 * Converts between the program's UTF-16 text and UTF-8 or host bytes, formats integers and escapes
 * control characters for display. encodeUtf8 is the shared UTF-16 to UTF-8 loop: toHostBytes and
 * toUtf8 differ only in the callback that writes an unpaired surrogate.
 */
#include "platform/Text.h"

#include <charconv>
#include <cstdint>

namespace qz {

namespace {

// UTF-16 to UTF-8 with unpaired surrogates handled by `unpaired`.
template <typename Unpaired>
std::string encodeUtf8(std::u16string_view text, Unpaired unpaired)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one makes one code point, and the extra ++i skips the
        // low half.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            c = fromSurrogates(text[i], text[i + 1]);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            unpaired(out, static_cast<char16_t>(c));
            continue;
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string toHostBytes(std::u16string_view text)
{
    return encodeUtf8(text, [](std::string& out, char16_t c) {
        // Undoes fromHostBytes: U+DCE9 becomes the single byte 0xE9 again, not a three-byte UTF-8
        // form.
        if (c >= 0xDC80 && c <= 0xDCFF)
            out += static_cast<char>(c - 0xDC00);
        else
            appendUtf8(out, 0xFFFD);
    });
}

std::u16string fromHostBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    decodeUtf8(
        bytes, [&](char32_t c) { appendUtf16(out, c); },
        [&](unsigned char byte) { out += static_cast<char16_t>(0xDC00 + byte); });
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    return encodeUtf8(text, [](std::string& out, char16_t) { appendUtf8(out, 0xFFFD); });
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    appendFromUtf8(out, text);
    return out;
}

std::u16string decimal(long long value)
{
    // The longest long long, -9223372036854775808, is 20 characters, so to_chars always fits here.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::u16string(buffer, result.ptr);
}

void escapeControls(std::u16string& out, std::u16string_view text, bool quoted)
{
    constexpr char16_t hex[] = u"0123456789ABCDEF";
    out.reserve(out.size() + text.size());
    for (char16_t c : text) {
        // U+DC80 to U+DCFF stand for the bytes 80 to FF of a name.
        const char16_t code = c >= 0xDC80 && c <= 0xDCFF ? static_cast<char16_t>(c - 0xDC00) : c;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            out += u"\\x";
            out += hex[code >> 4];
            out += hex[code & 0xF];
        } else {
            if (quoted && (c == u'\\' || c == u'"'))
                out += u'\\';
            out += c;
        }
    }
}

}  // namespace qz
