/*
 * Shortens the folder part of a path, keeping the file name and any surrogate pair whole. Then it
 * searches for the least shortening that passes the caller's fit test.
 */
#include "ui/PathText.h"

namespace qz::ui {

namespace {

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::u16string shortenedPath(std::u16string_view path, std::size_t removed)
{
    if (removed == 0)
        return std::u16string(path);
    const std::size_t separator = path.find_last_of(u"\\/");
    const std::size_t folderLength = separator == std::u16string_view::npos ? 0 : separator;
    // The name starts at the last separator and keeps it. In the header's example the folder part
    // is C:\Users\Tom (length 12) and the name is \Favorites.dat.
    const std::u16string_view name = path.substr(folderLength);
    // A separator at the very start also gives a folder length of 0, so such a path stays whole.
    if (folderLength == 0)
        return std::u16string(path);
    if (removed >= folderLength)
        return ellipsis + std::u16string(name);
    const std::size_t kept = folderLength - removed;
    std::size_t head = (kept + 1) / 2;
    std::size_t tail = folderLength - (kept - head);
    // A surrogate pair is not split: its low half goes or stays with its high half.
    if (head > 0 && isLowSurrogate(path[head]))
        --head;
    if (tail < folderLength && isLowSurrogate(path[tail]))
        ++tail;
    std::u16string text(path.substr(0, head));
    text += ellipsis;
    text += path.substr(tail, folderLength - tail);
    text += name;
    return text;
}

std::u16string fitPath(std::u16string_view before, std::u16string_view path,
                       const std::function<bool(std::u16string_view)>& fits,
                       std::u16string_view after)
{
    auto text = [&](std::size_t removed) {
        std::u16string whole(before);
        whole += shortenedPath(path, removed);
        whole += after;
        return whole;
    };
    std::u16string whole = text(0);
    if (fits(whole))
        return whole;
    // The fewest characters left out for which it fits: more left out never
    // makes the text longer.
    const std::size_t separator = path.find_last_of(u"\\/");
    // Binary search on `removed` from 1 up to the separator's index. If no value fits, it ends at
    // that index, which gives the ellipsis and the file name.
    std::size_t low = 1;
    // Without a separator, or with one at index 0, high is 1, and text(1) is the unshortened path.
    std::size_t high = separator == std::u16string_view::npos ? 1 : separator;
    if (high < low)
        high = low;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(text(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return text(low);
}

}  // namespace qz::ui
