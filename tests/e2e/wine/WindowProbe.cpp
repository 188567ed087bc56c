// A test tool for the Wine scenario: reports what the Win32 windows of the
// program under test show, by their title.
//   probe control TITLE ID   the screen centre "X Y" of control ID in the
//                            dialog with that title
//   probe boxes TITLE        one line for each message box (a dialog window
//                            with that title that has no control 1000):
//                            its caption and its texts, tab-separated
//   probe checked TITLE ID   "1" when the button ID is checked, else "0"
// Exit status 0 when the window was found, 1 when not, 2 for a wrong call.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
    std::wstring title;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    if (::IsWindowVisible(window) && search->title == text)
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> windowsTitled(const wchar_t* title)
{
    Search search{title, {}};
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND dialogTitled(const wchar_t* title)
{
    for (HWND window : windowsTitled(title))
        if (::GetDlgItem(window, 1000) != nullptr)
            return window;
    return nullptr;
}

void printUtf8(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    std::fputs(bytes.c_str(), stdout);
}

BOOL CALLBACK appendText(HWND child, LPARAM data)
{
    wchar_t text[1024] = {};
    ::GetWindowTextW(child, text, 1024);
    if (text[0] != 0) {
        auto* line = reinterpret_cast<std::wstring*>(data);
        *line += L'\t';
        *line += text;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    std::wstring command = argv[1];
    const wchar_t* title = argv[2];
    if ((command == L"control" || command == L"checked") && argc == 4) {
        HWND dialog = dialogTitled(title);
        HWND control = dialog ? ::GetDlgItem(dialog, std::wcstol(argv[3], nullptr, 10)) : nullptr;
        if (control == nullptr)
            return 1;
        if (command == L"checked") {
            std::printf("%d\n", ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
            return 0;
        }
        RECT rect{};
        ::GetWindowRect(control, &rect);
        std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        return 0;
    }
    if (command == L"boxes" && argc == 3) {
        bool any = false;
        for (HWND window : windowsTitled(title)) {
            if (::GetDlgItem(window, 1000) != nullptr)
                continue;
            std::wstring line = title;
            ::EnumChildWindows(window, appendText, reinterpret_cast<LPARAM>(&line));
            line += L'\n';
            printUtf8(line);
            any = true;
        }
        return any ? 0 : 1;
    }
    return 2;
}
