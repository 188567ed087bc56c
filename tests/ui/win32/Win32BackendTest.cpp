// The Win32 backend with the real dialog manager (under Wine on Linux): the
// dialog built from template 102, its commands, the radio buttons, icons,
// moves, the message box's owner, and the converter's dialog on it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/ConverterDialog.h"
#include "app/DialogTemplate102.h"
#include "ui/win32/Win32Backend.h"

namespace qz::ui {
namespace {

// Valid only for windows made by Win32Backend, since it casts the window to Win32DialogWindow to
// reach its native handle.
HWND hwndOf(const DialogWindow& window)
{
    return reinterpret_cast<HWND>(static_cast<const Win32DialogWindow&>(window).handle());
}

// Longer texts are cut to the buffer's 256 characters. A failed call leaves the zeroed buffer,
// which reads as an empty text. The cast relies on wchar_t being 16 bits on Windows.
std::u16string textOf(HWND window)
{
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Class names longer than 63 characters are cut; the zeroed buffer gives an empty name on failure.
std::u16string classOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return std::u16string(reinterpret_cast<const char16_t*>(name));
}

// Dialog events that record the commands and run the test's own code.
class Events final : public DialogEvents {
public:
    explicit Events(DialogWindow& window) : window_(window) {}

    // By default initDialog reports true, which leaves focus placement to the dialog manager.
    std::function<bool()> onInit = [] { return true; };
    std::function<void(int, int)> onCommand;
    std::vector<std::pair<int, int>> commands;

    bool initDialog() override { return onInit(); }
    // Every command is recorded before the test's handler sees it, so a handler can use
    // commands.size() as its step counter. Without a handler, OK and Cancel end the dialog with
    // their own id, and all other commands are only recorded.
    void command(int id, int code) override
    {
        commands.emplace_back(id, code);
        if (onCommand)
            onCommand(id, code);
        else if (id == idOk || id == idCancel)
            window_.end(id);
    }

private:
    DialogWindow& window_;
};

// A command that no control sends: posted to learn when the dialog is shown
// and its modal loop runs.
constexpr int probeCommand = 4000;

// Posted rather than sent, so it waits in the queue until the modal loop pumps messages, after
// initDialog has returned. The zero notification code is why probes are recorded as {probeCommand,
// 0}.
void postCommand(HWND dialog, int id)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Member order matters: the window is created from `backend`, and `events` holds a reference to
// `*window`, so each must be declared after what it uses.
class Win32Dialog : public testing::Test {
protected:
    Win32Backend backend;
    std::unique_ptr<DialogWindow> window = backend.createDialogWindow();
    Events events{*window};

    // With no owner window; the default is the converter's template 102.
    int run(const DialogTemplate& dialogTemplate = converterDialogTemplate)
    {
        return window->runModal(dialogTemplate, events, nullptr);
    }
    HWND dialog() const { return hwndOf(*window); }
};

// All checks run inside initDialog, while the native dialog exists. end(7) there makes run return
// 7 without entering the loop.
TEST_F(Win32Dialog, BuildsTemplate102AsTheDialogManagerDoes)
{
    events.onInit = [&] {
        HWND dlg = dialog();
        EXPECT_EQ(textOf(dlg), u"QZ7100Convert");
        auto style = static_cast<DWORD>(::GetWindowLongW(dlg, GWL_STYLE));
        for (DWORD bit : {DWORD{WS_POPUP}, DWORD{WS_CAPTION}, DWORD{WS_SYSMENU}, DWORD{DS_MODALFRAME}})
            EXPECT_EQ(style & bit, bit) << std::hex << bit;
        LONG extended = ::GetWindowLongW(dlg, GWL_EXSTYLE);
        EXPECT_EQ(static_cast<DWORD>(extended) & 0x80000000u, 0u);  // no CE caption OK box here
        EXPECT_NE(extended & WS_EX_APPWINDOW, 0);

        RECT client{};
        ::GetClientRect(dlg, &client);
        // The template's client size in dialog units, mapped with the dialog's own font so it
        // matches whatever DPI the test runs at.
        RECT expected{0, 0, 264, 132};
        ::MapDialogRect(dlg, &expected);
        EXPECT_EQ(client.right, expected.right);
        EXPECT_EQ(client.bottom, expected.bottom);

        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(dlg, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(font.lfFaceName)), u"System");

        // The children in creation order are the template's controls in order.
        HWND child = ::GetWindow(dlg, GW_CHILD);
        for (const ControlTemplate& control : converterDialogTemplate.controls) {
            SCOPED_TRACE(control.id);
            if (child == nullptr) {
                ADD_FAILURE() << "a control is missing";
                break;
            }
            // Compared as a 16-bit value, the width a dialog template gives a control id.
            EXPECT_EQ(static_cast<short>(::GetDlgCtrlID(child)), control.id);
            EXPECT_EQ(classOf(child), control.kind == ControlKind::staticLeft ? u"Static" : u"Button");
            EXPECT_EQ(textOf(child), control.text);
            DWORD childStyle = static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE));
            DWORD wanted = controlStyle(control);
            // WS_DISABLED is in the mask on the child's side only, so any disabled child fails.
            // The low four bits hold the kind of button or static.
            EXPECT_EQ(childStyle & (WS_GROUP | WS_TABSTOP | WS_DISABLED | 0xF),
                      wanted & (WS_GROUP | WS_TABSTOP | 0xF));
            EXPECT_EQ(childStyle & WS_VISIBLE, DWORD{WS_VISIBLE});
            RECT at{};
            ::GetWindowRect(child, &at);
            ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&at), 2);
            // Position and size are mapped one by one, as the dialog manager
            // does; a label may have been widened to its text.
            RECT place{control.x, control.y, control.width, control.height};
            ::MapDialogRect(dlg, &place);
            EXPECT_EQ(at.left, place.left);
            EXPECT_EQ(at.top, place.top);
            // Only statics may be wider than their template size; every other control must match
            // it exactly.
            if (control.kind == ControlKind::staticLeft) {
                EXPECT_GE(at.right - at.left, place.right);
            } else {
                EXPECT_EQ(at.right - at.left, place.right);
            }
            EXPECT_EQ(at.bottom - at.top, place.bottom);
            child = ::GetWindow(child, GW_HWNDNEXT);
        }
        // After the last template control there must be no further child window.
        EXPECT_EQ(child, nullptr);
        window->end(7);
        return true;
    };
    EXPECT_EQ(run(), 7);
    // Once the dialog is destroyed, windowRect reports an empty rectangle.
    EXPECT_EQ(window->windowRect(), (Rect{}));  // the window is gone
}

// Every label shows its whole text in the font the desktop gives the
// template's, whatever the DPI (the test runs at the prefix's), and stays
// clear of the controls to its right.
TEST_F(Win32Dialog, EveryLabelShowsItsWholeText)
{
    events.onInit = [&] {
        HWND dlg = dialog();
        auto font = reinterpret_cast<HFONT>(::SendMessageW(dlg, WM_GETFONT, 0, 0));
        // The dialog's font is selected into the DC so the texts are measured as the labels draw
        // them.
        HDC dc = ::GetDC(dlg);
        HGDIOBJ previous = ::SelectObject(dc, font);
        // labels-at-dpi.sh runs this test at other DPI settings too.
        if (const char* dpi = std::getenv("QZ_TEST_DPI")) {
            EXPECT_EQ(::GetDeviceCaps(dc, LOGPIXELSY), std::atoi(dpi));
        }
        // Rectangles are collected in child order first, so the second walk can find a label's own
        // rectangle by its position.
        std::vector<RECT> places;
        for (HWND child = ::GetWindow(dlg, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            RECT at{};
            ::GetWindowRect(child, &at);
            ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&at), 2);
            places.push_back(at);
        }
        std::size_t index = 0;
        int labels = 0;
        // `index` advances for every child, skipped ones included, so places[index] stays the
        // rectangle of this child.
        for (HWND child = ::GetWindow(dlg, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
            if (classOf(child) != u"Static")
                continue;
            ++labels;
            const std::u16string text = textOf(child);
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            SIZE size{};
            ::GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.c_str()),
                                    static_cast<int>(text.size()), &size);
            const RECT& label = places[index];
            EXPECT_LE(size.cx, label.right - label.left) << "dpi " << ::GetDeviceCaps(dc, LOGPIXELSY);
            for (std::size_t other = 0; other < places.size(); ++other) {
                RECT overlap{};
                // Compared against every control, labels included; any intersection counts as an
                // overlap.
                if (other != index && ::IntersectRect(&overlap, &label, &places[other]))
                    ADD_FAILURE() << "overlaps control " << other;
            }
        }
        // Ensures the loop actually measured labels, so an empty walk cannot pass unnoticed.
        EXPECT_GE(labels, 3);
        ::SelectObject(dc, previous);
        ::ReleaseDC(dlg, dc);
        window->end(1);
        return true;
    };
    EXPECT_EQ(run(), 1);
}

// On another monitor's DPI the dialog manager lays the dialog out anew; the
// labels are fitted again once it has (here: a label cut short beforehand).
TEST_F(Win32Dialog, LabelsAreFittedAgainAfterTheDpiChanges)
{
    HWND label = nullptr;
    // The label is cut to 5 pixels wide and a DPI change to 96 with the current frame is sent.
    // Only then is a probe posted, so the check runs after the dialog has handled the change.
    events.onInit = [&] {
        HWND dlg = dialog();
        for (HWND child = ::GetWindow(dlg, GW_CHILD); child && !label; child = ::GetWindow(child, GW_HWNDNEXT))
            if (textOf(child) == u"LastDestinations")
                label = child;
        if (label == nullptr)
            return true;
        RECT before{};
        ::GetWindowRect(label, &before);
        ::SetWindowPos(label, nullptr, 0, 0, 5, before.bottom - before.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT frame{};
        ::GetWindowRect(dlg, &frame);
        ::SendMessageW(dlg, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&frame));
        postCommand(dlg, probeCommand);
        return true;
    };
    // A width above 5 shows that the label was fitted again after the DPI message.
    events.onCommand = [&](int id, int) {
        if (id != probeCommand)
            return;
        RECT at{};
        ::GetWindowRect(label, &at);
        EXPECT_GT(at.right - at.left, 5);
        window->end(1);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_NE(label, nullptr);
}

// Returning true leaves focus to the dialog manager, which puts it on control 1000. The probe
// arriving at all shows the dialog is visible and its loop runs. No other command was produced
// along the way.
TEST_F(Win32Dialog, TrueFromInitFocusesTheFirstTabStopAndTheLoopRuns)
{
    events.onInit = [&] {
        postCommand(dialog(), probeCommand);
        return true;
    };
    events.onCommand = [&](int id, int) {
        if (id != probeCommand)
            return;
        EXPECT_TRUE(::IsWindowVisible(dialog()));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog(), 1000));
        window->end(1);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(events.commands, (std::vector<std::pair<int, int>>{{probeCommand, 0}}));
}

// Ending in initDialog and returning false skips showing the dialog and its loop, so the posted
// probe is never delivered as a command.
TEST_F(Win32Dialog, EndFromInitEndsWithoutShowingTheDialog)
{
    events.onInit = [&] {
        postCommand(dialog(), probeCommand);
        window->end(-1);
        return false;
    };
    EXPECT_EQ(run(), -1);
    EXPECT_TRUE(events.commands.empty());  // the modal loop never ran
}

// Tracing the queue: the two clicks give 1003 and 1007, then the probe arrives. The probe posts
// Escape, which becomes the fourth command, idCancel. At size 4 that handler posts WM_CLOSE, which
// yields idCancel again, and only this fifth command ends the dialog.
TEST_F(Win32Dialog, ButtonsTheCloseBoxAndEscapeBecomeCommands)
{
    events.onInit = [&] {
        ::PostMessageW(::GetDlgItem(dialog(), 1003), BM_CLICK, 0, 0);
        ::PostMessageW(::GetDlgItem(dialog(), 1007), BM_CLICK, 0, 0);
        postCommand(dialog(), probeCommand);
        return true;
    };
    events.onCommand = [&](int id, int) {
        if (id == probeCommand) {
            // The automatic radio button selected itself and cleared the other.
            EXPECT_TRUE(window->isChecked(1007));
            EXPECT_FALSE(window->isChecked(1008));
            ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        } else if (id == idCancel && events.commands.size() == 4) {
            ::PostMessageW(dialog(), WM_CLOSE, 0, 0);
        } else if (id == idCancel) {
            window->end(idCancel);
        }
    };
    EXPECT_EQ(run(), idCancel);
    EXPECT_EQ(events.commands, (std::vector<std::pair<int, int>>{
                                   {1003, 0}, {1007, 0}, {probeCommand, 0}, {idCancel, 0}, {idCancel, 0}}));
}

// setChecked and isChecked act on the real button state, as IsDlgButtonChecked confirms. An id
// with no control reads as unchecked.
TEST_F(Win32Dialog, RadioButtonsAreSetAndReadByTheBackend)
{
    events.onInit = [&] {
        EXPECT_FALSE(window->isChecked(1007));
        window->setChecked(1007, true);
        EXPECT_TRUE(window->isChecked(1007));
        EXPECT_EQ(::IsDlgButtonChecked(dialog(), 1007), UINT{BST_CHECKED});
        window->setChecked(1007, false);
        window->setChecked(1008, true);
        EXPECT_FALSE(window->isChecked(1007));
        EXPECT_TRUE(window->isChecked(1008));
        EXPECT_FALSE(window->isChecked(4711));  // no such control
        window->end(1);
        return true;
    };
    EXPECT_EQ(run(), 1);
}

TEST_F(Win32Dialog, Icon128IsSetInItsLargeAndSmallImage)
{
    // loadIcon returns the same handle for repeated loads of 128 and 0 for a resource that does
    // not exist.
    IconHandle icon = backend.loadIcon(128);
    ASSERT_NE(icon, 0);
    EXPECT_EQ(backend.loadIcon(128), icon);
    EXPECT_EQ(backend.loadIcon(999), 0);
    events.onInit = [&] {
        window->setIcon(IconSize::big, icon);
        window->setIcon(IconSize::small, icon);
        auto big = reinterpret_cast<HICON>(::SendMessageW(dialog(), WM_GETICON, ICON_BIG, 0));
        auto small = reinterpret_cast<HICON>(::SendMessageW(dialog(), WM_GETICON, ICON_SMALL, 0));
        EXPECT_EQ(reinterpret_cast<IconHandle>(big), icon);
        // GetIconInfo creates the mask and colour bitmaps, which the test deletes after reading
        // the mask width. A small mask shows that a separately sized image was set.
        ICONINFO info{};
        EXPECT_TRUE(::GetIconInfo(small, &info));
        BITMAP mask{};
        ::GetObjectW(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
        ::DeleteObject(info.hbmMask);
        ::DeleteObject(info.hbmColor);
        window->end(1);
        return true;
    };
    EXPECT_EQ(run(), 1);
}

TEST_F(Win32Dialog, MovesKeepTheSizeAndTheScreenIsTheWholeScreen)
{
    // screenRect covers the whole primary screen. windowRect matches the native frame, and move
    // changes only the position.
    events.onInit = [&] {
        EXPECT_EQ(window->screenRect(),
                  (Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}));
        Rect before = window->windowRect();
        RECT native{};
        ::GetWindowRect(dialog(), &native);
        EXPECT_EQ(before, (Rect{native.left, native.top, native.right, native.bottom}));
        window->move({13, 21});
        Rect after = window->windowRect();
        EXPECT_EQ(after.left, 13);
        EXPECT_EQ(after.top, 21);
        EXPECT_EQ(after.width(), before.width());
        EXPECT_EQ(after.height(), before.height());
        window->end(1);
        return true;
    };
    EXPECT_EQ(run(), 1);
}

// Closes the message box that the timer finds, after noting its owner and
// the icon it shows.
HWND seenOwner = nullptr;
// Globals, because a timer callback gets no context of its own; each case resets them before
// showing a box.
std::u16string seenCaption;
HICON seenIcon = nullptr;

// Takes the first static that reports an icon. A text static returns null, so the search goes on
// to the next one.
BOOL CALLBACK noteIcon(HWND child, LPARAM)
{
    if (classOf(child) == u"Static" && seenIcon == nullptr)
        seenIcon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    return TRUE;
}

// The timer fires inside the message box's own modal loop, since messageBox does not return until
// the box closes. Until a dialog-class window with this caption exists it just returns and fires
// again. Then it stops itself, notes the box's owner, caption and icon, and presses OK.
void CALLBACK closeMessageBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = ::FindWindowW(L"#32770", L"Caption");
    if (box == nullptr)
        return;
    ::KillTimer(nullptr, timer);
    seenOwner = ::GetWindow(box, GW_OWNER);
    seenCaption = textOf(box);
    ::EnumChildWindows(box, noteIcon, 0);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST(Win32MessageBox, EachKindHasItsOwnStyle)
{
    // As the converter has always shown them: OK, the icon, foreground.
    EXPECT_EQ(messageBoxStyle(MessageKind::warning), 0x10030u);  // MB_ICONEXCLAMATION
    EXPECT_EQ(messageBoxStyle(MessageKind::error), 0x10010u);    // MB_ICONSTOP
}

// Boxes are shown from the probe command, so the owning dialog is visible and running. LoadIconA
// on the system's shared icons returns the same handle the box displays.
TEST_F(Win32Dialog, AMessageBoxIsOwnedByTheDialogAndShowsTheIconOfItsKind)
{
    struct Case {
        MessageKind kind;
        LPCSTR icon;  // IDI_* (the system's shared icons)
    };
    const Case cases[] = {{MessageKind::warning, IDI_EXCLAMATION}, {MessageKind::error, IDI_HAND}};
    events.onInit = [&] {
        postCommand(dialog(), probeCommand);
        return true;
    };
    int shown = 0;
    events.onCommand = [&](int id, int) {
        if (id != probeCommand)
            return;
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.kind));
            seenOwner = nullptr;
            seenCaption.clear();
            seenIcon = nullptr;
            // A thread timer with no window; its id comes back from SetTimer and is killed again
            // after the box returns.
            UINT_PTR timer = ::SetTimer(nullptr, 0, 20, closeMessageBox);
            backend.messageBox(window.get(), u"Caption", u"Text", c.kind);
            ::KillTimer(nullptr, timer);
            ++shown;
            EXPECT_EQ(seenOwner, dialog());
            EXPECT_EQ(seenCaption, u"Caption");
            EXPECT_NE(seenIcon, nullptr);
            EXPECT_EQ(seenIcon, ::LoadIconA(nullptr, c.icon));
        }
        window->end(1);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(shown, 2);
}

// The converter's dialog on this backend: "0,0" selected, centred on the
// screen by the shared formula, icon 128 in both sizes.
HWND converterWindow = nullptr;
bool converterChecked = false;
RECT converterRect{};
HICON converterBigIcon = nullptr;

// Works like closeMessageBox, but for the converter's dialog. It records the radio pair 1008/1007,
// the frame and the big icon, then ends the dialog with OK.
void CALLBACK inspectConverter(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = ::FindWindowW(L"#32770", L"QZ7100Convert");
    if (dialog == nullptr)
        return;
    ::KillTimer(nullptr, timer);
    converterWindow = dialog;
    converterChecked = ::IsDlgButtonChecked(dialog, 1008) == BST_CHECKED &&
                       ::IsDlgButtonChecked(dialog, 1007) == BST_UNCHECKED;
    ::GetWindowRect(dialog, &converterRect);
    converterBigIcon = reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(Win32Dialog, CtrlAndALetterBecomeItsCommand)
{
    // The thread's keyboard state before the fake Ctrl press, saved so it can be put back.
    BYTE keys[256] = {};
    // Tracing the steps: probe 1 sends a plain O to control 1000, which gives no command. Probe 2
    // holds Ctrl and sends O again. Probe 3 restores the keys, and the folderButton command
    // arrives after it. Probe 4 ends the dialog.
    events.onInit = [&] {
        window->addShortcut(u'O', folderButton);
        postCommand(dialog(), probeCommand);
        return true;
    };
    events.onCommand = [&](int id, int) {
        if (id == probeCommand && events.commands.size() == 1) {
            ::PostMessageW(::GetDlgItem(dialog(), 1000), WM_KEYDOWN, 'O', 0);  // without Ctrl: nothing
            postCommand(dialog(), probeCommand);
        } else if (id == probeCommand && events.commands.size() == 2) {
            ::GetKeyboardState(keys);
            BYTE held[256];
            std::copy(std::begin(keys), std::end(keys), std::begin(held));
            // The high bit marks the key as held down in the keyboard state array.
            held[VK_CONTROL] = 0x80;
            ::SetKeyboardState(held);
            ::PostMessageW(::GetDlgItem(dialog(), 1000), WM_KEYDOWN, 'O', 0);
            postCommand(dialog(), probeCommand);
        } else if (id == probeCommand && events.commands.size() == 3) {
            // The key's command is posted when the key comes: after this.
            ::SetKeyboardState(keys);
            postCommand(dialog(), probeCommand);
        } else if (id == probeCommand) {
            window->end(1);
        }
    };
    EXPECT_EQ(run(desktopDialogTemplate), 1);
    EXPECT_EQ(events.commands,
              (std::vector<std::pair<int, int>>{{probeCommand, 0}, {probeCommand, 0}, {probeCommand, 0},
                                                {folderButton, 0}, {probeCommand, 0}}));
}

// The caption is set exactly as given. The static text's ampersand is doubled so that it is shown
// rather than taken as a mnemonic prefix.
TEST_F(Win32Dialog, TheCaptionAndAStaticTextAreSetAsTheyStand)
{
    std::u16string caption, status;
    events.onInit = [&] {
        window->setCaption(u"QZ7100Convert \u2014 C:\\navi");
        window->setControlText(statusText, u"AddressBook: 1 record written to C:\\Tom & Jerry\\x.csv");
        caption = textOf(dialog());
        status = textOf(::GetDlgItem(dialog(), statusText));
        window->end(1);
        return false;
    };
    EXPECT_EQ(run(desktopDialogTemplate), 1);
    EXPECT_EQ(caption, u"QZ7100Convert \u2014 C:\\navi");
    // "&&" is how a static text shows one "&".
    EXPECT_EQ(status, u"AddressBook: 1 record written to C:\\Tom && Jerry\\x.csv");
}

// Return on a push button presses it, as the space bar does; elsewhere (on a
// radio button) it stays the OK command.
TEST_F(Win32Dialog, ReturnPressesTheFocusedButton)
{
    // Tracing the steps: the probe focuses the import button and posts Return, which presses it.
    // That command then focuses the comma radio button and posts Return there, and this time
    // Return gives idOk. More than six commands also end the dialog, so an unexpected sequence
    // cannot run forever.
    events.onInit = [&] {
        postCommand(dialog(), probeCommand);
        return true;
    };
    events.onCommand = [&](int id, int) {
        if (id == probeCommand) {
            HWND button = ::GetDlgItem(dialog(), importLastDestinationsButton);
            ::SendMessageW(dialog(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
            ::PostMessageW(button, WM_KEYDOWN, VK_RETURN, 0);
        } else if (id == importLastDestinationsButton) {
            HWND radio = ::GetDlgItem(dialog(), commaButton);
            ::SendMessageW(dialog(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(radio), TRUE);
            ::PostMessageW(radio, WM_KEYDOWN, VK_RETURN, 0);
        } else if (id == idOk || id == idCancel || events.commands.size() > 6) {
            window->end(id);
        }
    };
    EXPECT_EQ(run(desktopDialogTemplate), idOk);
    EXPECT_EQ(events.commands, (std::vector<std::pair<int, int>>{{probeCommand, 0},
                                                                 {importLastDestinationsButton, 0},
                                                                 {idOk, 0}}));
}

// A label's letter, with Alt or alone while a button has the focus, moves the
// focus to the control it names; Alt and a button's letter presses it.
TEST_F(Win32Dialog, ALabelsLetterGoesToItsControlAndAButtonsLetterPressesIt)
{
    std::vector<int> focused;
    auto focusedId = [&] { return ::GetDlgCtrlID(::GetFocus()); };
    // Each label is tied to the button its letter focuses. In WM_SYSCHAR, bit 29 of lParam marks
    // Alt as held. Step 1 uses Alt with a label letter, step 2 a bare label letter while a button
    // has focus, and step 3 Alt with Exit's letter, which presses it and gives idOk.
    events.onInit = [&] {
        window->setLabelFor(lastDestinationsLabel, exportLastDestinationsButton);
        window->setLabelFor(tourBookLabel, exportTourBookButton);
        postCommand(dialog(), probeCommand);
        return true;
    };
    events.onCommand = [&](int id, int) {
        const std::size_t step = events.commands.size();
        if (id == probeCommand && step == 1) {
            ::PostMessageW(::GetFocus(), WM_SYSCHAR, 'l', 1 << 29);
            postCommand(dialog(), probeCommand);
        } else if (id == probeCommand && step == 2) {
            focused.push_back(focusedId());
            ::PostMessageW(::GetFocus(), WM_CHAR, 't', 0);
            postCommand(dialog(), probeCommand);
        } else if (id == probeCommand && step == 3) {
            focused.push_back(focusedId());
            ::PostMessageW(::GetFocus(), WM_SYSCHAR, 'x', 1 << 29);  // E&xit
        } else if (id == idOk || step > 6) {
            window->end(id);
        }
    };
    EXPECT_EQ(run(desktopDialogTemplate), idOk);
    EXPECT_EQ(focused, (std::vector<int>{exportLastDestinationsButton, exportTourBookButton}));
}

// A doubled ampersand is a literal and is skipped. The letter after the first single ampersand is
// returned upper-cased. A trailing ampersand with nothing after it gives 0.
TEST(Win32Mnemonic, IsTheLetterAfterTheFirstSingleAmpersand)
{
    EXPECT_EQ(mnemonicOf(u"&AddressBook"), u'A');
    EXPECT_EQ(mnemonicOf(u"E&xit"), u'X');
    EXPECT_EQ(mnemonicOf(u"Tom && Jerry &jump"), u'J');
    EXPECT_EQ(mnemonicOf(u"Tom && Jerry"), 0);
    EXPECT_EQ(mnemonicOf(u"Exit&"), 0);
}

// On a PC: the desktop's dialog font, a minimise box.
TEST_F(Win32Dialog, TheDesktopFormHasTheShellFontAndAMinimiseBox)
{
    std::u16string face;
    DWORD style = 0;
    // idStatic is skipped below because several labels share that id, so GetDlgItem could not tell
    // them apart.
    events.onInit = [&] {
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(dialog(), WM_GETFONT, 0, 0)), sizeof font, &font);
        face = reinterpret_cast<const char16_t*>(font.lfFaceName);
        style = static_cast<DWORD>(::GetWindowLongW(dialog(), GWL_STYLE));
        // Every control is there, with its id.
        for (const ControlTemplate& control : desktopDialogTemplate.controls) {
            if (control.id != idStatic) {
                EXPECT_NE(::GetDlgItem(dialog(), control.id), nullptr) << control.id;
            }
        }
        window->end(1);
        return false;
    };
    EXPECT_EQ(run(desktopDialogTemplate), 1);
    EXPECT_NE(face, u"System");
    EXPECT_FALSE(face.empty());
    EXPECT_EQ(style & WS_MINIMIZEBOX, DWORD{WS_MINIMIZEBOX});
}

// Under per-monitor awareness version 1 the dialog takes the rectangle
// Windows suggests for the new DPI, and its controls grow with it.
TEST_F(Win32Dialog, ANewDpiResizesTheDialogToTheSuggestedRectangle)
{
    RECT frameAfter{}, suggested{};
    RECT buttonBefore{}, buttonAfter{};
    // The suggested rectangle is the frame moved by 10 and 20 and doubled in both directions, sent
    // with twice the current DPI. The button is expected to double too, within 1 pixel for
    // rounding.
    events.onInit = [&] {
        HWND dlg = dialog();
        RECT frame{};
        ::GetWindowRect(dlg, &frame);
        buttonBefore = {};
        ::GetClientRect(::GetDlgItem(dlg, exportAddressBookButton), &buttonBefore);
        HDC dc = ::GetDC(dlg);
        const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
        ::ReleaseDC(dlg, dc);
        suggested = {frame.left + 10, frame.top + 20, frame.left + 10 + (frame.right - frame.left) * 2,
                     frame.top + 20 + (frame.bottom - frame.top) * 2};
        ::SendMessageW(dlg, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi * 2, dpi * 2),
                       reinterpret_cast<LPARAM>(&suggested));
        ::GetWindowRect(dlg, &frameAfter);
        ::GetClientRect(::GetDlgItem(dlg, exportAddressBookButton), &buttonAfter);
        window->end(1);
        return false;
    };
    EXPECT_EQ(run(desktopDialogTemplate), 1);
    EXPECT_EQ(frameAfter.left, suggested.left);
    EXPECT_EQ(frameAfter.top, suggested.top);
    EXPECT_EQ(frameAfter.right, suggested.right);
    EXPECT_EQ(frameAfter.bottom, suggested.bottom);
    EXPECT_NEAR(buttonAfter.right, buttonBefore.right * 2, 1);
    EXPECT_NEAR(buttonAfter.bottom, buttonBefore.bottom * 2, 1);
}

// The status line: a text is measured as the label wraps it, and the whole
// text can be given as a tooltip.
TEST_F(Win32Dialog, TheStatusTextIsMeasuredAsItIsDrawnAndHasATooltip)
{
    bool shortFits = false, longFits = true, wordFits = true;
    LRESULT tools = 0;
    // textFits wraps as the label does. A text of 400 x's is too long, and so is "a " followed by
    // 80 W's, because that one word is wider than a line. The tooltip window owned by the dialog
    // must then hold exactly one tool.
    events.onInit = [&] {
        shortFits = window->textFits(statusText, u"AddressBook: 1 record written to C:\\x.csv");
        longFits = window->textFits(statusText, std::u16string(400, u'x') + u" y");
        wordFits = window->textFits(statusText, u"a " + std::u16string(80, u'W'));
        window->setToolTip(statusText, u"AddressBook: 1 record written to C:\\x.csv");
        HWND tip = ::FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
        for (; tip; tip = ::FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr))
            if (::GetWindow(tip, GW_OWNER) == dialog())
                tools = ::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0);
        window->end(1);
        return false;
    };
    EXPECT_EQ(run(desktopDialogTemplate), 1);
    EXPECT_TRUE(shortFits);
    EXPECT_FALSE(longFits);
    EXPECT_FALSE(wordFits);  // one word wider than the line
    EXPECT_EQ(tools, 1);
}

TEST(Win32Settings, ATextIsRememberedForTheUserInTheRegistry)
{
    // The key is deleted before and after, so the test starts with no value and leaves none. A
    // missing value reads as empty. The stored text, including its non-ASCII letters, comes back
    // unchanged and is a REG_SZ under the current user's Software key.
    Win32Backend backend;
    const std::u16string application = u"QZ7100Convert tests";
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QZ7100Convert tests");
    EXPECT_EQ(backend.setting(application, u"Folder"), u"");
    EXPECT_TRUE(backend.remember(application, u"Folder", u"D:\\\u0141\u00F3d\u017A"));
    EXPECT_EQ(backend.setting(application, u"Folder"), u"D:\\\u0141\u00F3d\u017A");
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\QZ7100Convert tests", L"Folder",
                             RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QZ7100Convert tests");
}

TEST(Win32ConverterDialog, OpensCentredWithTheCommaOptionAndIcon128)
{
    Win32Backend backend;
    // The timer inspects the open dialog and presses OK. The test then checks that the comma
    // option was selected on opening and that OK kept it. The frame must sit where centredPosition
    // puts it on the whole primary screen.
    ConverterDialog dialog(backend);
    UINT_PTR timer = ::SetTimer(nullptr, 0, 20, inspectConverter);
    EXPECT_EQ(dialog.doModal(), idOk);
    ::KillTimer(nullptr, timer);
    ASSERT_NE(converterWindow, nullptr);
    EXPECT_TRUE(converterChecked);
    EXPECT_EQ(dialog.decimalStyle(), DecimalStyle::comma);
    EXPECT_EQ(reinterpret_cast<IconHandle>(converterBigIcon), backend.loadIcon(128));
    int width = converterRect.right - converterRect.left;
    int height = converterRect.bottom - converterRect.top;
    Point centred = centredPosition(
        Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}, width, height);
    EXPECT_EQ(converterRect.left, centred.x);
    EXPECT_EQ(converterRect.top, centred.y);
}

}  // namespace
}  // namespace qz::ui
