#include "ui/win32/Win32Backend.h"
#include "ui/win32/Win32TableWindow.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <shobjidl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qz::ui {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

// The caption's OK box of Windows CE's dialog manager. Elsewhere the bit is
// not a window style, and it is left out.
constexpr DWORD captionOkBoxStyle = 0x80000000;
#ifdef WS_EX_CAPTIONOKBTN
constexpr DWORD unsupportedExtendedStyle = 0;
#else
constexpr DWORD unsupportedExtendedStyle = captionOkBoxStyle;
#endif

// The predefined window classes of the template's controls, by atom.
constexpr WORD buttonClassAtom = 0x0080;
constexpr WORD staticClassAtom = 0x0082;

// An in-memory dialog template as DialogBoxIndirectParamW reads it: a
// DLGTEMPLATE with its caption and font, then one DLGITEMTEMPLATE per control,
// each starting on a DWORD boundary. Made of WORDs, so it is WORD-aligned; the
// vector's storage is suitably aligned for the DWORDs.
class TemplateWriter {
public:
    void word(WORD value) { words_.push_back(value); }
    void shortValue(int value) { word(static_cast<WORD>(static_cast<short>(value))); }
    void dword(DWORD value)
    {
        word(LOWORD(value));
        word(HIWORD(value));
    }
    void text(std::u16string_view value)
    {
        for (char16_t c : value)
            word(static_cast<WORD>(c));
        word(0);
    }
    void alignDword()
    {
        if (words_.size() % 2 != 0)
            word(0);
    }
    const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

// The extended form (DLGTEMPLATEEX, DLGITEMTEMPLATEEX), which a template
// with the desktop's dialog font (DS_SHELLFONT) takes: in the plain form the
// same bits ask for the fixed system font.
void writeExtendedTemplate(TemplateWriter& out, const DialogTemplate& dialogTemplate)
{
    out.word(1);       // dlgVer
    out.word(0xFFFF);  // signature
    out.dword(0);      // help id
    out.dword(dialogTemplate.extendedStyle & ~unsupportedExtendedStyle);
    out.dword(dialogTemplate.style);
    out.word(static_cast<WORD>(dialogTemplate.controls.size()));
    out.shortValue(dialogTemplate.x);
    out.shortValue(dialogTemplate.y);
    out.shortValue(dialogTemplate.width);
    out.shortValue(dialogTemplate.height);
    out.word(0);  // no menu
    out.word(0);  // the dialog class
    out.text(dialogTemplate.caption);
    out.word(static_cast<WORD>(dialogTemplate.pointSize));
    out.word(FW_NORMAL);
    out.word(static_cast<WORD>(DEFAULT_CHARSET << 8));  // not italic; the character set
    out.text(dialogTemplate.fontName);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        out.alignDword();
        out.dword(0);  // help id
        out.dword(0);
        out.dword(controlStyle(control));
        out.shortValue(control.x);
        out.shortValue(control.y);
        out.shortValue(control.width);
        out.shortValue(control.height);
        out.dword(static_cast<DWORD>(control.id));  // idStatic: 0xFFFFFFFF, as IDC_STATIC
        out.word(0xFFFF);
        out.word(control.kind == ControlKind::staticLeft ? staticClassAtom : buttonClassAtom);
        out.text(control.text);
        out.word(0);  // no creation data
    }
}

void writeTemplate(TemplateWriter& out, const DialogTemplate& dialogTemplate)
{
    if ((dialogTemplate.style & DS_SHELLFONT) == DS_SHELLFONT && !dialogTemplate.fontName.empty()) {
        writeExtendedTemplate(out, dialogTemplate);
        return;
    }
    DWORD style = dialogTemplate.style;
    if (!dialogTemplate.fontName.empty())
        style |= DS_SETFONT;
    out.dword(style);
    out.dword(dialogTemplate.extendedStyle & ~unsupportedExtendedStyle);
    out.word(static_cast<WORD>(dialogTemplate.controls.size()));
    out.shortValue(dialogTemplate.x);
    out.shortValue(dialogTemplate.y);
    out.shortValue(dialogTemplate.width);
    out.shortValue(dialogTemplate.height);
    out.word(0);  // no menu
    out.word(0);  // the dialog class
    out.text(dialogTemplate.caption);
    if (style & DS_SETFONT) {
        out.word(static_cast<WORD>(dialogTemplate.pointSize));
        out.text(dialogTemplate.fontName);
    }
    for (const ControlTemplate& control : dialogTemplate.controls) {
        out.alignDword();
        out.dword(controlStyle(control));
        out.dword(0);
        out.shortValue(control.x);
        out.shortValue(control.y);
        out.shortValue(control.width);
        out.shortValue(control.height);
        out.word(static_cast<WORD>(control.id));  // idStatic: 0xFFFF, as IDC_STATIC
        out.word(0xFFFF);
        out.word(control.kind == ControlKind::staticLeft ? staticClassAtom : buttonClassAtom);
        out.text(control.text);
        out.word(0);  // no creation data
    }
}

HWND windowOf(std::intptr_t handle)
{
    return reinterpret_cast<HWND>(handle);
}

const wchar_t* wide(const std::u16string& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The width that the label's text takes in the label's font, in pixels.
int textWidth(HWND label)
{
    const int length = ::GetWindowTextLengthW(label);
    if (length == 0)
        return 0;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(label, text.data(), length + 1);
    HDC dc = ::GetDC(label);
    if (dc == nullptr)
        return 0;
    auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? ::SelectObject(dc, font) : nullptr;
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), got, &size);
    if (previous)
        ::SelectObject(dc, previous);
    ::ReleaseDC(label, dc);
    return size.cx;
}

// The labels of a template are as wide as their texts were in the device's
// font. The desktop's font for the same name and size may be wider, and a
// static control cuts what does not fit (at 96 DPI "AddressBook" would lose
// its last letter). Such a label is widened to its text, up to the next control
// to its right on its line or the dialog's edge; it keeps its place, and no
// other control moves or changes.
void fitLabels(HWND dialog)
{
    RECT client{};
    ::GetClientRect(dialog, &client);
    for (HWND label = ::GetWindow(dialog, GW_CHILD); label; label = ::GetWindow(label, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        ::GetClassNameW(label, className, 16);
        const auto style = static_cast<DWORD>(::GetWindowLongW(label, GWL_STYLE));
        if (::lstrcmpiW(className, L"Static") != 0 || (style & SS_TYPEMASK) != SS_LEFT)
            continue;
        RECT place{};
        ::GetWindowRect(label, &place);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        const int wanted = textWidth(label);
        if (wanted <= place.right - place.left)
            continue;
        LONG limit = client.right;
        for (HWND other = ::GetWindow(dialog, GW_CHILD); other;
             other = ::GetWindow(other, GW_HWNDNEXT)) {
            RECT at{};
            ::GetWindowRect(other, &at);
            ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
            if (other != label && at.left >= place.right && at.top < place.bottom &&
                at.bottom > place.top)
                limit = std::min(limit, at.left);
        }
        const int width = std::min<LONG>(wanted, limit - place.left);
        if (width > place.right - place.left)
            ::SetWindowPos(label, nullptr, 0, 0, width, place.bottom - place.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

constexpr UINT dpiChangedMessage = 0x02E0;  // WM_DPICHANGED

// True when the dialog manager lays the dialog out anew itself on another
// monitor's DPI: under per-monitor awareness version 2 (Windows 10 1703 and
// later). The functions that tell are looked up, as Windows 7 has none.
bool dialogManagerScales(HWND dialog)
{
    using Context = HANDLE;
    using GetContext = Context(WINAPI*)(HWND);
    using AreEqual = BOOL(WINAPI*)(Context, Context);
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr)
        return false;
    // Through void (*)(), which any function pointer may be cast to and back.
    auto look = [user32](const char* name) {
        return reinterpret_cast<void (*)()>(::GetProcAddress(user32, name));
    };
    auto windowContext = reinterpret_cast<GetContext>(look("GetWindowDpiAwarenessContext"));
    auto equal = reinterpret_cast<AreEqual>(look("AreDpiAwarenessContextsEqual"));
    if (windowContext == nullptr || equal == nullptr)
        return false;
    const auto perMonitorV2 = reinterpret_cast<Context>(static_cast<INT_PTR>(-4));
    return equal(windowContext(dialog), perMonitorV2) != FALSE;
}

// The window's rectangle in its parent's client coordinates.
RECT placeInParent(HWND window, HWND parent)
{
    RECT place{};
    ::GetWindowRect(window, &place);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

int scaled(LONG value, int to, int from)
{
    return ::MulDiv(value, to, from);
}

}  // namespace

// On another monitor's DPI under per-monitor awareness version 1 (Windows
// 8.1, Windows 10 before 1703), which leaves it to the program: the window
// takes the rectangle Windows suggests, the dialog's font is made anew for
// the new DPI and every control is scaled by it. Under version 2 the dialog
// manager does all of it. Either way the labels are fitted afterwards.
struct Win32DpiChange {
    static void apply(Win32DialogWindow& self, HWND dialog, WPARAM wParam, const RECT* suggested)
    {
        const int to = HIWORD(wParam);
        const int from = self.dpi_;
        if (suggested == nullptr || to <= 0 || from <= 0 || dialogManagerScales(dialog)) {
            self.dpi_ = to > 0 ? to : from;
            return;
        }
        auto font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
        HFONT newFont = nullptr;
        LOGFONTW description{};
        if (font != nullptr && ::GetObjectW(font, sizeof description, &description) != 0) {
            description.lfHeight = scaled(description.lfHeight, to, from);
            description.lfWidth = scaled(description.lfWidth, to, from);
            newFont = ::CreateFontIndirectW(&description);
        }
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[32] = {};
            ::GetClassNameW(child, className, 32);
            if (::lstrcmpiW(className, TOOLTIPS_CLASSW) == 0)
                continue;
            const RECT place = placeInParent(child, dialog);
            const int left = scaled(place.left, to, from);
            const int top = scaled(place.top, to, from);
            ::SetWindowPos(child, nullptr, left, top, scaled(place.right, to, from) - left,
                           scaled(place.bottom, to, from) - top, SWP_NOZORDER | SWP_NOACTIVATE);
            if (newFont != nullptr)
                ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), FALSE);
        }
        if (newFont != nullptr) {
            ::SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), FALSE);
            if (self.ownFont_ != nullptr)
                ::DeleteObject(self.ownFont_);
            self.ownFont_ = newFont;
        }
        ::SetWindowPos(dialog, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(dialog, nullptr, TRUE);
        self.dpi_ = to;
    }
};

namespace {

// After a change of DPI, the labels are fitted to the new layout once it is
// done. True for the messages this takes care of.
bool refitsLabels(HWND dialog, UINT message)
{
    static const UINT refit = ::RegisterWindowMessageW(L"QZ7100Convert.FitLabels");
    if (message == dpiChangedMessage) {
        ::PostMessageW(dialog, refit, 0, 0);
        return true;  // and on to the dialog manager
    }
    if (refit != 0 && message == refit) {
        fitLabels(dialog);
        return true;
    }
    return false;
}

// The DPI the dialog is laid out for now.
int currentDpi(HWND dialog)
{
    HDC dc = ::GetDC(dialog);
    if (dc == nullptr)
        return 96;
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(dialog, dc);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

// The dialog procedure: WM_INITDIALOG and WM_COMMAND go to the dialog's
// events; everything else is the dialog manager's.
struct Win32DialogProcedure {
    static INT_PTR CALLBACK run(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<Win32DialogWindow*>(lParam);
            ::SetWindowLongPtrW(window, DWLP_USER, lParam);
            self->handle_ = reinterpret_cast<std::intptr_t>(window);
            self->dpi_ = currentDpi(window);
            fitLabels(window);
            // TRUE: the dialog manager gives the focus to the first tab stop.
            return self->events_->initDialog() ? TRUE : FALSE;
        }
        auto* self = reinterpret_cast<Win32DialogWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
        if (message == dpiChangedMessage && self != nullptr)
            Win32DpiChange::apply(*self, window, wParam, reinterpret_cast<const RECT*>(lParam));
        if (refitsLabels(window, message))
            return FALSE;
        if (self == nullptr)
            return FALSE;
        switch (message) {
        case WM_COMMAND:
            self->events_->command(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NCDESTROY:
            self->clearAccessibleNames();
            if (self->ownFont_ != nullptr) {
                ::DeleteObject(self->ownFont_);
                self->ownFont_ = nullptr;
            }
            self->handle_ = 0;
            ::SetWindowLongPtrW(window, DWLP_USER, 0);
            return FALSE;
        default:
            return FALSE;
        }
    }
};

// The shortcuts of the dialogs whose modal loops run: a WH_MSGFILTER hook
// of the thread sees each key before the dialog manager does. Ctrl + a
// letter with a command, in a dialog or one of its controls, becomes that
// command as a click would send it.
class Win32Shortcuts {
public:
    explicit Win32Shortcuts(Win32DialogWindow& window)
    {
        if (open_.empty())
            hook_ = ::SetWindowsHookExW(WH_MSGFILTER, &filter, nullptr, ::GetCurrentThreadId());
        open_.push_back(&window);
    }
    ~Win32Shortcuts()
    {
        open_.pop_back();
        if (open_.empty() && hook_ != nullptr) {
            ::UnhookWindowsHookEx(hook_);
            hook_ = nullptr;
        }
    }
    Win32Shortcuts(const Win32Shortcuts&) = delete;
    Win32Shortcuts& operator=(const Win32Shortcuts&) = delete;

private:
    static LRESULT CALLBACK filter(int code, WPARAM wParam, LPARAM lParam)
    {
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (code == MSGF_DIALOGBOX && message != nullptr &&
            (pressesFocusedButton(*message) || movesToLabelled(*message)))
            return TRUE;  // the dialog manager does not see the key
        if (code == MSGF_DIALOGBOX && message != nullptr && message->message == WM_KEYDOWN &&
            (::GetKeyState(VK_CONTROL) & 0x8000) != 0 && (::GetKeyState(VK_MENU) & 0x8000) == 0 &&
            (::GetKeyState(VK_SHIFT) & 0x8000) == 0 && message->wParam >= 'A' &&
            message->wParam <= 'Z') {
            for (auto window = open_.rbegin(); window != open_.rend(); ++window) {
                HWND dialog = windowOf((*window)->handle());
                if (dialog == nullptr ||
                    (message->hwnd != dialog && !::IsChild(dialog, message->hwnd)))
                    continue;
                int id = (*window)->shortcutCommand(static_cast<char16_t>(message->wParam));
                if (id == 0)
                    break;
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
                return TRUE;  // the dialog manager does not see the key
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // The open dialog that `control` is in, or nullptr.
    static Win32DialogWindow* dialogOf(HWND control)
    {
        for (auto window = open_.rbegin(); window != open_.rend(); ++window) {
            HWND dialog = windowOf((*window)->handle());
            if (dialog != nullptr && control != nullptr && ::IsChild(dialog, control))
                return *window;
        }
        return nullptr;
    }

    static bool pressedAlone(int key) { return (::GetKeyState(key) & 0x8000) == 0; }

    // Return (or Enter) on a push button presses it, as the space bar does;
    // elsewhere it is the dialog manager's: the OK command.
    static bool pressesFocusedButton(const MSG& message)
    {
        if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN ||
            !pressedAlone(VK_CONTROL) || !pressedAlone(VK_MENU) || !pressedAlone(VK_SHIFT))
            return false;
        Win32DialogWindow* window = dialogOf(message.hwnd);
        if (window == nullptr)
            return false;
        const auto code = ::SendMessageW(message.hwnd, WM_GETDLGCODE, 0, 0);
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0 ||
            !::IsWindowEnabled(message.hwnd))
            return false;
        const int id = ::GetDlgCtrlID(message.hwnd);
        ::PostMessageW(windowOf(window->handle()), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(message.hwnd));
        return true;
    }

    // The letter of a label given a control (Alt + the letter, or the letter
    // alone where the focused control takes no characters) moves the focus
    // to that control, as the dialog manager would move it to the control
    // after the label.
    static bool movesToLabelled(const MSG& message)
    {
        if (message.message != WM_SYSCHAR && message.message != WM_CHAR)
            return false;
        Win32DialogWindow* window = dialogOf(message.hwnd);
        if (window == nullptr)
            return false;
        if (message.message == WM_CHAR &&
            (::SendMessageW(message.hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)))
            return false;
        wchar_t letter = static_cast<wchar_t>(message.wParam);
        if (letter >= L'a' && letter <= L'z')
            letter = static_cast<wchar_t>(letter - L'a' + L'A');
        const int id = window->labelledControl(static_cast<char16_t>(letter));
        if (id == 0)
            return false;
        HWND dialog = windowOf(window->handle());
        HWND target = ::GetDlgItem(dialog, id);
        if (target == nullptr)
            return false;
        ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
        return true;
    }

    static inline thread_local std::vector<Win32DialogWindow*> open_;
    static inline thread_local HHOOK hook_ = nullptr;
};

Win32DialogWindow::Win32DialogWindow(Win32Backend& backend) : backend_(backend) {}

Win32DialogWindow::~Win32DialogWindow() = default;

int Win32DialogWindow::runModal(const DialogTemplate& dialogTemplate, DialogEvents& events,
                                DialogWindow* parent)
{
    if (events_ != nullptr || !isBuildable(dialogTemplate))
        return -1;
    TemplateWriter resource;
    writeTemplate(resource, dialogTemplate);
    events_ = &events;
    HWND owner = parent ? windowOf(static_cast<Win32DialogWindow*>(parent)->handle()) : nullptr;
    Win32Shortcuts shortcuts(*this);
    INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), resource.data(), owner,
                                               &Win32DialogProcedure::run,
                                               reinterpret_cast<LPARAM>(this));
    handle_ = 0;
    return static_cast<int>(result);
}

void Win32DialogWindow::end(int result)
{
    if (handle_ != 0)
        ::EndDialog(windowOf(handle_), result);
}

bool Win32DialogWindow::isChecked(int id) const
{
    return handle_ != 0 && ::IsDlgButtonChecked(windowOf(handle_), id) == BST_CHECKED;
}

void Win32DialogWindow::setChecked(int id, bool checked)
{
    if (handle_ != 0)
        ::SendDlgItemMessageW(windowOf(handle_), id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED,
                              0);
}

void Win32DialogWindow::setIcon(IconSize size, IconHandle icon)
{
    if (handle_ == 0)
        return;
    WPARAM which = size == IconSize::big ? ICON_BIG : ICON_SMALL;
    ::SendMessageW(windowOf(handle_), WM_SETICON, which,
                   static_cast<LPARAM>(backend_.iconFor(icon, size)));
}

Rect Win32DialogWindow::screenRect() const
{
    return {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

Rect Win32DialogWindow::windowRect() const
{
    RECT rect{};
    if (handle_ == 0 || !::GetWindowRect(windowOf(handle_), &rect))
        return {};
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void Win32DialogWindow::move(Point topLeft)
{
    if (handle_ != 0)
        ::SetWindowPos(windowOf(handle_), nullptr, topLeft.x, topLeft.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogWindow::setCaption(std::u16string_view caption)
{
    if (handle_ != 0)
        ::SetWindowTextW(windowOf(handle_), wide(std::u16string(caption)));
}

void Win32DialogWindow::setControlText(int id, std::u16string_view text)
{
    if (handle_ == 0)
        return;
    // An "&" would underline the next letter: doubled, it shows as itself.
    std::u16string shown;
    for (char16_t c : text) {
        shown += c;
        if (c == u'&')
            shown += c;
    }
    ::SetDlgItemTextW(windowOf(handle_), id, wide(shown));
}

void Win32DialogWindow::addShortcut(char16_t letter, int id)
{
    if (letter >= u'A' && letter <= u'Z')
        shortcuts_[letter] = id;
}

int Win32DialogWindow::shortcutCommand(char16_t letter) const
{
    auto found = shortcuts_.find(letter);
    return found == shortcuts_.end() ? 0 : found->second;
}

char16_t mnemonicOf(std::u16string_view text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        char16_t letter = text[i + 1];
        if (letter == u'&') {
            ++i;
            continue;
        }
        if (letter >= u'a' && letter <= u'z')
            letter = static_cast<char16_t>(letter - u'a' + u'A');
        return letter;
    }
    return 0;
}

void Win32DialogWindow::setLabelFor(int labelId, int controlId)
{
    if (handle_ == 0)
        return;
    HWND label = ::GetDlgItem(windowOf(handle_), labelId);
    if (label == nullptr)
        return;
    const int length = ::GetWindowTextLengthW(label);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int got = ::GetWindowTextW(label, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    if (char16_t letter = mnemonicOf(text))
        labelled_[letter] = controlId;
}

int Win32DialogWindow::labelledControl(char16_t letter) const
{
    auto found = labelled_.find(letter);
    return found == labelled_.end() ? 0 : found->second;
}

namespace {

// The dynamic annotation service of Active Accessibility (oleacc), made
// through COM so that nothing beyond ole32 is imported.
constexpr GUID accPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID accPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID accessibleNameProperty = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

IAccPropServices* accPropServices()
{
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(accPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                  accPropServicesInterface, reinterpret_cast<void**>(&services))))
        return nullptr;
    return services;
}

}  // namespace

void AccessibleNames::name(std::intptr_t control, std::u16string_view text)
{
    if (!comStarted_) {
        // Kept until the names go; a thread that has COM in another mode
        // already can use it as it is.
        const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        comStarted_ = SUCCEEDED(started);
    }
    IAccPropServices* services = accPropServices();
    if (services == nullptr)
        return;
    const std::u16string name(text);
    MSAAPROPID property = accessibleNameProperty;
    if (SUCCEEDED(services->SetHwndPropStr(windowOf(control), static_cast<DWORD>(OBJID_CLIENT),
                                           CHILDID_SELF, property, wide(name))))
        annotated_.push_back(control);
    services->Release();
}

void AccessibleNames::clear()
{
    if (!annotated_.empty()) {
        if (IAccPropServices* services = accPropServices()) {
            MSAAPROPID property = accessibleNameProperty;
            for (std::intptr_t control : annotated_)
                services->ClearHwndProps(windowOf(control), static_cast<DWORD>(OBJID_CLIENT),
                                         CHILDID_SELF, &property, 1);
            services->Release();
        }
        annotated_.clear();
    }
    if (comStarted_) {
        ::CoUninitialize();
        comStarted_ = false;
    }
}

void Win32DialogWindow::setAccessibleName(int id, std::u16string_view name)
{
    if (handle_ == 0)
        return;
    HWND control = ::GetDlgItem(windowOf(handle_), id);
    if (control != nullptr)
        accessibleNames_.name(reinterpret_cast<std::intptr_t>(control), name);
}

void Win32DialogWindow::clearAccessibleNames()
{
    accessibleNames_.clear();
}

void Win32DialogWindow::setToolTip(int id, std::u16string_view text)
{
    if (handle_ == 0)
        return;
    HWND dialog = windowOf(handle_);
    HWND control = ::GetDlgItem(dialog, id);
    if (control == nullptr)
        return;
    if (toolTip_ == 0) {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&classes);
        HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
        if (tip == nullptr)
            return;
        // A long path is wrapped at the screen's width rather than cut.
        ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, ::GetSystemMetrics(SM_CXSCREEN) / 2);
        toolTip_ = reinterpret_cast<std::intptr_t>(tip);
    }
    HWND tip = windowOf(toolTip_);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    ::SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty())
        return;
    // A label lets the mouse through to the dialog unless it notifies.
    ::SetWindowLongW(control, GWL_STYLE, ::GetWindowLongW(control, GWL_STYLE) | SS_NOTIFY);
    std::u16string shown(text);
    tool.lpszText = const_cast<wchar_t*>(wide(shown));
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool Win32DialogWindow::textFits(int id, std::u16string_view text) const
{
    if (handle_ == 0)
        return true;
    HWND control = ::GetDlgItem(windowOf(handle_), id);
    if (control == nullptr)
        return true;
    RECT client{};
    ::GetClientRect(control, &client);
    HDC dc = ::GetDC(control);
    if (dc == nullptr)
        return true;
    auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? ::SelectObject(dc, font) : nullptr;
    // As a left-aligned label draws its text.
    RECT needed{0, 0, client.right, 0};
    const std::u16string measured(text);
    ::DrawTextW(dc, wide(measured), static_cast<int>(measured.size()), &needed,
                DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    if (previous)
        ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return needed.right - needed.left <= client.right && needed.bottom - needed.top <= client.bottom;
}

Win32Backend::Win32Backend() = default;

Win32Backend::~Win32Backend() = default;

std::unique_ptr<DialogWindow> Win32Backend::createDialogWindow()
{
    return std::make_unique<Win32DialogWindow>(*this);
}

std::unique_ptr<TableWindow> Win32Backend::createTableWindow()
{
    return std::make_unique<Win32TableWindow>();
}

IconHandle Win32Backend::loadIcon(int resourceId)
{
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    HICON big = ::LoadIconW(module, MAKEINTRESOURCEW(resourceId));
    if (big == nullptr)
        return 0;
    auto handle = reinterpret_cast<IconHandle>(big);
    // Both images are shared resources: the system keeps them for the
    // program's lifetime, nothing releases them.
    HANDLE small = ::LoadImageW(module, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                LR_SHARED);
    if (small != nullptr)
        smallIcons_[handle] = reinterpret_cast<IconHandle>(small);
    return handle;
}

IconHandle Win32Backend::iconFor(IconHandle icon, IconSize size) const
{
    if (size == IconSize::small) {
        auto found = smallIcons_.find(icon);
        if (found != smallIcons_.end())
            return found->second;
    }
    return icon;
}

void Win32Backend::messageBox(DialogWindow* owner, std::u16string_view caption,
                              std::u16string_view text, MessageKind kind)
{
    HWND ownerWindow =
        owner ? windowOf(static_cast<Win32DialogWindow*>(owner)->handle()) : nullptr;
    const std::u16string captionText(caption);
    const std::u16string messageText(text);
    ::MessageBoxW(ownerWindow, wide(messageText), wide(captionText), messageBoxStyle(kind));
}

std::uint32_t messageBoxStyle(MessageKind kind)
{
    UINT icon = kind == MessageKind::error ? MB_ICONSTOP : MB_ICONEXCLAMATION;
    return MB_OK | icon | MB_SETFOREGROUND;
}

int Win32Backend::runMessageLoop()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

namespace {

// Releases a COM interface when it goes.
template <class T>
struct ComPointer {
    T* pointer = nullptr;
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer()
    {
        if (pointer != nullptr)
            pointer->Release();
    }
    T* operator->() const { return pointer; }
};

// COM for the calling thread while it lives (single-threaded apartment, as
// the shell's dialogs want it).
class ComApartment {
public:
    ComApartment()
        : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ComApartment()
    {
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // Also when COM was set up already on this thread in another mode.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

std::wstring registryKey(std::u16string_view application)
{
    std::wstring key = L"Software\\";
    for (char16_t c : application)
        key += static_cast<wchar_t>(c);
    return key;
}

}  // namespace

std::optional<std::u16string> chooseFolderOrFile(std::intptr_t owner, std::u16string_view title,
                                                 std::u16string_view start, bool folder,
                                                 std::u16string_view kinds,
                                                 std::span<const std::u16string> patterns)
{
    ComApartment com;
    if (!com.usable())
        return std::nullopt;
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog.pointer))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    dialog->SetOptions(options | (folder ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST));
    const std::u16string titleText(title);
    dialog->SetTitle(wide(titleText));
    // The file types: those of `patterns`, then all files.
    std::u16string kindsText(kinds), matching, allText(u"All files"), all(u"*.*");
    for (const std::u16string& pattern : patterns) {
        if (!matching.empty())
            matching += u';';
        matching += pattern;
    }
    if (!folder && !matching.empty()) {
        const COMDLG_FILTERSPEC types[] = {{wide(kindsText), wide(matching)},
                                           {wide(allText), wide(all)}};
        dialog->SetFileTypes(2, types);
        dialog->SetFileTypeIndex(1);
    }
    if (!start.empty()) {
        const std::u16string startText(start);
        ComPointer<IShellItem> startFolder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(wide(startText), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(&startFolder.pointer))))
            dialog->SetFolder(startFolder.pointer);
    }
    if (dialog->Show(windowOf(owner)) != S_OK)
        return std::nullopt;  // cancelled, or the dialog failed
    ComPointer<IShellItem> picked;
    if (FAILED(dialog->GetResult(&picked.pointer)))
        return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(picked->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return std::nullopt;
    std::u16string chosen(reinterpret_cast<const char16_t*>(path));
    ::CoTaskMemFree(path);
    return chosen;
}

std::u16string Win32Backend::chooseFolder(DialogWindow* owner, std::u16string_view title,
                                          std::u16string_view start)
{
    const std::intptr_t ownerWindow =
        owner ? static_cast<Win32DialogWindow*>(owner)->handle() : 0;
    return chooseFolderOrFile(ownerWindow, title, start, true).value_or(std::u16string());
}

std::u16string Win32Backend::setting(std::u16string_view application, std::u16string_view name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, registryKey(application).c_str(), 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS)
        return {};
    const std::u16string valueName(name);
    std::u16string value;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, wide(valueName), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        type == REG_SZ && bytes > 0) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        if (::RegQueryValueExW(key, wide(valueName), nullptr, &type,
                               reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            value = reinterpret_cast<const char16_t*>(buffer.data());  // up to its first zero
    }
    ::RegCloseKey(key);
    return value;
}

bool Win32Backend::remember(std::u16string_view application, std::u16string_view name,
                            std::u16string_view value)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, registryKey(application).c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::u16string valueName(name);
    const std::u16string text(value);
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    bool written = ::RegSetValueExW(key, wide(valueName), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    bytes) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return written;
}

std::unique_ptr<Backend> createBackend(int&, char**)
{
    return std::make_unique<Win32Backend>();
}

}  // namespace qz::ui
