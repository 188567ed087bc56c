// How a PC tells the file and the cause of a failure after the device's
// text. The device shows its own texts alone.
#include <cerrno>

#include "platform/Folder.h"
#include "platform/Message.h"

namespace qz {

namespace {

#ifdef _WIN32_WCE
constexpr bool namesFileAndCause = false;
#else
constexpr bool namesFileAndCause = true;
#endif

// The system error codes that tell a cause more exactly than the file
// cause does.
#ifdef _WIN32
constexpr std::int32_t pathNotFound = 3;       // ERROR_PATH_NOT_FOUND
// Where a platform has no such code, the constant is -1.
constexpr std::int32_t writeProtected = 19;    // ERROR_WRITE_PROTECT
constexpr std::int32_t readOnlyFile = 6009;    // ERROR_FILE_READ_ONLY
constexpr std::int32_t readOnlyDisk = -1;
constexpr std::int32_t aFolder = -1;
constexpr std::int32_t quotaExceeded = 1295;   // ERROR_DISK_QUOTA_EXCEEDED
#else
constexpr std::int32_t pathNotFound = ENOENT;
constexpr std::int32_t writeProtected = -1;
constexpr std::int32_t readOnlyFile = -1;
constexpr std::int32_t readOnlyDisk = EROFS;
constexpr std::int32_t aFolder = EISDIR;
constexpr std::int32_t quotaExceeded = EDQUOT;
#endif

// Puts `name` in place of each "%1" and keeps any other '%' as it is, so "%1 is a folder." with
// "a.txt" gives "a.txt is a folder.".
std::u16string withName(std::u16string_view pattern, std::u16string_view name)
{
    std::u16string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'1') {
            text += name;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace

std::u16string fileCauseText(const FileFailure& failure)
{
    // Without a file name there is nothing to put into a template, so the failure's own message
    // stands alone.
    if (failure.fileName.empty())
        return failure.messageText(512);
    const std::u16string name = displayPath(failure.fileName);
    const std::int32_t code = failure.systemError;
    // The first check that matches decides. A sharing or lock violation is told as such whatever
    // the system code is, and a full disk is told before any question of folders.
    if (failure.cause == causeSharingViolation || failure.cause == causeLockViolation)
        return withName(u"%1 is in use by another program.", name);
    if (failure.cause == causeDiskFull || code == quotaExceeded)
        return withName(u"The disk that holds %1 is full.", name);
    // On Windows aFolder is -1, so there it is the isFolder look at the file system that finds a
    // folder.
    if (code == aFolder || isFolder(failure.fileName))
        return withName(u"%1 is a folder.", name);
    if (code == readOnlyFile)
        return withName(u"%1 is read-only.", name);
    if (code == writeProtected || code == readOnlyDisk)
        return withName(u"%1 is on a disk that is read-only.", name);
    // The folder is blamed only when the parent of the absolute path is not a folder. A missing
    // file in an existing folder falls through to the cause's own template.
    if ((code == pathNotFound || failure.cause == causeBadPath ||
         failure.cause == causeFileNotFound) &&
        !isFolder(parentFolder(absolutePath(failure.fileName))))
        return withName(u"The folder of %1 does not exist.", name);
    return withName(causeTemplate(failure.cause), name);
}

std::u16string problemText(const Outcome& outcome, bool oneLine)
{
    const auto& problem = outcome.problem();
    if (!problem)
        return {};
    // On Windows CE, or when the outcome carries no file failure, only the problem's own text is
    // given, with no file or cause after it.
    if (!namesFileAndCause || !outcome.failure())
        return problem->text;
    return problem->text + (oneLine ? u": " : u":\n") + fileCauseText(*outcome.failure());
}

}  // namespace qz
