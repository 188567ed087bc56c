#include "platform/Text.h"

#include <charconv>
#include <cstdint>

namespace qz {

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// UTF-16 to UTF-8 with unpaired surrogates handled by `unpaired`.
template <typename Unpaired>
std::string encodeUtf8(std::u16string_view text, Unpaired unpaired)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            unpaired(out, static_cast<char16_t>(c));
            continue;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes`
// (no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t wellFormedLength(std::string_view bytes)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char b = at(0);
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

}  // namespace

std::string toHostBytes(std::u16string_view text)
{
    return encodeUtf8(text, [](std::string& out, char16_t c) {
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
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = wellFormedLength(bytes.substr(i));
        if (length == 0) {
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        auto b = static_cast<unsigned char>(bytes[i]);
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t j = 1; j < length; ++j)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + j]) & 0x3F);
        appendUtf16(out, c);
        i += length;
    }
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
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        std::size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        }
        bool ok = b < 0x80 || extra > 0;
        std::size_t j = 1;
        for (; ok && j <= extra; ++j) {
            if (i + j >= text.size() || (static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        if (!ok) {
            out += u'\uFFFD';
            i += 1;
            continue;
        }
        i += 1 + extra;
        appendUtf16(out, c);
    }
    return out;
}

std::u16string decimal(long long value)
{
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
