// Why a file operation failed, and the text that tells the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace qz {

// The fifteen causes of a failed file operation. The numbers are part of the
// program's behaviour: they select the message templates below.
enum FileCause : int {
    causeNone = 0,
    causeGeneric = 1,
    causeFileNotFound = 2,
    causeBadPath = 3,
    causeTooManyOpenFiles = 4,
    causeAccessDenied = 5,
    causeInvalidFile = 6,
    causeRemoveCurrentDir = 7,
    causeDirectoryFull = 8,
    causeBadSeek = 9,
    causeHardIO = 10,
    causeSharingViolation = 11,
    causeLockViolation = 12,
    causeDiskFull = 13,
    causeEndOfFile = 14,
};

// The template of a cause ("%1" stands for the file name). Out-of-range
// causes get the template of cause 1.
std::u16string_view causeTemplate(int cause);

// The text that stands for an empty file name.
inline constexpr std::u16string_view unnamedFileText = u"an unnamed file";

// The capacity to give messageText where a message is shown: the device's
// message boxes take 255 characters with the terminating zero; on a PC a
// message keeps the whole path and its cause.
#ifdef _WIN32_WCE
inline constexpr std::size_t messageCapacity = 255;
#else
inline constexpr std::size_t messageCapacity = static_cast<std::size_t>(-1);
#endif

// The file-failure record: filled by a failed File::open when the caller
// asks for it, and carried by every raised FileError.
struct FileFailure {
    int cause = causeNone;
    std::int32_t systemError = -1;
    std::u16string fileName;

    // The message, cut so that it would fit `capacity` characters together
    // with a terminating zero (the size of the message's buffer on the
    // device).
    std::u16string messageText(std::size_t capacity) const;
};

// The exception raised by File::read, File::write, File::close and
// File::flush when the system reports a failure.
class FileError : public std::exception {
public:
    explicit FileError(FileFailure failure);
    const FileFailure& failure() const noexcept { return failure_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    FileFailure failure_;
    std::string what_;  // UTF-8 message, for diagnostics only
};

}  // namespace qz
