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

    // Replaces `to` by `from` in one step and makes the change durable.
    virtual bool replace(const std::u16string& from, const std::u16string& to,
                         SystemError& error) = 0;
    virtual bool remove(const std::u16string& path, SystemError& error) = 0;
    // True when `path` names an existing file that somebody else holds open
    // for exclusive use (the check fails with a sharing violation).
    virtual bool isInUse(const std::u16string& path) = 0;

    // The file system that File uses: the native one unless a test installed
    // another. install() gives the one it replaced; nullptr restores native.
    static FileSystem& current();
    static FileSystem* install(FileSystem* replacement);
    static FileSystem& native();
};

}  // namespace qz
