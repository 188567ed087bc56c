// The operating system's side of File: one interface, implemented once per
// platform (posix/, win32/). Tests may install a replacement that wraps the
// native one, for instance to inject faults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// What a failed system call reported: the platform's error code (errno or
// GetLastError) and the file cause that it maps to. A code of 0 means the
// call reported no error.
struct SystemError {
    std::int32_t code = 0;
    int cause = 0;
};

// What the system tells about a file: its kind, which file it is (device and
// number) and, where the system has them, its permissions and owner.
struct FileInfo {
    enum class Kind { file, folder, link, other };
    Kind kind = Kind::other;
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;

    bool sameFileAs(const FileInfo& other) const
    {
        return device == other.device && number == other.number;
    }
};

// What tells whether an open file was changed: its size, and the times of
// its last change of content and (where the system keeps it) of anything
// about it, in the system's own units.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileStamp&) const = default;
};

class FileSystem {
public:
    using Handle = std::intptr_t;
    static constexpr Handle noHandle = -1;

    enum class Access { read, write };
    enum class Creation { openExisting, createAlways };

    virtual ~FileSystem() = default;

    // Opens for exclusive use. Gives noHandle and fills `error` on failure.
    virtual Handle open(const std::u16string& path, Access access, Creation creation,
                        SystemError& error) = 0;
    // Opens the file at `path` for reading and writing, for exclusive use,
    // creating it when it is missing and never cutting it off; `created`
    // tells whether this call made it. Gives noHandle and fills `error` on
    // failure.
    virtual Handle openOrCreate(const std::u16string& path, bool& created, SystemError& error)
    {
        return native().openOrCreate(path, created, error);
    }
    // Each gives false and fills `error` on failure. `done` is the number of
    // bytes transferred (reads may deliver fewer at the end of the file).
    virtual bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
                      SystemError& error) = 0;
    virtual bool write(Handle handle, const void* buffer, std::uint32_t count,
                       std::uint32_t& done, SystemError& error) = 0;
    virtual bool flush(Handle handle, SystemError& error) = 0;
    // Asks the system to start writing what the file holds to the disk now,
    // without waiting for it, so that a flush() later has less to wait for.
    // Only a hint: where there is no such call, or it fails, nothing happens
    // (a failure to write shows at the flush).
    virtual void startWriteback(Handle handle) { native().startWriteback(handle); }
    virtual bool close(Handle handle, SystemError& error) = 0;
    // Moves the position of an open file to `offset` bytes from its start.
    // Only a file on a disk can be positioned: on a pipe, a terminal or any
    // other device it fails with the cause causeBadSeek.
    virtual bool seek(Handle handle, std::uint64_t offset, SystemError& error)
    {
        return native().seek(handle, offset, error);
    }
    // The stamp of an open file (see FileStamp).
    virtual bool stampOf(Handle handle, FileStamp& stamp, SystemError& error)
    {
        return native().stampOf(handle, stamp, error);
    }
    // Cuts a file open for writing off at its current position.
    virtual bool truncate(Handle handle, SystemError& error)
    {
        return native().truncate(handle, error);
    }

    // Replaces `to` by `from` in one step and makes the change durable.
    virtual bool replace(const std::u16string& from, const std::u16string& to,
                         SystemError& error) = 0;
    virtual bool remove(const std::u16string& path, SystemError& error) = 0;

    // The first step of replacing a store file: takes the store file at
    // `path` for exclusive use, for reading and writing, so that a store file
    // that is in use or that the user may not write is refused. `held` gets
    // what has to be kept until the new file is in place (the store file's
    // handle, or, where there is no store file yet, whatever keeps a second
    // replacement of the same file out; noHandle when nothing is needed) and
    // is given back with close(). `target` gets the file to be replaced: the
    // path itself, or the file that it names when it is a symbolic link.
    // Gives false and fills `error` when the file may not be replaced: a
    // folder, a file in use, no write permission. Where it takes several
    // system calls, they are the single calls below.
    virtual bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                           SystemError& error)
    {
        return native().lockStore(path, target, held, error);
    }
    // The second step: creates the new file for writing, new and for
    // exclusive use, never through a file or link already there, with a name
    // of its own: `prefix`, a dot, eight hex digits and ".tmp" (see
    // temporaryName), another name tried when one is taken. `made` gets its
    // path. First the leftovers of earlier runs with that prefix (see
    // isTemporaryName) are removed, each only when nobody holds it (its
    // locks can be taken): a file that another run is writing stays. A
    // leftover that cannot be removed is left. The new file takes the
    // permissions, the extended attributes (POSIX ACLs among them) and,
    // where allowed, the owner of the store file that `held` holds (on
    // Windows: its hidden and system attributes).
    virtual Handle createTemporary(const std::u16string& prefix, Handle held, std::u16string& made,
                                   SystemError& error)
    {
        return native().createTemporary(prefix, held, made, error);
    }
    // Called just before replace() with what lockStore gave. Where a file
    // cannot be replaced while it is open, not even by its holder (Windows),
    // the store file is let go here (and `held` becomes noHandle); elsewhere
    // it stays held through the replacement.
    virtual void beforeReplace(Handle& held) { native().beforeReplace(held); }

    // The single system calls that the steps above are made of where the
    // system needs several (POSIX). A backend makes each through current(),
    // so that a test's file system sees every one and can fail it alone.
    // Each gives false (or noHandle) and fills `error` on failure; a system
    // that composes its steps otherwise does not offer them.
    //
    // What is known of an open file, or of the file at `path` (a symbolic
    // link itself unless `followLink`).
    virtual bool describeOpen(Handle handle, FileInfo& info, SystemError& error)
    {
        return native().describeOpen(handle, info, error);
    }
    virtual bool describePath(const std::u16string& path, bool followLink, FileInfo& info,
                              SystemError& error)
    {
        return native().describePath(path, followLink, info, error);
    }
    // The full path of the file that `path` names, every link followed.
    virtual bool resolveLinks(const std::u16string& path, std::u16string& resolved,
                              SystemError& error)
    {
        return native().resolveLinks(path, resolved, error);
    }
    // Opens an existing file for reading and writing, itself and never
    // through a link, without waiting for a device.
    virtual Handle openForUpdate(const std::u16string& path, SystemError& error)
    {
        return native().openForUpdate(path, error);
    }
    // The names of the files in the folder that holds `path` (no folder
    // part; "." and ".." left out).
    virtual bool listFolderOf(const std::u16string& path, std::vector<std::u16string>& names,
                              SystemError& error)
    {
        return native().listFolderOf(path, names, error);
    }
    // Creates a new file for reading and writing with `permissions`; fails
    // when anything of that name (a link too) is there.
    virtual Handle createNew(const std::u16string& path, std::uint32_t permissions,
                             SystemError& error)
    {
        return native().createNew(path, permissions, error);
    }
    // The two locks of exclusive use: one on the whole file, and one over
    // all of its bytes (for writing or for reading). Either fails with a
    // sharing violation when somebody else holds that kind of lock.
    virtual bool lockWhole(Handle handle, SystemError& error)
    {
        return native().lockWhole(handle, error);
    }
    virtual bool lockBytes(Handle handle, bool forWriting, SystemError& error)
    {
        return native().lockBytes(handle, forWriting, error);
    }
    // Gives an open file to `owner` and `group` (keepOwner leaves the owner).
    static constexpr std::uint32_t keepOwner = 0xFFFFFFFFu;
    virtual bool setOwner(Handle handle, std::uint32_t owner, std::uint32_t group,
                          SystemError& error)
    {
        return native().setOwner(handle, owner, group, error);
    }
    virtual bool setPermissions(Handle handle, std::uint32_t permissions, SystemError& error)
    {
        return native().setPermissions(handle, permissions, error);
    }
    // Copies the extended attributes of the open file `from` (a POSIX ACL
    // is one: system.posix_acl_access) onto the open file `to`. An attribute
    // that the file system of `to` does not take (ENOTSUP) is let be.
    virtual bool copyAttributes(Handle from, Handle to, SystemError& error)
    {
        return native().copyAttributes(from, to, error);
    }

    // A file of this run alone, for reading and writing, in the folder for
    // temporary files (`folder` gets its path, for messages): it has no name
    // in that folder, nobody else can open it, and the system removes it
    // when it is closed or the program ends (POSIX: O_TMPFILE, or a file
    // removed at once where the file system has no unnamed files; Windows:
    // FILE_FLAG_DELETE_ON_CLOSE).
    virtual Handle createScratch(std::u16string& folder, SystemError& error)
    {
        return native().createScratch(folder, error);
    }

    // The file system that File uses: the native one unless a test installed
    // another. install() gives the one it replaced; nullptr restores native.
    static FileSystem& current();
    static FileSystem* install(FileSystem* replacement);
    static FileSystem& native();
};

// The name of a temporary file: `prefix` (a path), a dot, `unique` in eight
// hex digits and ".tmp": ".qz81387dba.0f3c9a27.tmp" for the prefix ".qz81387dba".
std::u16string temporaryName(std::u16string_view prefix, std::uint32_t unique);
// True when the file name `name` (without a folder) is one that temporaryName
// makes for a prefix whose last name is `prefixName`, or the single name
// `prefixName` + ".tmp" that earlier versions used.
bool isTemporaryName(std::u16string_view prefixName, std::u16string_view name);
// The last name of a path: what follows its last '/' or '\'.
std::u16string_view lastName(std::u16string_view path);

}  // namespace qz
