// A path in a text too narrow for it: shortened in its middle, never in its
// file name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qz::ui {

// The ellipsis that stands for what was left out.
inline constexpr char16_t ellipsis = u'\u2026';

// `path` with `removed` characters of its folder part (everything before its
// last "\" or "/") left out of the middle and "…" in their place; the rest
// of the folder part is kept half before and half after the ellipsis, the
// file name whole. A character outside the Basic Multilingual Plane (a
// surrogate pair) is kept or left out whole. `removed` 0, or a path without
// folders, gives the path itself; from the folder part's length on, "…" and
// the file name.
//   shortenedPath(u"C:\\Users\\Tom\\Favorites.dat", 6) == u"C:\\…Tom\\Favorites.dat"
std::u16string shortenedPath(std::u16string_view path, std::size_t removed);

// `before`, `path` and `after`, the path shortened as little as `fits`
// allows (the least `removed` for which fits(text) is true); when even "…"
// and the file name do not fit, that is given.
std::u16string fitPath(std::u16string_view before, std::u16string_view path,
                       const std::function<bool(std::u16string_view)>& fits,
                       std::u16string_view after = {});

}  // namespace qz::ui
