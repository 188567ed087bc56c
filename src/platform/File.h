// An unbuffered byte file for exclusive use, on a platform file handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileFailure.h"
#include "platform/FileSystem.h"

namespace qz {

// Open-mode bits. Without modeWrite the file is opened for reading; with
// modeCreate a missing file is created and an existing one truncated.
// modeUpdate (alone) opens for reading and writing, creating a missing file
// and keeping the bytes of an existing one (File::created() tells which).
// Files are always binary and never shared.
enum OpenMode : std::uint32_t {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeCreate = 0x1000,
    modeUpdate = 0x2000,
};

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // True when the file is open. On false, `failure` (when given) says why.
    // Paths beginning with a backslash are device paths; see FileSystem.
    bool open(std::u16string_view path, std::uint32_t mode, FileFailure* failure = nullptr);
    // Takes over a handle that the file system opened for `path` (the store
    // writer's new file), as if open had opened it.
    void adopt(FileSystem::Handle handle, std::u16string_view path);
    // Reads up to `count` bytes; fewer at the end of the file, 0 at its end.
    // Raises FileError (naming no file) when the system reports a failure.
    std::uint32_t read(void* buffer, std::uint32_t count);
    // Writes every byte or raises FileError naming the path; a short write is
    // a disk-full failure with system error -1.
    void write(const void* buffer, std::uint32_t count);
    // Forces what was written to stable storage; raises FileError naming the path.
    void flush();
    // Starts writing what was written to the disk without waiting for it
    // (FileSystem::startWriteback); never raises.
    void startWriteback() noexcept;
    // Back to the first byte, through the same handle: true. False, with
    // nothing changed, when the file cannot be positioned (a pipe, a
    // terminal, a device); any other failure raises FileError naming the path.
    bool rewind();
    // Moves to `offset` bytes from the start; raises FileError naming the
    // path when that fails (also where rewind() gives false).
    void seek(std::uint64_t offset);
    // The file's stamp (size and times); raises FileError naming the path.
    FileStamp stamp();
    // Cuts the file off at the current position; raises FileError naming the path.
    void truncate();
    // Closes the handle; raises FileError (naming no file) when that fails.
    void close();
    // Closes the handle without looking at the result. Never raises.
    void abort() noexcept;

    bool isOpen() const { return handle_ != FileSystem::noHandle; }
    // True when the last open (modeUpdate) made the file.
    bool created() const { return created_; }
    const std::u16string& path() const { return path_; }

private:
    [[noreturn]] static void raise(const SystemError& error, std::u16string fileName);

    FileSystem::Handle handle_ = FileSystem::noHandle;
    bool closeOnDestroy_ = false;
    bool created_ = false;
    std::u16string path_;
};

// A better message than the caller's own for a file that could not be
// created for writing (the export's text file), or nothing. On Windows a
// file that another program holds open (a spreadsheet that shows it) is told
// as the sharing violation it is, naming the file, as the failure to open a
// file for reading is; otherwise, and elsewhere, the text is empty and the
// caller says "Can't open File".
std::u16string createFailureText(const FileFailure& failure);

}  // namespace qz
