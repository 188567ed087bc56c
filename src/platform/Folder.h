// Folders of the host: what the desktop dialog needs to find, show and make
// the folder it works in. Paths here are host paths (not device paths):
// absolute or relative to the current folder, with the host's separators.
#pragma once

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace qz {

// The host's folder separator: '/' on POSIX, '\' on Windows.
extern const char16_t folderSeparator;

// True when `path` names an existing folder (following links).
bool isFolder(std::u16string_view path);
// True when `path` names an existing file that is not a folder.
bool isPlainFile(std::u16string_view path);
// True when `path` names a file whose bytes stay to be read again: not a
// folder, a pipe or a device.
bool isRegularFile(std::u16string_view path);

// Makes the folder `path` and every missing folder above it. True when it
// exists afterwards; otherwise `error` says why the first missing one could
// not be made.
bool makeFolders(std::u16string_view path, SystemError& error);

// The current folder, absolute; empty when the system does not tell it.
std::u16string currentFolder();

// `path` made absolute against the current folder, with separators doubled
// or at its end removed (a root keeps its one separator). On Windows a
// relative path or one rooted on the current drive is completed as the
// system does it.
std::u16string absolutePath(std::u16string_view path);

// The folder that holds `path` (absolute): everything before its last
// separator; a root gives itself.
std::u16string parentFolder(std::u16string_view path);

// The path of `relative` below `folder`: `relative` is written as the device
// writes its paths (backslashes between the names, without a leading one)
// and comes out with the host's separators.
std::u16string pathBelow(std::u16string_view folder, std::u16string_view relative);

// `path` as people read it: on POSIX a path inside the home folder begins
// with "~" ("~/navi/AddressBook.csv"); on Windows the path as it stands.
std::u16string displayPath(std::u16string_view path);

}  // namespace qz
