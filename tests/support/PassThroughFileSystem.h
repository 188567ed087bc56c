// The base of the tests' file systems: installed for as long as it lives,
// it passes every call to the native file system. A test's fake overrides
// only the calls it watches or fails.
#pragma once

#include "platform/FileSystem.h"

namespace qz::test {

// Becomes the installed file system for its whole lifetime by swapping itself in at construction
// and back out at destruction. Every call here goes to `native()`, so a derived fake only
// overrides the calls it needs.
class PassThroughFileSystem : public FileSystem {
public:
    // `install` hands back the file system it replaces; that one is kept so the destructor can put
    // it back.
    PassThroughFileSystem() : previous_(FileSystem::install(this)) {}
    // Because each instance restores what it replaced, fakes that nest must be destroyed in the
    // reverse order of their creation, or a stale one stays installed.
    ~PassThroughFileSystem() override { FileSystem::install(previous_); }
    // A copy would install itself or restore `previous_` a second time, so copying is not allowed.
    PassThroughFileSystem(const PassThroughFileSystem&) = delete;
    PassThroughFileSystem& operator=(const PassThroughFileSystem&) = delete;

    Handle open(const std::u16string& path, Access access, Creation creation,
                SystemError& error) override
    {
        return native().open(path, access, creation, error);
    }
    bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
              SystemError& error) override
    {
        return native().read(handle, buffer, count, done, error);
    }
    bool write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& done,
               SystemError& error) override
    {
        return native().write(handle, buffer, count, done, error);
    }
    bool flush(Handle handle, SystemError& error) override { return native().flush(handle, error); }
    bool close(Handle handle, SystemError& error) override { return native().close(handle, error); }
    bool seek(Handle handle, std::uint64_t offset, SystemError& error) override
    {
        return native().seek(handle, offset, error);
    }
    bool truncate(Handle handle, SystemError& error) override
    {
        return native().truncate(handle, error);
    }
    bool replace(const std::u16string& from, const std::u16string& to, SystemError& error) override
    {
        return native().replace(from, to, error);
    }
    bool remove(const std::u16string& path, SystemError& error) override
    {
        return native().remove(path, error);
    }
    bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                   SystemError& error) override
    {
        return native().lockStore(path, target, held, error);
    }
    Handle createTemporary(const std::u16string& prefix, Handle held, std::u16string& made,
                           SystemError& error) override
    {
        return native().createTemporary(prefix, held, made, error);
    }
    void beforeReplace(Handle& held) override { native().beforeReplace(held); }

private:
    // The file system that was installed before this one; it is restored on destruction.
    FileSystem* previous_;
};

}  // namespace qz::test
