// File system calls on POSIX: open(2), read(2), write(2), fsync(2), close(2),
// rename(2), unlink(2). Exclusive use, as on the device, comes from two locks
// held for as long as the file is open: flock(LOCK_EX | LOCK_NB) and an
// open-file-description record lock over the whole file (a write lock, or a
// read lock for a file opened for reading), so that programs that use either
// kind of lock see ours and we see theirs. A second open of the same file,
// from this process or another, fails as a sharing violation.
#include "platform/posix/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <time.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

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

// The record lock over the whole file, for an open file description (a
// write lock, or a read lock for reading); on false, errno says why
// (EWOULDBLOCK when somebody else holds a lock in the way).
bool lockRange(int fd, bool forWriting)
{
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
    (void)fd;
    (void)forWriting;
#endif
    return true;
}

// Takes both locks for exclusive use; on false, errno says why (EWOULDBLOCK
// when somebody else holds either kind).
bool lockForExclusiveUse(int fd, bool forWriting)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && lockRange(fd, forWriting);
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

    Handle openOrCreate(const std::u16string& path, bool& created, SystemError& error) override
    {
        // Opened as it is when it is there, else made new: a file that
        // somebody else makes meanwhile is opened as it is, never taken for
        // one of ours.
        const std::string host = hostPath(path);
        int fd;
        for (;;) {
            created = false;
            fd = ::open(host.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                created = true;
                fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
                if (fd < 0 && errno == EEXIST)
                    continue;
            }
            if (fd >= 0 || errno != EINTR)
                break;
        }
        if (fd < 0) {
            int code = errno;
            created = false;
            error = systemError(code);
            if (code == ENOENT && !isFolder(parentOf(host)))
                error.cause = causeBadPath;
            return noHandle;
        }
        if (!lockForExclusiveUse(fd, true)) {
            error = systemError(closeQuietly(fd));
            if (created)
                ::unlink(host.c_str());
            created = false;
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

    void startWriteback(Handle handle) override
    {
#if defined(__linux__)
        ::sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
        (void)handle;
#endif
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

    bool stampOf(Handle handle, FileStamp& stamp, SystemError& error) override
    {
        struct stat info {};
        if (::fstat(static_cast<int>(handle), &info) != 0) {
            error = systemError(errno);
            return false;
        }
        stamp.size = static_cast<std::uint64_t>(info.st_size);
        stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                         info.st_mtim.tv_nsec;
        stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                        info.st_ctim.tv_nsec;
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

    // The steps of replacing a store file, each system call made through
    // current() (see FileSystem.h).
    bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                   SystemError& error) override
    {
        FileSystem& calls = FileSystem::current();
        held = noHandle;
        target = path;
        const std::string host = hostPath(path);
        if (host.empty() || host.back() == '/') {
            error = systemError(EISDIR);
            return false;
        }
        // A symbolic link stays; the file it names is the one replaced.
        FileInfo link;
        SystemError ignored;
        if (calls.describePath(path, false, link, ignored) && link.kind == FileInfo::Kind::link) {
            if (!calls.resolveLinks(path, target, error)) {
                if (error.code == ENOENT)
                    error = systemError(ELOOP);
                return false;
            }
        }
        for (int attempt = 0; attempt < storeAttempts; ++attempt) {
            Handle fd = calls.openForUpdate(target, error);
            if (fd == noHandle && error.code == ENOENT) {
                // No store file yet: nothing to hold. Every run writes a
                // temporary file of its own, so runs that make new store
                // files in one folder neither wait for nor refuse each other.
                error = {};
                return true;
            }
            if (fd != noHandle)
                fd = lockOpenedStore(calls, fd, target, error);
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

    Handle createTemporary(const std::u16string& prefix, Handle held, std::u16string& made,
                           SystemError& error) override
    {
        FileSystem& calls = FileSystem::current();
        removeLeftovers(calls, prefix);
        FileInfo store;
        SystemError ignored;
        bool replacing = held != noHandle && calls.describeOpen(held, store, ignored) &&
                         store.kind == FileInfo::Kind::file;
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            made = temporaryName(prefix, uniqueNumber());
            Handle fd = calls.createNew(made, replacing ? 0600 : 0666, error);
            if (fd == noHandle) {
                if (error.code == EEXIST)
                    continue;  // the name is taken: another one
                return noHandle;
            }
            // Whatever fails from here on, the new file goes again.
            OpenedFile created(calls, fd, &made);
            if (!calls.lockWhole(fd, error) || !calls.lockBytes(fd, true, error)) {
                if (error.code != EWOULDBLOCK)
                    return noHandle;
                // Another run took it for a leftover in the moment between
                // its making and its locks, and removes it: another name.
                created.keepName();
                continue;
            }
            // Still the file of that name: the same moment, the other run
            // quicker.
            FileInfo mine, named;
            if (!calls.describeOpen(fd, mine, error))
                return noHandle;
            if (!calls.describePath(made, false, named, error) || !mine.sameFileAs(named)) {
                if (error.code != ENOENT && error.code != 0)
                    return noHandle;
                created.keepName();
                continue;
            }
            if (replacing) {
                // The owner first: changing it may clear the set-ID bits. Only a
                // privileged process may give a file away; anybody may keep
                // the group when they belong to it.
                if (!calls.setOwner(fd, store.owner, store.group, ignored) && ignored.code == EPERM)
                    (void)calls.setOwner(fd, keepOwner, store.group, ignored);
                // The ACL sets the group bits from its mask; the permissions
                // after it set them as the old file has them, which is its mask.
                if (!calls.copyAttributes(held, fd, error) ||
                    !calls.setPermissions(fd, store.permissions, error))
                    return noHandle;
            }
            error = {};
            return created.release();
        }
        error = systemError(EEXIST);
        return noHandle;
    }

    void beforeReplace(Handle&) override {}

    bool describeOpen(Handle handle, FileInfo& info, SystemError& error) override
    {
        struct stat data {};
        if (::fstat(static_cast<int>(handle), &data) != 0) {
            error = systemError(errno);
            return false;
        }
        info = infoOf(data);
        return true;
    }

    bool describePath(const std::u16string& path, bool followLink, FileInfo& info,
                      SystemError& error) override
    {
        const std::string host = hostPath(path);
        struct stat data {};
        if ((followLink ? ::stat(host.c_str(), &data) : ::lstat(host.c_str(), &data)) != 0) {
            error = systemError(errno);
            return false;
        }
        info = infoOf(data);
        return true;
    }

    bool resolveLinks(const std::u16string& path, std::u16string& resolved,
                      SystemError& error) override
    {
        char* full = ::realpath(hostPath(path).c_str(), nullptr);
        if (!full) {
            error = systemError(errno);
            return false;
        }
        std::string bytes = full;
        ::free(full);
        resolved = fromHostBytes(bytes);
        return true;
    }

    Handle openForUpdate(const std::u16string& path, SystemError& error) override
    {
        return openRetried(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0, error);
    }

    bool listFolderOf(const std::u16string& path, std::vector<std::u16string>& names,
                      SystemError& error) override
    {
        names.clear();
        DIR* folder = ::opendir(parentOf(hostPath(path)).c_str());
        if (!folder) {
            error = systemError(errno);
            return false;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry)
                break;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(fromHostBytes(name));
        }
        const int code = errno;
        ::closedir(folder);
        if (code != 0) {
            error = systemError(code);
            return false;
        }
        return true;
    }

    Handle createNew(const std::u16string& path, std::uint32_t permissions,
                     SystemError& error) override
    {
        return openRetried(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           static_cast<mode_t>(permissions), error);
    }

    bool lockWhole(Handle handle, SystemError& error) override
    {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) != 0) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool lockBytes(Handle handle, bool forWriting, SystemError& error) override
    {
        if (!lockRange(static_cast<int>(handle), forWriting)) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool setOwner(Handle handle, std::uint32_t owner, std::uint32_t group,
                  SystemError& error) override
    {
        if (::fchown(static_cast<int>(handle), static_cast<uid_t>(owner),
                     static_cast<gid_t>(group)) != 0) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool setPermissions(Handle handle, std::uint32_t permissions, SystemError& error) override
    {
        if (::fchmod(static_cast<int>(handle), static_cast<mode_t>(permissions)) != 0) {
            error = systemError(errno);
            return false;
        }
        return true;
    }

    bool copyAttributes(Handle from, Handle to, SystemError& error) override
    {
        const int source = static_cast<int>(from);
        const int target = static_cast<int>(to);
        std::vector<char> names;
        if (!readAttribute(names, [&](char* buffer, std::size_t size) {
                return ::flistxattr(source, buffer, size);
            })) {
            if (errno == ENOTSUP)
                return true;  // a file system without them
            error = systemError(errno);
            return false;
        }
        std::vector<char> value;
        for (std::size_t at = 0; at < names.size();) {
            const char* name = names.data() + at;
            const std::string_view text(name);
            at += text.size() + 1;
            // The security labels are the system's to give to a new file.
            if (text.starts_with("security."))
                continue;
            if (!readAttribute(value, [&](char* buffer, std::size_t size) {
                    return ::fgetxattr(source, name, buffer, size);
                })) {
                if (errno == ENODATA)
                    continue;  // removed meanwhile
                error = systemError(errno);
                return false;
            }
            if (::fsetxattr(target, name, value.data(), value.size(), 0) != 0 && errno != ENOTSUP) {
                error = systemError(errno);
                return false;
            }
        }
        return true;
    }

    Handle createScratch(std::u16string& folder, SystemError& error) override
    {
        const char* environment = std::getenv("TMPDIR");
        std::string host = environment && *environment ? environment : "/tmp";
        folder = fromHostBytes(host);
        int fd;
        do {
            fd = ::open(host.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return fd;
        // A file system without unnamed files: a named one, removed at once.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = systemError(errno);
            return noHandle;
        }
        std::string pattern = host + "/.qzconv-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            error = systemError(errno);
            return noHandle;
        }
        if (::unlink(pattern.c_str()) != 0) {
            error = systemError(closeQuietly(fd));
            return noHandle;
        }
        return fd;
    }

private:
    static constexpr Handle retry = -2;
    // How many names a temporary file tries before it gives up.
    static constexpr int nameAttempts = 64;

    // A number for a temporary file's name that no other run is likely to
    // pick: the process, the time and a count, mixed.
    static std::uint32_t uniqueNumber()
    {
        static std::uint64_t count = 0;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                          static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++count << 48);
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>(x ^ (x >> 31));
    }

    // Reads what `call` gives (a list or value of extended attributes) into
    // `bytes`, growing it as needed; on false, errno says why.
    template <typename Call>
    static bool readAttribute(std::vector<char>& bytes, Call call)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const ssize_t size = call(nullptr, 0);
            if (size < 0)
                return false;
            bytes.resize(static_cast<std::size_t>(size));
            if (size == 0)
                return true;
            const ssize_t got = call(bytes.data(), bytes.size());
            if (got >= 0) {
                bytes.resize(static_cast<std::size_t>(got));
                return true;
            }
            if (errno != ERANGE)
                return false;  // ERANGE: it grew meanwhile
        }
        errno = ERANGE;
        return false;
    }

    // Removes the temporary files of earlier runs with `prefix` that nobody
    // holds: a run that is still writing one holds its locks. Whatever
    // cannot be looked at or removed stays; the new file has a name of its own.
    static void removeLeftovers(FileSystem& calls, const std::u16string& prefix)
    {
        std::vector<std::u16string> names;
        SystemError ignored;
        if (!calls.listFolderOf(prefix, names, ignored))
            return;
        const std::u16string_view prefixName = lastName(prefix);
        const std::u16string folder(prefix.substr(0, prefix.size() - prefixName.size()));
        for (const std::u16string& name : names) {
            if (isTemporaryName(prefixName, name))
                removeIfUnheld(calls, folder + name);
        }
    }

    static void removeIfUnheld(FileSystem& calls, const std::u16string& path)
    {
        SystemError error;
        Handle fd = calls.openForUpdate(path, error);
        if (fd == noHandle) {
            // Only the name of a link goes: what it names stays as it is.
            if (error.code == ELOOP)
                (void)calls.remove(path, error);
            return;
        }
        OpenedFile opened(calls, fd);
        FileInfo info, named;
        if (!calls.describeOpen(fd, info, error))
            return;
        if (info.kind == FileInfo::Kind::file &&
            (!calls.lockWhole(fd, error) || !calls.lockBytes(fd, true, error)))
            return;  // another run's, being written
        if (calls.describePath(path, false, named, error) && info.sameFileAs(named))
            (void)calls.remove(path, error);
    }

    static FileInfo infoOf(const struct stat& data)
    {
        FileInfo info;
        info.kind = S_ISREG(data.st_mode)   ? FileInfo::Kind::file
                    : S_ISDIR(data.st_mode) ? FileInfo::Kind::folder
                    : S_ISLNK(data.st_mode) ? FileInfo::Kind::link
                                            : FileInfo::Kind::other;
        info.device = static_cast<std::uint64_t>(data.st_dev);
        info.number = static_cast<std::uint64_t>(data.st_ino);
        info.permissions = static_cast<std::uint32_t>(data.st_mode & 07777);
        info.owner = static_cast<std::uint32_t>(data.st_uid);
        info.group = static_cast<std::uint32_t>(data.st_gid);
        return info;
    }

    static Handle openRetried(const std::u16string& path, int flags, mode_t mode,
                              SystemError& error)
    {
        const std::string host = hostPath(path);
        int fd;
        do {
            fd = ::open(host.c_str(), flags, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = systemError(errno);
            return noHandle;
        }
        return fd;
    }

    // A handle that a step opened: closed again (and, given a path, the file
    // it made removed) unless the step succeeds and releases it, also when a
    // call on the way throws.
    class OpenedFile {
    public:
        OpenedFile(FileSystem& calls, Handle handle, const std::u16string* made = nullptr)
            : calls_(calls), handle_(handle), made_(made)
        {
        }
        ~OpenedFile()
        {
            if (handle_ == noHandle)
                return;
            SystemError ignored;
            try {
                if (made_)
                    calls_.remove(*made_, ignored);
            } catch (...) {
            }
            try {
                calls_.close(handle_, ignored);
            } catch (...) {
            }
        }
        OpenedFile(const OpenedFile&) = delete;
        OpenedFile& operator=(const OpenedFile&) = delete;
        Handle release() { return std::exchange(handle_, noHandle); }
        // Closes without removing: the name is not ours any more.
        void keepName() { made_ = nullptr; }

    private:
        FileSystem& calls_;
        Handle handle_;
        const std::u16string* made_;
    };

    // The store file opened for reading and writing: locked and still the
    // file that the path names, or closed again (retry when the path names
    // another file by now).
    static Handle lockOpenedStore(FileSystem& calls, Handle fd, const std::u16string& path,
                                  SystemError& error)
    {
        OpenedFile opened(calls, fd);
        FileInfo info, named;
        if (!calls.describeOpen(fd, info, error))
            return noHandle;
        if (info.kind != FileInfo::Kind::file) {
            error = systemError(info.kind == FileInfo::Kind::folder ? EISDIR : EACCES);
            return noHandle;
        }
        if (!calls.lockWhole(fd, error) || !calls.lockBytes(fd, true, error))
            return noHandle;
        SystemError ignored;
        if (!calls.describePath(path, true, named, ignored) || !info.sameFileAs(named))
            return retry;
        return opened.release();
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
