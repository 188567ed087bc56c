// File system calls on POSIX: open(2), read(2), write(2), fsync(2), close(2),
// rename(2), unlink(2). Exclusive use, as on the device, comes from two locks
// held for as long as the file is open: flock(LOCK_EX | LOCK_NB) and an
// open-file-description record lock over the whole file (a write lock, or a
// read lock for a file opened for reading), so that programs that use either
// kind of lock see ours and we see theirs. A second open of the same file,
// from this process or another, fails as a sharing violation.
#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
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
//   ESPIPE                           9  seek failed (a pipe, a device)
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
    case ESPIPE:
        return causeBadSeek;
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

// Takes both locks for exclusive use; on false, errno says why (EWOULDBLOCK
// when somebody else holds either kind).
bool lockForExclusiveUse(int fd, bool forWriting)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
#ifdef F_OFD_SETLK
    struct flock range {};
    range.l_type = forWriting ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // up to any end of the file
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            errno = EWOULDBLOCK;
        return false;
    }
#else
    (void)forWriting;
#endif
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How often taking a store file is tried again when the file was replaced
// between opening and locking it (by another program that has finished with
// it meanwhile).
constexpr int storeAttempts = 20;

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
        if (!lockForExclusiveUse(fd, access == Access::write)) {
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

    bool seek(Handle handle, std::uint64_t offset, SystemError& error) override
    {
        // A device or a pipe may take lseek without complaint, yet what
        // it gives cannot be read again: only a regular file is positioned.
        struct stat info {};
        if (::fstat(static_cast<int>(handle), &info) != 0) {
            error = systemError(errno);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            error = systemError(ESPIPE);
            return false;
        }
        if (::lseek(static_cast<int>(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool truncate(Handle handle, SystemError& error) override
    {
        const off_t position = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(static_cast<int>(handle), position) != 0) {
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
        bool locked = !lockForExclusiveUse(fd, false) && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    }

    bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                   SystemError& error) override
    {
        held = noHandle;
        target = path;
        std::string host = hostPath(path);
        if (host.empty() || host.back() == '/') {
            error = systemError(EISDIR);
            return false;
        }
        // A symbolic link stays; the file it names is the one replaced.
        struct stat link {};
        if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* resolved = ::realpath(host.c_str(), nullptr);
            if (!resolved) {
                error = systemError(errno == ENOENT ? ELOOP : errno);
                return false;
            }
            host = resolved;
            ::free(resolved);
            target = fromHostBytes(host);
        }
        for (int attempt = 0; attempt < storeAttempts; ++attempt) {
            int fd;
            do {
                fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0 && errno == ENOENT)
                fd = lockFolderOfMissingFile(host, error);
            else if (fd >= 0)
                fd = lockOpenedStore(fd, host, error);
            else
                error = systemError(errno);
            if (fd >= 0) {
                held = fd;
                return true;
            }
            if (fd != retry)
                return false;
        }
        error = systemError(EWOULDBLOCK);
        return false;
    }

    Handle createTemporary(const std::u16string& path, Handle held, SystemError& error) override
    {
        const std::string host = hostPath(path);
        // A leftover is removed, never written: were it a link, whatever it
        // names stays as it is. Nobody else can be using the name meanwhile,
        // as it belongs to the store file that the caller holds.
        if (::unlink(host.c_str()) != 0 && errno != ENOENT) {
            error = systemError(errno);
            return noHandle;
        }
        struct stat store {};
        bool replacing = held != noHandle && ::fstat(static_cast<int>(held), &store) == 0 &&
                         S_ISREG(store.st_mode);
        int fd;
        do {
            fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        replacing ? 0600 : 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = systemError(errno);
            return noHandle;
        }
        bool ready = lockForExclusiveUse(fd, true);
        if (ready && replacing) {
            // The owner first: changing it may clear the set-ID bits. Only a
            // privileged process may give a file away; anybody may keep
            // the group when they belong to it.
            if (::fchown(fd, store.st_uid, store.st_gid) != 0 && errno == EPERM)
                (void)::fchown(fd, static_cast<uid_t>(-1), store.st_gid);
            ready = ::fchmod(fd, store.st_mode & 07777) == 0;
        }
        if (!ready) {
            error = systemError(errno);
            ::unlink(host.c_str());
            closeQuietly(fd);
            return noHandle;
        }
        return fd;
    }

    void beforeReplace(Handle&) override {}

private:
    static constexpr int retry = -2;

    // The store file opened for reading and writing: locked and still the
    // file that the path names, or closed again (retry when the path names
    // another file by now).
    static int lockOpenedStore(int fd, const std::string& host, SystemError& error)
    {
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0) {
            error = systemError(closeQuietly(fd));
            return -1;
        }
        if (!S_ISREG(opened.st_mode)) {
            closeQuietly(fd);
            error = systemError(S_ISDIR(opened.st_mode) ? EISDIR : EACCES);
            return -1;
        }
        if (!lockForExclusiveUse(fd, true)) {
            error = systemError(closeQuietly(fd));
            return -1;
        }
        if (::stat(host.c_str(), &named) != 0 || !sameFile(opened, named)) {
            closeQuietly(fd);
            return retry;
        }
        return fd;
    }

    // No store file yet: its folder is locked instead, so that two first
    // replacements of one file cannot share the temporary file's name.
    static int lockFolderOfMissingFile(const std::string& host, SystemError& error)
    {
        const std::string folder = parentOf(host);
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = systemError(errno == ENOENT ? ENOTDIR : errno);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = systemError(closeQuietly(fd));
            return -1;
        }
        struct stat info {};
        if (::lstat(host.c_str(), &info) == 0) {
            // Made meanwhile: take it instead.
            closeQuietly(fd);
            return retry;
        }
        return fd;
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

std::u16string createFailureText(const FileFailure&)
{
    return {};
}

}  // namespace qz
