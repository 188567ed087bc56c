/*
 * Lower-cases the ASCII capitals of the executable title and compares the result with one fixed
 * name.
 */
#include "app/Relaunch.h"

#include <string>

namespace qz {

bool shouldRelaunch(std::u16string_view executableTitle)
{
    std::u16string title(executableTitle);
    for (char16_t& c : title)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return title == u"rudezezoda";
}

}  // namespace qz
