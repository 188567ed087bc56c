// A test tool for the Wine scenario: reports what the Win32 windows of the
// program under test show. Only windows of programs started from DRIVE
// count, so that scenarios running side by side do not see each other.
// The dialog is the window with a control 1000 whose title begins with
// TITLE (it goes on with the folder: "QZ7100Convert — D:\demo").
//   probe DRIVE control TITLE ID   the screen centre "X Y" of control ID in
//                                  the dialog
//   probe DRIVE checked TITLE ID   "1" when the button ID is checked, else "0"
//   probe DRIVE text TITLE ID      the text of control ID in the dialog
//   probe DRIVE title TITLE        the dialog's whole title
//   probe DRIVE window TITLE       the window (of any kind) with exactly
//                                  that title is there: its handle
//   probe DRIVE boxes TITLE        one line for each message box (a window
//                                  with that title that has no control 1000):
//                                  its caption and texts, tab-separated (a
//                                  line break in a text shown as \n)
//   probe DRIVE focus TITLE        the id of the control with the focus
//   probe DRIVE attributes PATH    the file's attributes, in hex
//   probe DRIVE setattributes PATH HEX   sets them
//   probe DRIVE hold PATH SECONDS  holds the file open for exclusive use:
//                                  prints "held", then waits
// Exit status 0 when the window was found, 1 when not, 2 for a wrong call.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring drive;  // "D:": the drive the program under test was started from

bool startedFromDrive(HWND window)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return false;
    wchar_t image[1024] = {};
    DWORD size = 1024;
    bool found = ::QueryFullProcessImageNameW(process, 0, image, &size) &&
                 ::CompareStringOrdinal(image, static_cast<int>(drive.size()), drive.c_str(),
                                        static_cast<int>(drive.size()), TRUE) == CSTR_EQUAL;
    ::CloseHandle(process);
    return found;
}

struct Search {
    std::wstring title;
    bool prefix;  // the title only begins with it
    std::vector<HWND> found;
};

std::wstring textOf(HWND window)
{
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK collect(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    std::wstring text = textOf(window);
    bool titled = search->prefix ? text.compare(0, search->title.size(), search->title) == 0
                                 : text == search->title;
    if (::IsWindowVisible(window) && titled && startedFromDrive(window))
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> windowsTitled(const wchar_t* title, bool prefix = false)
{
    Search search{title, prefix, {}};
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND dialogTitled(const wchar_t* title)
{
    for (HWND window : windowsTitled(title, true))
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
        for (const wchar_t* c = text; *c; ++c) {
            if (*c == L'\n')
                *line += L"\\n";
            else
                *line += *c;
        }
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    drive = argv[1];
    std::wstring command = argv[2];
    const wchar_t* title = argv[3];
    if (command == L"title" && argc == 4) {
        HWND dialog = dialogTitled(title);
        if (dialog == nullptr)
            return 1;
        printUtf8(textOf(dialog) + L"\n");
        return 0;
    }
    if (command == L"window" && argc == 4) {
        std::vector<HWND> found = windowsTitled(title);
        if (found.empty())
            return 1;
        std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(found.front())));
        return 0;
    }
    if ((command == L"control" || command == L"checked" || command == L"text") && argc == 5) {
        HWND dialog = dialogTitled(title);
        HWND control = dialog ? ::GetDlgItem(dialog, std::wcstol(argv[4], nullptr, 10)) : nullptr;
        if (control == nullptr)
            return 1;
        if (command == L"text") {
            printUtf8(textOf(control) + L"\n");
            return 0;
        }
        if (command == L"checked") {
            std::printf("%d\n", ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
            return 0;
        }
        RECT rect{};
        ::GetWindowRect(control, &rect);
        std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        return 0;
    }
    if (command == L"focus" && argc == 4) {
        HWND dialog = dialogTitled(title);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (dialog == nullptr ||
            !::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info) ||
            info.hwndFocus == nullptr)
            return 1;
        std::printf("%d\n", ::GetDlgCtrlID(info.hwndFocus));
        return 0;
    }
    if (command == L"attributes" && argc == 4) {
        const DWORD attributes = ::GetFileAttributesW(title);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return 1;
        std::printf("%lx\n", static_cast<unsigned long>(attributes));
        return 0;
    }
    if (command == L"setattributes" && argc == 5)
        return ::SetFileAttributesW(title, std::wcstoul(argv[4], nullptr, 16)) ? 0 : 1;
    if (command == L"hold" && argc == 5) {
        HANDLE file = ::CreateFileW(title, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        std::printf("held\n");
        std::fflush(stdout);
        ::Sleep(static_cast<DWORD>(std::wcstol(argv[4], nullptr, 10)) * 1000);
        ::CloseHandle(file);
        return 0;
    }
    if (command == L"boxes" && argc == 4) {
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
