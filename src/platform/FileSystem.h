// The operating system's side of File: one interface, implemented once per
// platform (posix/, win32/). Tests may install a replacement that wraps the
// native one, for instance to inject faults.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

// What a failed system call reported: the platform's error code (errno or
// GetLastError) and the file cause that it maps to. A code of 0 means the
// call reported no error.
struct SystemError {
    std::int32_t code = 0;
    int cause = 0;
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
    // Each gives false and fills `error` on failure. `done` is the number of
    // bytes transferred (reads may deliver fewer at the end of the file).
    virtual bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
                      SystemError& error) = 0;
    virtual bool write(Handle handle, const void* buffer, std::uint32_t count,
                       std::uint32_t& done, SystemError& error) = 0;
    virtual bool flush(Handle handle, SystemError& error) = 0;
    virtual bool close(Handle handle, SystemError& error) = 0;
    // Moves the position of an open file to `offset` bytes from its start.
    // Only a file on a disk can be positioned: on a pipe, a terminal or any
    // other device it fails with the cause causeBadSeek.
    virtual bool seek(Handle handle, std::uint64_t offset, SystemError& error)
    {
        return native().seek(handle, offset, error);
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
    // True when `path` names an existing file that somebody else holds open
    // for exclusive use (the check fails with a sharing violation).
    virtual bool isInUse(const std::u16string& path) = 0;

    // The first step of replacing a store file: takes the store file at
    // `path` for exclusive use, for reading and writing, so that a store file
    // that is in use or that the user may not write is refused. `held` gets
    // what has to be kept until the new file is in place (the store file's
    // handle, or, where there is no store file yet, whatever keeps a second
    // replacement of the same file out; noHandle when nothing is needed) and
    // is given back with close(). `target` gets the file to be replaced: the
    // path itself, or the file that it names when it is a symbolic link.
    // Gives false and fills `error` when the file may not be replaced: a
    // folder, a file in use, no write permission.
    virtual bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                           SystemError& error)
    {
        return native().lockStore(path, target, held, error);
    }
    // The second step: creates the new file at `path` for writing, new and
    // for exclusive use, never through a file or link already there: a
    // leftover of that name is removed first. It takes the permissions and,
    // where allowed, the owner of the store file that `held` holds (on
    // Windows: its hidden and system attributes).
    virtual Handle createTemporary(const std::u16string& path, Handle held, SystemError& error)
    {
        return native().createTemporary(path, held, error);
    }
    // Called just before replace() with what lockStore gave. Where a file
    // cannot be replaced while it is open, not even by its holder (Windows),
    // the store file is let go here (and `held` becomes noHandle); elsewhere
    // it stays held through the replacement.
    virtual void beforeReplace(Handle& held) { native().beforeReplace(held); }

    // The file system that File uses: the native one unless a test installed
    // another. install() gives the one it replaced; nullptr restores native.
    static FileSystem& current();
    static FileSystem* install(FileSystem* replacement);
    static FileSystem& native();
};

}  // namespace qz
