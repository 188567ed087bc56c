// Folders on Windows: GetFileAttributesW, CreateDirectoryW,
// GetCurrentDirectoryW, GetFullPathNameW.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/Folder.h"
#include "platform/win32/Win32ErrorCause.h"

namespace qz {

// The separator that pathBelow writes; isSeparator, rootLength and parentFolder also accept '/'
// when they read a path.
const char16_t folderSeparator = u'\\';

namespace {

// The wide() cast treats a char16_t buffer as wchar_t text, which holds only while both types have
// the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

const wchar_t* wide(const std::u16string& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// An empty path fails without a system call; a non-empty one is copied into a string because a
// view need not end in a null character.
DWORD attributesOf(std::u16string_view path)
{
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(wide(std::u16string(path)));
}

// The length of the root of an absolute path: "C:\" (3), "\\server\share\"
// and the like; 0 for a path without one.
std::size_t rootLength(std::u16string_view path)
{
    // A drive letter without a separator, as in "C:dir", has no root here and gives 0.
    if (path.size() >= 3 && path[1] == u':' && isSeparator(path[2]))
        return 3;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // \\server\share\ or \\?\C:\: up to the separator after the second name.
        std::size_t names = 0;
        for (std::size_t i = 2; i < path.size(); ++i)
            if (isSeparator(path[i]) && ++names == 2)
                return i + 1;
        // Without a second separator, as in "\\server", the whole path counts as the root.
        return path.size();
    }
    return 0;
}

}  // namespace

// Any failure to get attributes, such as a missing path or denied access, counts as not a folder.
bool isFolder(std::u16string_view path)
{
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isPlainFile(std::u16string_view path)
{
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isRegularFile(std::u16string_view path)
{
    // Pipes and devices have names of their own (\\.\...), which carry no
    // file attributes.
    return isPlainFile(path);
}

bool makeFolders(std::u16string_view path, SystemError& error)
{
    const std::u16string target = absolutePath(path);
    if (target.empty() || isFolder(target))
        return true;
    const std::u16string parent = parentFolder(target);
    // The parent of a root is the root itself, which ends the recursion there.
    if (parent != target && !makeFolders(parent, error))
        return false;
    if (::CreateDirectoryW(wide(target), nullptr))
        return true;
    auto code = static_cast<std::int32_t>(::GetLastError());
    // The folder may have appeared since the isFolder check. The same code also comes back when a
    // plain file holds the name, so only an actual folder counts as success.
    if (code == ERROR_ALREADY_EXISTS && isFolder(target))
        return true;
    error = {code, win32::causeForWindowsError(code)};
    return false;
}

std::u16string currentFolder()
{
    // With no buffer, the call gives the length needed including the terminating null.
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return {};
    std::u16string buffer(size, u'\0');
    DWORD length = ::GetCurrentDirectoryW(size, reinterpret_cast<wchar_t*>(buffer.data()));
    // A length not below the buffer size means the folder changed between the two calls and needs
    // more room; that case gives an empty string.
    if (length == 0 || length >= size)
        return {};
    buffer.resize(length);
    return buffer;
}

std::u16string absolutePath(std::u16string_view path)
{
    std::u16string given = path.empty() ? std::u16string(u".") : std::u16string(path);
    DWORD size = ::GetFullPathNameW(wide(given), 0, nullptr, nullptr);
    if (size == 0)
        return given;
    std::u16string full(size, u'\0');
    DWORD length =
        ::GetFullPathNameW(wide(given), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (length == 0 || length >= size)
        return given;
    full.resize(length);
    const std::size_t root = rootLength(full);
    // Trailing separators go, but the root keeps its own: "C:\dir\" becomes "C:\dir", while "C:\"
    // stays as it is.
    while (full.size() > root && full.size() > 1 && isSeparator(full.back()))
        full.pop_back();
    return full;
}

std::u16string parentFolder(std::u16string_view path)
{
    const std::size_t root = rootLength(path);
    // A root or anything shorter is its own parent.
    if (path.size() <= root)
        return std::u16string(path);
    auto separator = path.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos)
        return std::u16string(path);
    // "C:\dir" has its last separator at 2, inside the 3-unit root, so its parent is "C:\".
    if (separator < root)
        return std::u16string(path.substr(0, root));
    return std::u16string(path.substr(0, separator));
}

std::u16string pathBelow(std::u16string_view folder, std::u16string_view relative)
{
    std::u16string path(folder);
    // This leaves exactly one backslash between the two parts; an empty folder gives "\" followed
    // by the relative path.
    while (!path.empty() && isSeparator(path.back()))
        path.pop_back();
    path += u'\\';
    path += relative;
    return path;
}

std::u16string displayPath(std::u16string_view path)
{
    return std::u16string(path);
}

}  // namespace qz
