/*
 * Names a map file after a store file: it looks up the data set whose store path ends in a
 * backslash, the file's title and ".dat", compared with A to Z folded, and returns that set's
 * label. It returns the title itself when none matches or the path lacks ".dat".
 */
#include "convert/MapConvert.h"

#include "convert/DataSet.h"
#include "convert/GpxConvert.h"

namespace qz {

namespace {

char16_t lower(char16_t c)
{
    // Only ASCII capitals fold: 'A' (65) plus 32 gives 'a' (97), and other letters stay as they
    // are.
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Whether `path` ends in `end`, A to Z taken as a to z.
bool endsWith(std::u16string_view path, std::u16string_view end)
{
    if (path.size() < end.size())
        return false;
    std::u16string_view tail = path.substr(path.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (lower(tail[i]) != lower(end[i]))
            return false;
    return true;
}

}  // namespace

std::u16string mapTitle(std::u16string_view storePath)
{
    std::u16string title = fileTitle(storePath);
    for (const DataSetInfo& info : dataSets)
        if (endsWith(info.storePath, u"\\" + title + u".dat") && endsWith(storePath, u".dat"))
            return std::u16string(info.label);
    return title;
}

}  // namespace qz
