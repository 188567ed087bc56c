// TextCase.h on POSIX: towlower_l in the C library's C.UTF-8 locale, built
// into the C library (glibc 2.35 and later), so that no locale need be
// installed and the user's locale plays no part.
#include "platform/TextCase.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "platform/Text.h"

namespace qz {

namespace {

locale_t unicodeLocale()
{
    // Made once and kept for the life of the program.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t lowered(char32_t c, locale_t locale)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    if (locale == static_cast<locale_t>(0))
        return c;  // without the locale only ASCII is folded
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

std::u16string foldCase(std::u16string_view text)
{
    const locale_t locale = unicodeLocale();
    std::u16string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            folded += static_cast<char16_t>(c);  // unpaired: as it is
            continue;
        }
        appendUtf16(folded, lowered(c, locale));
    }
    return folded;
}

}  // namespace qz
