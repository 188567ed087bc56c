// Folders on POSIX: stat(2), mkdir(2), getcwd(3), $HOME. Paths are turned
// into host bytes as File turns them (toHostBytes), so names that are not
// UTF-8 survive.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Folder.h"
#include "platform/Text.h"
#include "platform/posix/PosixFileSystem.h"

namespace qz {

// The functions below write u'/' directly rather than using this constant.
const char16_t folderSeparator = u'/';

namespace {

// Gives false for an empty path without calling stat. stat(2) follows symbolic links, so a link to
// a folder counts as a folder in the tests below.
bool statOf(std::u16string_view path, struct stat& info)
{
    return !path.empty() && ::stat(toHostBytes(path).c_str(), &info) == 0;
}

// Removes doubled separators and those at the end (not the root's).
std::u16string tidy(std::u16string_view path)
{
    std::u16string out;
    out.reserve(path.size());
    // Each '/' after a kept '/' is dropped, and the loop below trims the end: "a//b/" becomes
    // "a/b", while "//" stays "/".
    for (char16_t c : path) {
        if (c == u'/' && !out.empty() && out.back() == u'/')
            continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == u'/')
        out.pop_back();
    return out;
}

}  // namespace

bool isFolder(std::u16string_view path)
{
    struct stat info {};
    return statOf(path, info) && S_ISDIR(info.st_mode);
}

// True for anything that exists and is not a folder, including devices, pipes and sockets;
// isRegularFile takes regular files only.
bool isPlainFile(std::u16string_view path)
{
    struct stat info {};
    return statOf(path, info) && !S_ISDIR(info.st_mode);
}

bool isRegularFile(std::u16string_view path)
{
    struct stat info {};
    return statOf(path, info) && S_ISREG(info.st_mode);
}

// Parents are made first, by recursion that stops at an existing folder or where parentFolder
// returns the path itself. With only "a" present, "a/b/c" makes "a/b" and then "a/b/c". An empty
// path counts as done.
bool makeFolders(std::u16string_view path, SystemError& error)
{
    const std::u16string target = tidy(path);
    if (target.empty() || isFolder(target))
        return true;
    const std::u16string parent = parentFolder(target);
    if (parent != target && !makeFolders(parent, error))
        return false;
    // EEXIST counts as success only if a folder now stands there, as when another process made it
    // in between. The umask reduces the 0777 mode.
    if (::mkdir(toHostBytes(target).c_str(), 0777) == 0 || (errno == EEXIST && isFolder(target)))
        return true;
    error = {errno, posix::causeForErrno(errno)};
    return false;
}

std::u16string currentFolder()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return fromHostBytes(buffer.c_str());
        // Only ERANGE, a buffer too small, leads to a retry with double the size.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string absolutePath(std::u16string_view path)
{
    std::u16string full;
    if (path.empty() || path.front() != u'/') {
        full = currentFolder();
        full += u'/';
    }
    full += path;
    // "." and ".." go by the names, as the shell's own "cd" takes them.
    std::vector<std::u16string_view> names;
    std::u16string_view rest(full);
    while (!rest.empty()) {
        auto slash = rest.find(u'/');
        std::u16string_view name = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (name.empty() || name == u".")
            continue;
        if (name == u"..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    std::u16string absolute;
    for (std::u16string_view name : names) {
        absolute += u'/';
        absolute += name;
    }
    return absolute.empty() ? std::u16string(u"/") : absolute;
}

std::u16string parentFolder(std::u16string_view path)
{
    // A path with no slash gives itself, which ends makeFolders' recursion. "/x" gives "/", and
    // "a/b" gives "a".
    auto slash = path.find_last_of(u'/');
    if (slash == std::u16string_view::npos)
        return std::u16string(path);
    if (slash == 0)
        return u"/";
    return std::u16string(path.substr(0, slash));
}

std::u16string pathBelow(std::u16string_view folder, std::u16string_view relative)
{
    std::u16string path(folder);
    while (!path.empty() && path.back() == u'/')
        path.pop_back();
    path += u'/';
    // "/data/" and "sub\f.txt" give "/data/sub/f.txt".
    for (char16_t c : relative)
        path += c == u'\\' ? u'/' : c;
    return path;
}

std::u16string displayPath(std::u16string_view path)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return std::u16string(path);
    std::u16string homeFolder = tidy(fromHostBytes(home));
    // A HOME that tidies to "/" or to nothing is never replaced. With HOME "/home/anna/",
    // "/home/anna/docs" shows as "~/docs".
    if (homeFolder.size() <= 1 || path.substr(0, homeFolder.size()) != homeFolder)
        return std::u16string(path);
    std::u16string_view rest = path.substr(homeFolder.size());
    if (!rest.empty() && rest.front() != u'/')
        return std::u16string(path);  // "/home/anna2" is not inside "/home/anna"
    std::u16string shown(u"~");
    shown += rest;
    return shown;
}

}  // namespace qz
