// File system calls on Windows: CreateFileW, ReadFile, WriteFile,
// FlushFileBuffers, CloseHandle, MoveFileExW, DeleteFileW. Paths are passed
// to the system exactly as they stand; a rooted path such as
// \sdmmc disk\AddressBook.csv names that folder on the current drive, as it
// names the memory card on the device. Every file is opened with share mode
// 0, so nobody else can open it while it is open here. The two files of a
// store file's replacement are the exception: they share deleting only, as
// a file can be renamed (and the store file replaced) only when every handle
// to it allows that. Windows cannot replace a file that is open at all, so
// the old store file is let go just before it is replaced.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <map>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/win32/Win32ErrorCause.h"

namespace qz::win32 {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

const wchar_t* wide(const std::u16string& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

HANDLE toHandle(FileSystem::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

SystemError lastError()
{
    auto code = static_cast<std::int32_t>(::GetLastError());
    return SystemError{code, causeForWindowsError(code)};
}

bool notOffered(SystemError& error)
{
    error = SystemError{ERROR_NOT_SUPPORTED, causeForWindowsError(ERROR_NOT_SUPPORTED)};
    return false;
}

// How many names a temporary file tries before it gives up.
constexpr int nameAttempts = 64;

// A number for a temporary file's name that no other run is likely to pick:
// the process, the time and a count, mixed.
std::uint32_t uniqueNumber()
{
    static std::uint64_t count = 0;
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t x = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                      static_cast<std::uint64_t>(now.QuadPart) ^ (++count << 48);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(x ^ (x >> 31));
}

// Removes the temporary files of earlier runs with `prefix` that nobody
// holds. Each is opened as itself (a link is not followed) for deleting and
// without sharing, which fails while a run that writes it holds it open.
// Whatever cannot be removed stays; the new file has a name of its own.
void removeLeftovers(const std::u16string& prefix)
{
    const std::u16string_view prefixName = lastName(prefix);
    const std::u16string folder(prefix.substr(0, prefix.size() - prefixName.size()));
    const std::u16string pattern = prefix + u"*.tmp";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        if (!isTemporaryName(prefixName, name))
            continue;
        const std::u16string path = folder + name;
        HANDLE leftover = ::CreateFileW(wide(path), DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr);
        if (leftover == INVALID_HANDLE_VALUE)
            continue;
        FILE_DISPOSITION_INFO disposition{TRUE};
        ::SetFileInformationByHandle(leftover, FileDispositionInfo, &disposition,
                                     sizeof disposition);
        ::CloseHandle(leftover);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Gives the new file the old one's access control list, as replacing a
// file with ReplaceFile keeps it: its own entries, and whether it takes
// those of its folder. A file system without access lists (FAT) has none
// to give.
bool copyAccessList(HANDLE from, HANDLE to, SystemError& error)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                          nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    bool copied = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (list && ::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                             ? PROTECTED_DACL_SECURITY_INFORMATION
                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD result =
            ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, list, nullptr);
        if (result != ERROR_SUCCESS && result != ERROR_NOT_SUPPORTED) {
            error = SystemError{static_cast<std::int32_t>(result),
                                causeForWindowsError(static_cast<std::int32_t>(result))};
            copied = false;
        }
    }
    ::LocalFree(descriptor);
    return copied;
}

class Win32FileSystem final : public FileSystem {
public:
    Handle open(const std::u16string& path, Access access, Creation creation,
                SystemError& error) override
    {
        // A file that is written anew keeps its hidden and system
        // attributes: Windows refuses to replace such a file by one without
        // them.
        DWORD attributes = FILE_ATTRIBUTE_NORMAL;
        const DWORD old = creation == Creation::createAlways ? ::GetFileAttributesW(wide(path))
                                                             : INVALID_FILE_ATTRIBUTES;
        constexpr DWORD kept =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0 && (old & kept))
            attributes = FILE_ATTRIBUTE_ARCHIVE | (old & kept);
        // A read-only file is not written, as Windows has it (also where the
        // user's rights would let the system write it).
        if (old != INVALID_FILE_ATTRIBUTES &&
            (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == FILE_ATTRIBUTE_READONLY) {
            error = SystemError{ERROR_FILE_READ_ONLY, causeForWindowsError(ERROR_ACCESS_DENIED)};
            return noHandle;
        }
        HANDLE handle = ::CreateFileW(wide(path),
                                      access == Access::write ? GENERIC_WRITE : GENERIC_READ,
                                      0, nullptr,
                                      creation == Creation::createAlways ? CREATE_ALWAYS
                                                                         : OPEN_EXISTING,
                                      attributes, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = lastError();
            if (error.code == ERROR_ACCESS_DENIED && access == Access::write && isReadOnly(path))
                error.code = ERROR_FILE_READ_ONLY;  // the same cause, told more exactly
            return noHandle;
        }
        return reinterpret_cast<Handle>(handle);
    }

    Handle openOrCreate(const std::u16string& path, bool& created, SystemError& error) override
    {
        // A file that is there is opened as it is: it keeps its bytes and
        // its attributes (hidden, system) until it is written.
        created = false;
        if (isReadOnly(path)) {
            error = SystemError{ERROR_FILE_READ_ONLY, causeForWindowsError(ERROR_ACCESS_DENIED)};
            return noHandle;
        }
        HANDLE handle = ::CreateFileW(wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = lastError();
            if (error.code == ERROR_ACCESS_DENIED && isReadOnly(path))
                error.code = ERROR_FILE_READ_ONLY;
            return noHandle;
        }
        created = ::GetLastError() != ERROR_ALREADY_EXISTS;
        return reinterpret_cast<Handle>(handle);
    }

    static bool isReadOnly(const std::u16string& path)
    {
        const DWORD attributes = ::GetFileAttributesW(wide(path));
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) ==
                   FILE_ATTRIBUTE_READONLY;
    }

    bool read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& done,
              SystemError& error) override
    {
        DWORD got = 0;
        BOOL ok = ::ReadFile(toHandle(handle), buffer, count, &got, nullptr);
        done = got;
        if (!ok) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& done,
               SystemError& error) override
    {
        DWORD written = 0;
        BOOL ok = ::WriteFile(toHandle(handle), buffer, count, &written, nullptr);
        done = written;
        if (!ok) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool flush(Handle handle, SystemError& error) override
    {
        if (!::FlushFileBuffers(toHandle(handle))) {
            error = lastError();
            return false;
        }
        return true;
    }

    void startWriteback(Handle) override
    {
        // Windows writes back on its own; FlushFileBuffers waits for it.
    }

    bool seek(Handle handle, std::uint64_t offset, SystemError& error) override
    {
        // Only a file on a disk can be read again from its start.
        if (::GetFileType(toHandle(handle)) != FILE_TYPE_DISK) {
            error = SystemError{ERROR_SEEK, causeForWindowsError(ERROR_SEEK)};
            return false;
        }
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(toHandle(handle), position, nullptr, FILE_BEGIN)) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool stampOf(Handle handle, FileStamp& stamp, SystemError& error) override
    {
        FILE_BASIC_INFO times{};
        LARGE_INTEGER size{};
        if (!::GetFileInformationByHandleEx(toHandle(handle), FileBasicInfo, &times, sizeof times) ||
            !::GetFileSizeEx(toHandle(handle), &size)) {
            error = lastError();
            return false;
        }
        stamp.size = static_cast<std::uint64_t>(size.QuadPart);
        stamp.modified = times.LastWriteTime.QuadPart;
        stamp.changed = times.ChangeTime.QuadPart;
        return true;
    }

    bool truncate(Handle handle, SystemError& error) override
    {
        if (!::SetEndOfFile(toHandle(handle))) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool close(Handle handle, SystemError& error) override
    {
        if (!::CloseHandle(toHandle(handle))) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool replace(const std::u16string& from, const std::u16string& to, SystemError& error) override
    {
        if (auto temporary = finalAttributes_.find(from); temporary != finalAttributes_.end()) {
            ::SetFileAttributesW(wide(from), temporary->second);
            finalAttributes_.erase(temporary);
        }
        if (!::MoveFileExW(wide(from), wide(to),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool remove(const std::u16string& path, SystemError& error) override
    {
        if (!::DeleteFileW(wide(path))) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool lockStore(const std::u16string& path, std::u16string& target, Handle& held,
                   SystemError& error) override
    {
        held = noHandle;
        target = path;
        const DWORD attributes = ::GetFileAttributesW(wide(path));
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
            error = SystemError{ERROR_ACCESS_DENIED, causeForWindowsError(ERROR_ACCESS_DENIED)};
            if (isReadOnly(path))
                error.code = ERROR_FILE_READ_ONLY;  // the same cause, told more exactly
            return false;
        }
        HANDLE handle = ::CreateFileW(wide(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                return true;  // a first store file: the new file's own handle keeps others out
            error = lastError();
            return false;
        }
        held = reinterpret_cast<Handle>(handle);
        return true;
    }

    Handle createTemporary(const std::u16string& prefix, Handle held, std::u16string& made,
                           SystemError& error) override
    {
        // The new file keeps what the user set on the old one: hidden and
        // system. It is marked for archiving, as Windows marks every file
        // that is written, so that a backup takes the new data. It takes
        // the old file's access control list (copyAccessList).
        DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
        BY_HANDLE_FILE_INFORMATION old{};
        if (held != noHandle && ::GetFileInformationByHandle(toHandle(held), &old))
            attributes |= old.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        removeLeftovers(prefix);
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            made = temporaryName(prefix, uniqueNumber());
            // Hidden while it is the temporary file, so that one a crash
            // leaves behind does not show in Explorer; it gets the store
            // file's own attributes back just before it takes its place
            // (replace).
            HANDLE handle = ::CreateFileW(wide(made), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, attributes | FILE_ATTRIBUTE_HIDDEN,
                                          nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD code = ::GetLastError();
                if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                    continue;  // the name is taken: another one
                break;
            }
            if (held != noHandle && !copyAccessList(toHandle(held), handle, error)) {
                ::CloseHandle(handle);
                ::DeleteFileW(wide(made));
                return noHandle;
            }
            finalAttributes_[made] = attributes;
            return reinterpret_cast<Handle>(handle);
        }
        error = lastError();
        return noHandle;
    }

    void beforeReplace(Handle& held) override
    {
        if (held != noHandle) {
            ::CloseHandle(toHandle(held));
            held = noHandle;
        }
    }

    // Its steps are made of CreateFileW and the calls above, each with what
    // it needs of sharing and attributes: the single calls of the POSIX
    // steps are not offered here.
    bool describeOpen(Handle, FileInfo&, SystemError& error) override
    {
        return notOffered(error);
    }
    bool describePath(const std::u16string&, bool, FileInfo&, SystemError& error) override
    {
        return notOffered(error);
    }
    bool resolveLinks(const std::u16string&, std::u16string&, SystemError& error) override
    {
        return notOffered(error);
    }
    Handle openForUpdate(const std::u16string&, SystemError& error) override
    {
        notOffered(error);
        return noHandle;
    }
    bool listFolderOf(const std::u16string&, std::vector<std::u16string>&,
                      SystemError& error) override
    {
        return notOffered(error);
    }
    Handle createNew(const std::u16string&, std::uint32_t, SystemError& error) override
    {
        notOffered(error);
        return noHandle;
    }
    bool lockWhole(Handle, SystemError& error) override { return notOffered(error); }
    bool lockBytes(Handle, bool, SystemError& error) override { return notOffered(error); }
    bool setOwner(Handle, std::uint32_t, std::uint32_t, SystemError& error) override
    {
        return notOffered(error);
    }
    bool setPermissions(Handle, std::uint32_t, SystemError& error) override
    {
        return notOffered(error);
    }
    bool copyAttributes(Handle, Handle, SystemError& error) override { return notOffered(error); }

    Handle createScratch(std::u16string& folder, SystemError& error) override
    {
        wchar_t path[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
        if (length == 0 || length > MAX_PATH) {
            error = lastError();
            return noHandle;
        }
        folder.assign(reinterpret_cast<const char16_t*>(path), length);
        const std::u16string prefix = folder + u"qzconv";
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            const std::u16string made = temporaryName(prefix, uniqueNumber());
            HANDLE handle = ::CreateFileW(wide(made), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                          nullptr);
            if (handle != INVALID_HANDLE_VALUE)
                return reinterpret_cast<Handle>(handle);
            const DWORD code = ::GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
                break;
        }
        error = lastError();
        return noHandle;
    }

private:
    // The attributes that each temporary file made here takes when it
    // replaces its store file.
    std::map<std::u16string, DWORD> finalAttributes_;
};

}  // namespace
}  // namespace qz::win32

namespace qz {

FileSystem& FileSystem::native()
{
    static win32::Win32FileSystem system;
    return system;
}

std::u16string createFailureText(const FileFailure& failure)
{
    if (failure.cause == causeSharingViolation)
        return failure.messageText(messageCapacity);
    return {};
}

}  // namespace qz
