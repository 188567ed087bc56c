// The POSIX file backend's two tables, open to tests.
#pragma once

#include <string>
#include <string_view>

namespace qz::posix {

// The file cause of an errno value (see the table in PosixFileSystem.cpp).
int causeForErrno(int error);

// The host path for a program path. A device path (one that begins with a
// backslash) is placed below the current directory, which stands for the
// device's root, with backslashes as separators:
//   \sdmmc disk\AddressBook.csv  ->  ./sdmmc disk/AddressBook.csv
// Any other path is a host path and is used as it stands. Either way the
// bytes are those of toHostBytes (platform/Text.h), so a name that is not
// UTF-8 comes back as the bytes it was read from.
std::string hostPath(std::u16string_view path);

}  // namespace qz::posix
