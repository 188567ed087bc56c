// TextCase.h on Windows: LCMapStringW in the invariant locale.
#include "platform/TextCase.h"

#include <windows.h>

namespace qz {

std::u16string foldCase(std::u16string_view text)
{
    std::u16string folded(text);
    if (text.empty())
        return folded;
    // Lower-casing keeps the length in code units, so the text is mapped in
    // its own place.
    const int length = static_cast<int>(text.size());
    const int mapped = LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE,
                                    reinterpret_cast<const wchar_t*>(text.data()), length,
                                    reinterpret_cast<wchar_t*>(folded.data()), length);
    if (mapped != length) {
        // Not mapped: at least the ASCII letters.
        folded.assign(text);
        for (char16_t& c : folded)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    return folded;
}

}  // namespace qz
