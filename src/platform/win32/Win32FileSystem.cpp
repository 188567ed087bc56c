// File system calls on Windows: CreateFileW, ReadFile, WriteFile,
// FlushFileBuffers, CloseHandle, MoveFileExW, DeleteFileW. Paths are passed
// to the system exactly as they stand; a rooted path such as
// \sdmmc disk\AddressBook.csv names that folder on the current drive, as it
// names the memory card on the device. Every file is opened with share mode
// 0, so nobody else can open it while it is open here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/FileSystem.h"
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

class Win32FileSystem final : public FileSystem {
public:
    Handle open(const std::u16string& path, Access access, Creation creation,
                SystemError& error) override
    {
        HANDLE handle = ::CreateFileW(wide(path),
                                      access == Access::write ? GENERIC_WRITE : GENERIC_READ,
                                      0, nullptr,
                                      creation == Creation::createAlways ? CREATE_ALWAYS
                                                                         : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = lastError();
            return noHandle;
        }
        return reinterpret_cast<Handle>(handle);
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

    bool isInUse(const std::u16string& path) override
    {
        HANDLE handle = ::CreateFileW(wide(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return ::GetLastError() == ERROR_SHARING_VIOLATION;
        ::CloseHandle(handle);
        return false;
    }
};

}  // namespace
}  // namespace qz::win32

namespace qz {

FileSystem& FileSystem::native()
{
    static win32::Win32FileSystem system;
    return system;
}

}  // namespace qz
