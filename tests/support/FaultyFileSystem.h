// A file system for tests that passes every call to the native one except
// one chosen call, which fails (or before which the run pauses while the
// test does something else): the n-th call of one operation, counted over
// all files, from the moment it is installed until it is destroyed.
#pragma once

#include <cerrno>
#include <functional>
#include <new>
#include <utility>

#include "platform/FileFailure.h"
#include "platform/FileSystem.h"
#include "support/PassThroughFileSystem.h"

namespace qz::test {

// Fails or pauses exactly one call: `strikes` counts only calls of `operation_`, and because
// `calls_` keeps growing past `nth_`, the match happens once. For example, with `write` and nth 2,
// the first write passes, the second fails and the third passes again. An nth of zero or less
// never strikes. Calls not overridden here, such as `beforeReplace`, go through the base to the
// native system.
class FaultyFileSystem final : public PassThroughFileSystem {
public:
    // Each enumerator selects the override that checks it; the test picks one per instance in the
    // constructor.
    enum class Operation {
        open, read, write, flush, close, replace, remove, lockStore, createTemporary, seek, truncate,
        // The single calls that the two steps above are made of.
        describeOpen, describePath, resolveLinks, openForUpdate, listFolderOf, createNew,
        lockWhole, lockBytes, setOwner, setPermissions, copyAttributes,
        openOrCreate
    };
    // Only `write` gives `shortWrite` its meaning; the other overrides treat it as a failure that
    // sets no error.
    enum class Kind {
        error,        // the call fails with `error`
        shortWrite,   // a write delivers only half of its bytes and reports no error
        outOfMemory,  // the call raises std::bad_alloc
        pause,        // `pause` runs first (another run, say), then the call as usual
    };

    // By default the struck call fails with EIO and `causeHardIO`, which the writer then sees as a
    // hard input/output failure.
    FaultyFileSystem(Operation operation, int nth, Kind kind = Kind::error,
                     SystemError error = {EIO, causeHardIO})
        : operation_(operation), nth_(nth), kind_(kind), error_(error)
    {
    }

    // Pauses the run at the n-th call of `operation`: `pause` runs before it.
    FaultyFileSystem(Operation operation, int nth, std::function<void()> pause)
        : operation_(operation), nth_(nth), kind_(Kind::pause), pause_(std::move(pause))
    {
    }

    // True once the chosen call has failed (or the pause has run).
    bool struck() const { return struck_; }
    // How many calls of the chosen operation were made so far.
    int calls() const { return calls_; }

    Handle open(const std::u16string& path, Access access, Creation creation,
                SystemError& error) override
    {
        if (strikes(Operation::open, error))
            return noHandle;
        return native().open(path, access, creation, error);
    }
    // `created` is cleared before the check, so a struck call never reports that it made a file.
    Handle openOrCreate(const std::u16string& path, bool& created, SystemError& error) override
    {
        created = false;
        if (strikes(Operation::openOrCreate, error))
            return noHandle;
        return native().openOrCreate(path, created, error);
    }
    bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
              SystemError& error) override
    {
        // `done` is cleared first, so a struck read reports no bytes delivered.
        done = 0;
        if (strikes(Operation::read, error))
            return false;
        return native().read(handle, buffer, count, done, error);
    }
    bool write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& done,
               SystemError& error) override
    {
        done = 0;
        if (strikes(Operation::write, error)) {
            if (kind_ != Kind::shortWrite)
                return false;
            // For a short write, only half the bytes go to the native write, and its result is
            // returned as is. For example, a count of 10 writes 5 and reports success with `done`
            // at 5, while a count of 1 writes nothing.
            return native().write(handle, buffer, count / 2, done, error);
        }
        return native().write(handle, buffer, count, done, error);
    }
    bool flush(Handle handle, SystemError& error) override
    {
        if (strikes(Operation::flush, error))
            return false;
        return native().flush(handle, error);
    }
    // The native close runs before the check, so a struck close still releases the handle, and
    // only the reported result is a failure.
    bool close(Handle handle, SystemError& error) override
    {
        // The handle goes in any case, as a failed close leaves it on every system.
        SystemError ignored;
        bool closed = native().close(handle, ignored);
        if (strikes(Operation::close, error))
            return false;
        // Only when nothing struck does the native close's own error reach the caller.
        error = ignored;
        return closed;
    }
    bool replace(const std::u16string& from, const std::u16string& to, SystemError& error) override
    {
        if (strikes(Operation::replace, error))
            return false;
        return native().replace(from, to, error);
    }
    bool remove(const std::u16string& path, SystemError& error) override
    {
        if (strikes(Operation::remove, error))
            return false;
        return native().remove(path, error);
    }
    bool seek(Handle handle, std::uint64_t offset, SystemError& error) override
    {
        if (strikes(Operation::seek, error))
            return false;
        return native().seek(handle, offset, error);
    }
    bool truncate(Handle handle, SystemError& error) override
    {
        if (strikes(Operation::truncate, error))
            return false;
        return native().truncate(handle, error);
    }
    bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                   SystemError& error) override
    {
        // `held` is cleared first, so after a struck lock the caller has no handle to close.
        held = noHandle;
        if (strikes(Operation::lockStore, error))
            return false;
        return native().lockStore(path, target, held, error);
    }
    Handle createTemporary(const std::u16string& prefix, Handle held, std::u16string& made,
                           SystemError& error) override
    {
        if (strikes(Operation::createTemporary, error))
            return noHandle;
        return native().createTemporary(prefix, held, made, error);
    }

    bool describeOpen(Handle handle, FileInfo& info, SystemError& error) override
    {
        if (strikes(Operation::describeOpen, error))
            return false;
        return native().describeOpen(handle, info, error);
    }
    bool describePath(const std::u16string& path, bool followLink, FileInfo& info,
                      SystemError& error) override
    {
        if (strikes(Operation::describePath, error))
            return false;
        return native().describePath(path, followLink, info, error);
    }
    bool resolveLinks(const std::u16string& path, std::u16string& resolved,
                      SystemError& error) override
    {
        if (strikes(Operation::resolveLinks, error))
            return false;
        return native().resolveLinks(path, resolved, error);
    }
    Handle openForUpdate(const std::u16string& path, SystemError& error) override
    {
        if (strikes(Operation::openForUpdate, error))
            return noHandle;
        return native().openForUpdate(path, error);
    }
    bool listFolderOf(const std::u16string& path, std::vector<std::u16string>& names,
                      SystemError& error) override
    {
        if (strikes(Operation::listFolderOf, error))
            return false;
        return native().listFolderOf(path, names, error);
    }
    Handle createNew(const std::u16string& path, std::uint32_t permissions,
                     SystemError& error) override
    {
        if (strikes(Operation::createNew, error))
            return noHandle;
        return native().createNew(path, permissions, error);
    }
    bool lockWhole(Handle handle, SystemError& error) override
    {
        if (strikes(Operation::lockWhole, error))
            return false;
        return native().lockWhole(handle, error);
    }
    bool lockBytes(Handle handle, bool forWriting, SystemError& error) override
    {
        if (strikes(Operation::lockBytes, error))
            return false;
        return native().lockBytes(handle, forWriting, error);
    }
    bool setOwner(Handle handle, std::uint32_t owner, std::uint32_t group,
                  SystemError& error) override
    {
        if (strikes(Operation::setOwner, error))
            return false;
        return native().setOwner(handle, owner, group, error);
    }
    bool setPermissions(Handle handle, std::uint32_t permissions, SystemError& error) override
    {
        if (strikes(Operation::setPermissions, error))
            return false;
        return native().setPermissions(handle, permissions, error);
    }
    bool copyAttributes(Handle from, Handle to, SystemError& error) override
    {
        if (strikes(Operation::copyAttributes, error))
            return false;
        return native().copyAttributes(from, to, error);
    }

private:
    // Counts the call only when it is the chosen operation, and reports true when the caller
    // should fail it. For a pause, it runs the callback and returns false, so the real call
    // follows. For out of memory it throws instead of returning. For an error it copies `error_`
    // into the caller's error.
    bool strikes(Operation operation, SystemError& error)
    {
        if (operation != operation_ || ++calls_ != nth_)
            return false;
        struck_ = true;
        if (kind_ == Kind::pause) {
            // `std::exchange` empties `pause_` before calling it, so the callback can never run a
            // second time.
            std::exchange(pause_, nullptr)();
            return false;
        }
        if (kind_ == Kind::outOfMemory)
            throw std::bad_alloc();
        if (kind_ == Kind::error)
            error = error_;
        return true;
    }

    Operation operation_;
    int nth_;
    Kind kind_;
    SystemError error_;
    // Set only by the pausing constructor; it is empty for every other kind.
    std::function<void()> pause_;
    // Counts calls of `operation_` only, from construction onward, across all files and handles.
    int calls_ = 0;
    // Stays true once set, even after the chosen call has passed.
    bool struck_ = false;
};

}  // namespace qz::test
