/*
 * Checks win32::causeForWindowsError against a table of Windows error codes grouped by the cause
 * each must yield. It then sweeps codes 0 through 20000, and a few codes outside that range, to
 * check that every code not in the table yields 1.
 */
#include "platform/win32/Win32ErrorCause.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace qz {
namespace {

// The Windows error codes of each cause; every other code is cause 1.
const std::map<int, std::vector<std::int32_t>> codesByCause = {
    {0, {0}},
    {2, {2, 6, 18, 107}},
    {3, {3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
    {4, {4, 36, 68, 113}},
    {5, {5, 12, 19, 29, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
    {6, {11, 26, 60, 66, 114, 182, 191, 193}},
    {7, {16, 145}},
    {8, {62}},
    {9, {24, 25, 27, 30, 131, 132}},
    {10, {20, 21, 22, 23, 57, 59, 88, 117, 995, 996, 997}},
    {11, {32}},
    {12, {33, 108, 167}},
    {13, {39, 112}},
    {14, {38}},
};

TEST(WindowsErrorCause, MapsEveryListedCode)
{
    for (const auto& [cause, codes] : codesByCause)
        for (auto code : codes)
            EXPECT_EQ(win32::causeForWindowsError(code), cause) << "error " << code;
}

TEST(WindowsErrorCause, EveryOtherCodeIsAnUnknownFailure)
{
    // Inverts the table into code-to-cause so the sweep can skip listed codes with one lookup.
    std::map<std::int32_t, int> listed;
    for (const auto& [cause, codes] : codesByCause)
        for (auto code : codes)
            listed[code] = cause;
    for (std::int32_t code = 0; code <= 20000; ++code) {
        if (!listed.count(code)) {
            EXPECT_EQ(win32::causeForWindowsError(code), 1) << "error " << code;
        }
    }
    // Negative codes and the largest 32-bit value lie outside the sweep; 1, 87 and 1224 are
    // unlisted codes checked again by name.
    for (std::int32_t code : {-1, -2147024894, 0x7FFFFFFF, 1, 87, 1224})
        EXPECT_EQ(win32::causeForWindowsError(code), 1) << "error " << code;
}

}  // namespace
}  // namespace qz
