// File system calls on POSIX: open(2), read(2), write(2), fsync(2), close(2),
// rename(2), unlink(2). Exclusive use, as on the device, comes from
// flock(LOCK_EX | LOCK_NB) held for as long as the file is open: a second
// open of the same file, from this process or another, fails as a sharing
// violation.
#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileFailure.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace qz::posix {

// errno -> file cause. Every value not listed gives causeGeneric.
//
//   ENOENT                           2  file not found (3 when the folder
//                                       that should hold the file is missing;
//                                       decided in open, which knows the path)
//   ENOTDIR ENAMETOOLONG ELOOP       3  invalid path
//   EMFILE ENFILE                    4  too many open files
//   EACCES EPERM EROFS EISDIR EEXIST 5  access denied (a folder opened as a
//                                       file gives EISDIR)
//   EBADF                            6  invalid handle
//   EIO                              10 hardware error
//   EWOULDBLOCK ETXTBSY              11 sharing violation (the lock refused)
//   ENOSPC EDQUOT EFBIG              13 disk full
int causeForErrno(int error)
{
    switch (error) {
    case 0:
        return causeNone;
    case ENOENT:
        return causeFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return causeBadPath;
    case EMFILE:
    case ENFILE:
        return causeTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return causeAccessDenied;
    case EBADF:
        return causeInvalidFile;
    case EIO:
        return causeHardIO;
    case EWOULDBLOCK:
    case ETXTBSY:
        return causeSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return causeDiskFull;
    default:
        return causeGeneric;
    }
}

std::string hostPath(std::u16string_view path)
{
    std::string bytes = toHostBytes(path);
    if (path.empty() || path.front() != u'\\')
        return bytes;
    std::string mapped;
    mapped.reserve(bytes.size() + 1);
    mapped += '.';
    for (char c : bytes)
        mapped += c == '\\' ? '/' : c;
    return mapped;
}

namespace {

SystemError systemError(int code)
{
    return SystemError{code, causeForErrno(code)};
}

std::string parentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int closeQuietly(int fd)
{
    int saved = errno;
    ::close(fd);
    return saved;
}

// Moves `count` bytes with read(2) or write(2), as many calls as it takes:
// a call that moves fewer bytes is continued, one that moves none (the end
// of the file) ends the transfer early, and interrupted calls are repeated.
template <typename Call, typename Bytes>
bool transfer(Call call, FileSystem::Handle handle, Bytes* bytes, std::uint32_t count,
              std::uint32_t& done, SystemError& error)
{
    done = 0;
    while (done < count) {
        ssize_t n = call(static_cast<int>(handle), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError(errno);
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

class PosixFileSystem final : public FileSystem {
public:
    Handle open(const std::u16string& path, Access access, Creation creation,
                SystemError& error) override
    {
        const std::string host = hostPath(path);
        int flags = O_CLOEXEC | (access == Access::write ? O_WRONLY : O_RDONLY);
        if (creation == Creation::createAlways)
            flags |= O_CREAT;
        int fd;
        do {
            fd = ::open(host.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            int code = errno;
            error = systemError(code);
            if (code == ENOENT && !isFolder(parentOf(host)))
                error.cause = causeBadPath;
            return noHandle;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            closeQuietly(fd);
            error = systemError(EISDIR);
            return noHandle;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = systemError(closeQuietly(fd));
            return noHandle;
        }
        // Only a file that is ours alone may be emptied.
        if (creation == Creation::createAlways && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
            error = systemError(closeQuietly(fd));
            return noHandle;
        }
        return fd;
    }

    bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
              SystemError& error) override
    {
        return transfer(::read, handle, static_cast<char*>(buffer), count, done, error);
    }

    bool write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& done,
               SystemError& error) override
    {
        return transfer(::write, handle, static_cast<const char*>(buffer), count, done, error);
    }

    bool flush(Handle handle, SystemError& error) override
    {
        if (::fsync(static_cast<int>(handle)) != 0) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool close(Handle handle, SystemError& error) override
    {
        if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool replace(const std::u16string& from, const std::u16string& to, SystemError& error) override
    {
        const std::string target = hostPath(to);
        if (::rename(hostPath(from).c_str(), target.c_str()) != 0) {
            error = systemError(errno);
            return false;
        }
        // Make the new directory entry durable as well.
        int folder = ::open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return true;
    }

    bool remove(const std::u16string& path, SystemError& error) override
    {
        if (::unlink(hostPath(path).c_str()) != 0) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool isInUse(const std::u16string& path) override
    {
        int fd = ::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    }
};

}  // namespace
}  // namespace qz::posix

namespace qz {

FileSystem& FileSystem::native()
{
    static posix::PosixFileSystem system;
    return system;
}

}  // namespace qz
