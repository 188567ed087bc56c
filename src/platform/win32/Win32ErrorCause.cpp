/*
 * Maps a Windows system error code to one of the file causes by a linear search of a fixed table
 * of code and cause pairs. The table is grouped by cause, and the first entry whose code matches
 * wins. Code 0 gives causeNone, and any code the table lacks gives causeGeneric.
 */
#include "platform/win32/Win32ErrorCause.h"

#include "platform/FileFailure.h"

namespace qz::win32 {

namespace {

// One table entry. code is signed 32-bit to match the lookup's argument, and cause is one of the
// cause values from FileFailure.h.
struct CodeCause {
    std::int32_t code;
    int cause;
};

// Windows system error codes by the cause they report, in cause order.
constexpr CodeCause table[] = {
    {0, causeNone},
    {2, causeFileNotFound}, {6, causeFileNotFound}, {18, causeFileNotFound},
    {107, causeFileNotFound},
    {3, causeBadPath}, {15, causeBadPath}, {17, causeBadPath}, {34, causeBadPath},
    {52, causeBadPath}, {53, causeBadPath}, {55, causeBadPath}, {67, causeBadPath},
    {70, causeBadPath}, {85, causeBadPath}, {111, causeBadPath}, {123, causeBadPath},
    {124, causeBadPath}, {125, causeBadPath}, {144, causeBadPath}, {154, causeBadPath},
    {161, causeBadPath}, {206, causeBadPath}, {208, causeBadPath}, {267, causeBadPath},
    {4, causeTooManyOpenFiles}, {36, causeTooManyOpenFiles}, {68, causeTooManyOpenFiles},
    {113, causeTooManyOpenFiles},
    {5, causeAccessDenied}, {12, causeAccessDenied}, {19, causeAccessDenied},
    {29, causeAccessDenied}, {54, causeAccessDenied}, {58, causeAccessDenied},
    {64, causeAccessDenied}, {65, causeAccessDenied}, {71, causeAccessDenied},
    {80, causeAccessDenied}, {82, causeAccessDenied}, {86, causeAccessDenied},
    {170, causeAccessDenied}, {183, causeAccessDenied}, {999, causeAccessDenied},
    {11, causeInvalidFile}, {26, causeInvalidFile}, {60, causeInvalidFile},
    {66, causeInvalidFile}, {114, causeInvalidFile}, {182, causeInvalidFile},
    {191, causeInvalidFile}, {193, causeInvalidFile},
    {16, causeRemoveCurrentDir}, {145, causeRemoveCurrentDir},
    {62, causeDirectoryFull},
    {24, causeBadSeek}, {25, causeBadSeek}, {27, causeBadSeek}, {30, causeBadSeek},
    {131, causeBadSeek}, {132, causeBadSeek},
    {20, causeHardIO}, {21, causeHardIO}, {22, causeHardIO}, {23, causeHardIO},
    {57, causeHardIO}, {59, causeHardIO}, {88, causeHardIO}, {117, causeHardIO},
    {995, causeHardIO}, {996, causeHardIO}, {997, causeHardIO},
    {32, causeSharingViolation},
    {33, causeLockViolation}, {108, causeLockViolation}, {167, causeLockViolation},
    {39, causeDiskFull}, {112, causeDiskFull},
    {38, causeEndOfFile},
};

}  // namespace

// The search compares about eighty entries one by one. For example, 112 gives causeDiskFull, and
// 1234, which is not listed, gives causeGeneric.
int causeForWindowsError(std::int32_t code)
{
    for (const auto& entry : table)
        if (entry.code == code)
            return entry.cause;
    return causeGeneric;
}

}  // namespace qz::win32
