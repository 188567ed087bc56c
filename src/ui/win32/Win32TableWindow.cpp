/*
 * Shows a modal, resizable Win32 window that presents a TableModel in an owner-data list view,
 * with a column of action buttons on the right and a status line below, plus the small modal
 * helpers it uses while running: message boxes, questions, a text prompt, a details report, the
 * clipboard and file choice. runModal builds the window and its children and stores a State
 * pointer in each window's user data so the static window procedures can reach it. It then pumps
 * its own message loop until State::done is set, either by close() or by a WM_CLOSE that
 * TableEvents::closing accepts. The list view pulls cell text from the model on demand, and State
 * tracks a current column beside the list's focused row, so keys, clicks and custom drawing give
 * cell-by-cell movement and an in-place EDIT whose text goes to TableEvents::cellEdited. state_
 * exists only while runModal runs, so the public setters do nothing outside it.
 */
#include "ui/win32/Win32TableWindow.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>

#include "ui/win32/Win32Backend.h"

namespace qz::ui {

namespace {

// Control IDs of the list and the status line. Each button gets buttonBase plus its action id, so
// WM_COMMAND can tell buttons apart from these controls and from IDCANCEL.
constexpr int listId = 10;
constexpr int statusId = 11;
constexpr int buttonBase = 1000;
// Private message posted when the editor loses focus, so the check runs after the focus change has
// finished.
constexpr UINT checkEditFocus = WM_APP + 1;
// Window class names. Each is registered at most once per process, because registration first
// checks GetClassInfoExW.
constexpr wchar_t tableClass[] = L"QZ7100ConvertRecords";
constexpr wchar_t askClass[] = L"QZ7100ConvertAskText";

// Copies UTF-16 units one for one; wchar_t is 16 bits on Windows, so no transcoding happens.
std::wstring toWide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::u16string fromWide(const std::wstring& text)
{
    return std::u16string(text.begin(), text.end());
}

// The buffer has room for the terminator that GetWindowTextW writes. It is then cut to the count
// actually copied, and a zero or negative result gives an empty string.
std::wstring windowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// The high bit of GetKeyState reports the key as down when the current message was queued, not the
// live physical state.
bool down(int key)
{
    return (::GetKeyState(key) & 0x8000) != 0;
}

// A chord with no special key gives 0; actionKey never compares that value because it tests for
// none first.
UINT virtualKeyOf(KeyChord::Special special)
{
    switch (special) {
    case KeyChord::up: return VK_UP;
    case KeyChord::down: return VK_DOWN;
    case KeyChord::insert: return VK_INSERT;
    case KeyChord::del: return VK_DELETE;
    case KeyChord::f3: return VK_F3;
    case KeyChord::none: break;
    }
    return 0;
}

// The message font of the system at its DPI, and its bold twin.
struct Fonts {
    // Both fonts are made from the system message font and are owned here; the destructor deletes
    // them.
    HFONT normal = nullptr;
    HFONT bold = nullptr;
    int dpi = 96;
    // dpi is read from the screen's vertical logical pixels and drives every scale() call.
    Fonts()
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        normal = ::CreateFontIndirectW(&metrics.lfMessageFont);
        LOGFONTW heavy = metrics.lfMessageFont;
        heavy.lfWeight = FW_BOLD;
        bold = ::CreateFontIndirectW(&heavy);
        HDC screen = ::GetDC(nullptr);
        dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    ~Fonts()
    {
        ::DeleteObject(normal);
        ::DeleteObject(bold);
    }
    // Copying is deleted because the destructor deletes both handles, and a copy would delete them
    // twice.
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    // Converts 96-dpi pixels to the screen's dpi: 8 stays 8 at 96 dpi and becomes 12 at 144 dpi.
    int scale(int pixels) const { return ::MulDiv(pixels, dpi, 96); }
};

// Selects the font into the window's DC, measures one line, then restores the previous font before
// releasing the DC.
SIZE textSize(HWND window, HFONT font, const std::wstring& text)
{
    HDC dc = ::GetDC(window);
    HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    return size;
}

}  // namespace

// Everything the running table window needs. Its address is the GWLP_USERDATA of the main window,
// the list and the editor, and it lives in state_ only while runModal runs.
struct Win32TableWindow::State {
    // Borrowed from runModal's reference arguments and not owned.
    TableModel* model = nullptr;
    TableEvents* events = nullptr;
    // runModal's actions in their given order. layout stacks the buttons in this order, and
    // actionKey lets the first matching chord win.
    std::vector<TableAction> actions;
    Fonts fonts;
    HWND window = nullptr;
    HWND list = nullptr;
    HWND status = nullptr;
    HWND edit = nullptr;
    // Maps an action id to its button. Only actions flagged as buttons appear, so enable ignores
    // the others and actionKey always runs them.
    std::map<int, HWND> buttons;
    AccessibleNames accessibleNames;
    // Width of the button column: the widest label plus padding, but never less than scale(88).
    int buttonWidth = 0;
    bool readOnly = false;
    // Set by close() or by an accepted WM_CLOSE; it ends runModal's loop.
    bool done = false;
    int column = 0;  // the current cell's column; the row is the list's focus
    // Cell of the editor that is or was open; -1 before the first edit. endEdit still uses editRow
    // after the editor is gone, to redraw that row.
    int editRow = -1;
    int editColumn = -1;
    std::wstring cell;  // the text the list view last asked for
    // The original procedures of the subclassed list and editor; messages that are not handled go
    // to them.
    WNDPROC listProcedure = nullptr;
    WNDPROC editProcedure = nullptr;

    // Puts the list at the top left, the buttons in a column at the right and the status line
    // across the bottom. For example, with client width 800 at 96 dpi and buttonWidth 88, the list
    // is 688 wide and the buttons sit at x 704.
    void layout()
    {
        RECT client{};
        ::GetClientRect(window, &client);
        const int margin = fonts.scale(8), gap = fonts.scale(4), height = fonts.scale(26);
        // The status height is one line of text ("Xg" covers ascent and descent) plus a little
        // padding.
        const int statusHeight =
            static_cast<int>(textSize(window, fonts.normal, L"Xg").cy) + fonts.scale(4);
        const int width = client.right, bottom = client.bottom;
        const int listWidth = std::max(0, width - 3 * margin - buttonWidth);
        const int listHeight = std::max(0, bottom - 3 * margin - statusHeight);
        ::MoveWindow(list, margin, margin, listWidth, listHeight, TRUE);
        int y = margin;
        for (const TableAction& action : actions) {
            auto found = buttons.find(action.id);
            // Actions without a button are skipped, so the stacked buttons leave no gaps.
            if (found == buttons.end())
                continue;
            ::MoveWindow(found->second, width - margin - buttonWidth, y, buttonWidth, height, TRUE);
            y += height + gap;
        }
        ::MoveWindow(status, margin, bottom - margin - statusHeight, width - 2 * margin,
                     statusHeight, TRUE);
    }

    // Returns -1 when no row has the focus.
    int focusedRow() const
    {
        return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               LVNI_FOCUSED));
    }

    // Only `row` selected, focused and in view, its cell in `at` current.
    void select(int row, int at)
    {
        // The first message, with index -1 and state 0, clears the selection and focus from every
        // row; the second sets both on `row`. The selection mark makes shift-extended selection
        // start from `row`.
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(&item));
        item.state = item.stateMask;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&item));
        ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, row);
        ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        // moveColumn(0) clamps `at` to the table, scrolls the cell into view and redraws the row's
        // frame.
        column = at;
        moveColumn(0);
    }

    void redrawRow(int row)
    {
        if (row >= 0)
            ::SendMessageW(list, LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
    }

    void moveColumn(int step)
    {
        // Clamps the column to the table, so a step past either edge stops there: with 5 columns,
        // column 4 plus 1 stays 4.
        column = std::clamp(column + step, 0, model->columnCount() - 1);
        const int row = focusedRow();
        RECT cellRect{};
        // LVM_GETSUBITEMRECT reads the subitem from top and the part wanted from left. For subitem
        // 0, LVIR_BOUNDS would give the whole row, so the label part is used instead.
        cellRect.top = column;
        cellRect.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
        if (row >= 0 &&
            ::SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&cellRect))) {
            RECT client{};
            ::GetClientRect(list, &client);
            // Scrolls right by any overflow, but the left edge wins. With client width 800, a cell
            // at 600..900 scrolls by 100 and one at -50..100 scrolls by -50. A cell at 100..1000
            // first gives 200, then 100-200 < 0 resets it to 100.
            int scroll = 0;
            if (cellRect.right > client.right)
                scroll = cellRect.right - client.right;
            if (cellRect.left - scroll < 0)
                scroll = cellRect.left;
            if (scroll != 0)
                ::SendMessageW(list, LVM_SCROLL, static_cast<WPARAM>(scroll), 0);
        }
        // The frame around the current cell is drawn at post-paint, so the row must be redrawn for
        // it to move.
        redrawRow(row);
    }

    // Opens the editor on the cell, with `text` or the cell's own text.
    void beginEdit(int row, int at, const std::wstring* text)
    {
        // Beeps and does nothing while an editor is already open, for a row out of range, when
        // read-only, or when the model refuses the cell.
        if (edit != nullptr || row < 0 || row >= model->rowCount() || readOnly ||
            !model->isEditable(row, at)) {
            ::MessageBeep(MB_OK);
            return;
        }
        // Scrolls first so the rectangle fetched next is the visible one. The editor is a child of
        // the list, so that rectangle needs no conversion.
        column = at;
        moveColumn(0);
        RECT cellRect{};
        cellRect.top = at;
        cellRect.left = at == 0 ? LVIR_LABEL : LVIR_BOUNDS;
        ::SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&cellRect));
        editRow = row;
        editColumn = at;
        // `text` comes from typing; a null `text` means the editor starts with the cell's own
        // text.
        const std::wstring start = text ? *text : toWide(model->cell(row, at));
        edit = ::CreateWindowExW(0, L"EDIT", start.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cellRect.left,
                                 cellRect.top, cellRect.right - cellRect.left,
                                 cellRect.bottom - cellRect.top, list, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.normal), TRUE);
        ::SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // User data is set before subclassing, so editKeys finds the State from the first message
        // it sees.
        editProcedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32TableWindow::State::editKeys)));
        // Typed text leaves the caret after the typed character; otherwise the whole text is
        // selected so typing replaces it.
        if (text)
            ::SendMessageW(edit, EM_SETSEL, start.size(), static_cast<LPARAM>(start.size()));
        else
            ::SendMessageW(edit, EM_SETSEL, 0, -1);
        ::SetFocus(edit);
    }

    void endEdit()
    {
        // edit is cleared before the window is destroyed. The destruction takes away the editor's
        // focus and posts checkEditFocus, which then finds no editor; actionKey and WM_SETFOCUS
        // also stop treating the editor as open.
        HWND closing = edit;
        edit = nullptr;
        if (closing != nullptr)
            ::DestroyWindow(closing);
        // Repaints the edited row so the model's current text shows in place of the editor.
        redrawRow(editRow);
        ::SetFocus(list);
    }

    // A refusal text from cellEdited keeps the editor open with its text; no refusal closes the
    // editor.
    void commitEdit()
    {
        if (edit == nullptr)
            return;
        const std::wstring text = windowText(edit);
        if (auto refusal = events->cellEdited(editRow, editColumn, fromWide(text))) {
            const std::wstring reason = toWide(*refusal);
            ::SetWindowTextW(status, reason.c_str());
            // The message box uses the table window's caption.
            const std::wstring caption = windowText(window);
            HWND keep = edit;
            edit = nullptr;  // the message box takes the focus: no cancel meanwhile
            ::MessageBoxW(window, reason.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
            // Restores the editor and selects all its text so the user can retype at once.
            edit = keep;
            ::SetFocus(edit);
            ::SendMessageW(edit, EM_SETSEL, 0, -1);
            return;
        }
        endEdit();
    }

    // The keys of the action table, wherever the focus is but in the
    // editor; Escape asks to close. True when the key was taken.
    bool actionKey(const MSG& message)
    {
        // Runs for every queued message before IsDialogMessage. Only key-downs count, and
        // WM_SYSKEYDOWN is included because Alt chords arrive that way.
        if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
            return false;
        if (edit != nullptr && (message.hwnd == edit || ::IsChild(edit, message.hwnd)))
            return false;
        // Only keys for this window and its children are taken. Message boxes and ask windows are
        // their own roots, so their keys pass through.
        if (::GetAncestor(message.hwnd, GA_ROOT) != window)
            return false;
        const auto key = static_cast<UINT>(message.wParam);
        const bool ctrl = down(VK_CONTROL), alt = down(VK_MENU), shift = down(VK_SHIFT);
        if (key == VK_ESCAPE && !ctrl && !alt) {
            // With the editor open, wherever the focus is just now, Escape
            // drops the edit; otherwise it asks to close the window.
            if (edit != nullptr)
                endEdit();
            else
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            return true;
        }
        // A letter chord needs Ctrl and a virtual key equal to the letter; a special chord needs
        // Ctrl up. A chord with neither never matches.
        for (const TableAction& action : actions) {
            const KeyChord& chord = action.key;
            bool match = false;
            if (chord.letter != 0)
                match = ctrl && key == chord.letter;
            else if (chord.special != KeyChord::none)
                match = !ctrl && key == virtualKeyOf(chord.special);
            // Alt and Shift must match the chord exactly, so Shift+F3 does not fire a plain F3
            // action.
            if (!match || alt != chord.alt || shift != chord.shift)
                continue;
            auto button = buttons.find(action.id);
            // When the action's button is disabled, the key is still consumed but no command runs.
            // An action without a button always runs.
            if (button == buttons.end() || ::IsWindowEnabled(button->second))
                events->command(action.id);
            return true;
        }
        return false;
    }

    // Subclass procedure of the in-place editor: Enter commits, Escape cancels, and losing focus
    // schedules a check.
    static LRESULT CALLBACK editKeys(HWND editor, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(editor, GWLP_USERDATA));
        WNDPROC previous = self->editProcedure;
        switch (message) {
        case WM_GETDLGCODE:
            // DLGC_WANTALLKEYS makes IsDialogMessage hand Enter and Escape to the editor instead
            // of treating them as the default button or IDCANCEL.
            return DLGC_WANTALLKEYS | ::CallWindowProcW(previous, editor, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                self->commitEdit();
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                self->endEdit();
                return 0;
            }
            break;
        case WM_CHAR:
            // Drops the character messages that TranslateMessage makes from Enter and Escape,
            // which were already handled as key-downs.
            if (wParam == L'\r' || wParam == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS:
            ::PostMessageW(self->window, checkEditFocus, 0, 0);
            break;
        default:
            break;
        }
        return ::CallWindowProcW(previous, editor, message, wParam, lParam);
    }

    // Subclass procedure of the list: adds cell-wise Home, End, Left and Right, F2 editing, and
    // edit-by-typing; everything else goes to the list view.
    static LRESULT CALLBACK listKeys(HWND listView, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(listView, GWLP_USERDATA));
        if (message == WM_KEYDOWN && down(VK_CONTROL) && !down(VK_MENU) &&
            (wParam == VK_HOME || wParam == VK_END)) {
            // The first or the last cell of the table, as a table has it.
            const int rows = self->model->rowCount();
            // With no rows the key is still consumed and nothing moves.
            if (rows > 0)
                self->select(wParam == VK_HOME ? 0 : rows - 1,
                             wParam == VK_HOME ? 0 : self->model->columnCount() - 1);
            return 0;
        }
        if (message == WM_KEYDOWN && !down(VK_CONTROL) && !down(VK_MENU)) {
            switch (wParam) {
            case VK_HOME:
                // The first or the last cell of the row.
                self->moveColumn(-self->column);
                return 0;
            case VK_END:
                // Adding columnCount overshoots, and the clamp in moveColumn settles on the last
                // column.
                self->moveColumn(self->model->columnCount());
                return 0;
            // Left and Right are kept from the list view, which would otherwise scroll
            // horizontally instead of changing cell.
            case VK_LEFT:
                self->moveColumn(-1);
                return 0;
            case VK_RIGHT:
                self->moveColumn(+1);
                return 0;
            case VK_F2:
                self->beginEdit(self->focusedRow(), self->column, nullptr);
                return 0;
            default:
                break;
            }
        }
        // Only printable characters typed without Ctrl start an edit. DEL and characters below
        // space, such as Backspace, Tab and Enter, go to the list view.
        if (message == WM_CHAR && wParam >= 0x20 && wParam != 0x7F && !down(VK_CONTROL)) {
            // Typing starts the editor with what was typed.
            const std::wstring typed(1, static_cast<wchar_t>(wParam));
            self->beginEdit(self->focusedRow(), self->column, &typed);
            return 0;
        }
        // Up, Down, Page keys and the rest keep the list's own row movement; the current column
        // stays the same across rows.
        return ::CallWindowProcW(self->listProcedure, listView, message, wParam, lParam);
    }

    // Handles the list's notifications: cell text, custom drawing, clicks and column clicks.
    // Notifications from any other control return 0.
    LRESULT notify(NMHDR* header)
    {
        if (header->hwndFrom != list)
            return 0;
        switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            // The copy is truncated to fit the list's buffer: with cchTextMax 260, a 300-character
            // cell gives 259 characters and a terminator.
            if ((info->item.mask & LVIF_TEXT) != 0 && info->item.cchTextMax > 0) {
                cell = toWide(model->cell(info->item.iItem, info->item.iSubItem));
                const std::size_t count =
                    std::min(cell.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
                std::copy_n(cell.c_str(), count, info->item.pszText);
                info->item.pszText[count] = L'\0';
            }
            return 0;
        }
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
            switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                return CDRF_NOTIFYITEMDRAW;
            case CDDS_ITEMPREPAINT: {
                // Post-paint is requested for every item so the cell frame can be drawn.
                LRESULT result = CDRF_NOTIFYPOSTPAINT;
                // Header rows of the model are drawn in the bold font.
                if (model->isHeaderRow(static_cast<int>(draw->nmcd.dwItemSpec))) {
                    ::SelectObject(draw->nmcd.hdc, fonts.bold);
                    result |= CDRF_NEWFONT;
                }
                return result;
            }
            case CDDS_ITEMPOSTPAINT: {
                // The current cell: a frame around it.
                const int row = static_cast<int>(draw->nmcd.dwItemSpec);
                // The frame appears only on the focused row, and only while the list itself has
                // the focus; it vanishes when a button or the editor has it.
                if (row != focusedRow() || ::GetFocus() != list)
                    return CDRF_DODEFAULT;
                RECT cellRect{};
                cellRect.top = column;
                cellRect.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
                if (::SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(&cellRect)))
                    ::FrameRect(draw->nmcd.hdc, &cellRect,
                                static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
                return CDRF_DODEFAULT;
            }
            default:
                return CDRF_DODEFAULT;
            }
        }
        case NM_CLICK:
        case NM_DBLCLK: {
            auto* item = reinterpret_cast<NMITEMACTIVATE*>(header);
            // iSubItem is below 0 when the click missed every cell, so the column stays the same.
            if (item->iSubItem >= 0)
                column = item->iSubItem;
            redrawRow(item->iItem);
            if (header->code == NM_DBLCLK)
                beginEdit(item->iItem, column, nullptr);
            return 0;
        }
        case LVN_COLUMNCLICK:
            // Only the column index is passed on; what a column click does is up to the events.
            events->columnClicked(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
            return 0;
        default:
            return 0;
        }
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // WM_NCCREATE is the first message that carries lpCreateParams, here the State that
        // runModal passes.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // list is null until runModal has made every child and again from just before destruction.
        // In those times, WM_SIZE and all other messages go to DefWindowProc alone.
        if (self == nullptr || self->list == nullptr)
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        switch (message) {
        case WM_SIZE:
            self->layout();
            return 0;
        case WM_COMMAND:
            // Button IDs are buttonBase plus the action id, so subtracting gives the action back.
            if (LOWORD(wParam) >= buttonBase && HIWORD(wParam) == BN_CLICKED) {
                self->events->command(LOWORD(wParam) - buttonBase);
                return 0;
            }
            // IDCANCEL, which IsDialogMessage sends for Escape, closes the editor if one is open
            // and otherwise asks to close, the same as actionKey's Escape.
            if (LOWORD(wParam) == IDCANCEL) {
                if (self->edit != nullptr)
                    self->endEdit();
                else
                    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_NOTIFY:
            return self->notify(reinterpret_cast<NMHDR*>(lParam));
        case WM_SETFOCUS:
            // Activated again (after a message box, a question, Find): the
            // keys go to the table, or to the cell being edited.
            ::SetFocus(self->edit != nullptr ? self->edit : self->list);
            return 0;
        case checkEditFocus:
            // Ends the edit only when the focus moved to another window inside this one. Focus
            // taken by another top-level window, such as a message box, leaves the editor open.
            if (self->edit != nullptr && ::GetFocus() != self->edit &&
                ::GetAncestor(::GetFocus(), GA_ROOT) == hwnd)
                self->endEdit();
            return 0;
        // The window is never destroyed here. closing() can refuse, and once done is true it stays
        // true; runModal's loop then ends.
        case WM_CLOSE:
            if (self->edit != nullptr)
                self->endEdit();
            if (self->done || self->events->closing())
                self->done = true;
            return 0;
        default:
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
};

Win32TableWindow::Win32TableWindow() = default;

Win32TableWindow::~Win32TableWindow() = default;

void Win32TableWindow::runModal(DialogWindow* owner, TableModel& model, TableEvents& events,
                                std::span<const TableAction> actions)
{
    // Loads the list view class of the common controls before one is created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Registers the class only on the first call in the process; later runs reuse it.
    if (!::GetClassInfoExW(module, tableClass, &windowClass)) {
        windowClass = WNDCLASSEXW{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &State::procedure;
        windowClass.hInstance = module;
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = tableClass;
        windowClass.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(128));
        ::RegisterClassExW(&windowClass);
    }
    // state_ exists from here until the end of the run, and every public member checks for it.
    state_ = std::make_unique<State>();
    State& state = *state_;
    state.model = &model;
    state.events = &events;
    state.actions.assign(actions.begin(), actions.end());
    // The owner is cast to Win32DialogWindow to get its native handle.
    HWND ownerWindow =
        owner ? reinterpret_cast<HWND>(static_cast<Win32DialogWindow*>(owner)->handle()) : nullptr;

    // Passing &state lets the procedure store it at WM_NCCREATE. The 800 by 600 size is replaced
    // once the content is measured.
    state.window = ::CreateWindowExW(WS_EX_CONTROLPARENT, tableClass, L"", WS_OVERLAPPEDWINDOW,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, ownerWindow, nullptr,
                                     module, &state);
    // If the window cannot be made, the method returns before the owner is disabled or
    // windowOpened is called.
    if (state.window == nullptr) {
        state_.reset();
        return;
    }
    HWND list = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0,
        0, 0, state.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(listId)), module, nullptr);
    ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(state.fonts.normal), TRUE);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // The width of "x" serves as the unit for minimum column widths.
    const int letter = static_cast<int>(textSize(list, state.fonts.normal, L"x").cx);
    int columnsWidth = 0;
    for (int column = 0; column < model.columnCount(); ++column) {
        std::wstring title = toWide(model.columnTitle(column));
        LVCOLUMNW info{};
        info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        // A column is its title width plus 3 units, but at least 24 units for the first column and
        // 12 for the others. With a 7-pixel unit and a 50-pixel title, that gives 168 and 84.
        const int wide = column == 0 ? 24 : 12;
        info.cx = std::max(static_cast<int>(textSize(list, state.fonts.normal, title).cx) + 3 * letter,
                           wide * letter);
        info.pszText = title.data();
        info.iSubItem = column;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&info));
        columnsWidth += info.cx;
    }
    ::SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(model.rowCount()), 0);
    ::SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // The list is subclassed only after its user data holds the State, which listKeys reads on
    // every message.
    state.listProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&State::listKeys)));

    for (const TableAction& action : actions) {
        if (!action.button)
            continue;
        std::wstring label = toWide(action.label);
        // For example, an 80-pixel label at 96 dpi needs 104 pixels, and the widest label sets the
        // column width.
        state.buttonWidth =
            std::max<int>(state.buttonWidth, textSize(list, state.fonts.normal, label).cx +
                                                 state.fonts.scale(24));
        HWND button = ::CreateWindowExW(
            0, L"BUTTON", label.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
            0, 0, state.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttonBase + action.id)),
            module, nullptr);
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.fonts.normal), TRUE);
        state.buttons[action.id] = button;
        if (!action.accessibleName.empty())
            state.accessibleNames.name(reinterpret_cast<std::intptr_t>(button),
                                       action.accessibleName);
    }
    state.buttonWidth = std::max(state.buttonWidth, state.fonts.scale(88));
    state.status = ::CreateWindowExW(
        0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0,
        0, state.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(statusId)), module, nullptr);
    ::SendMessageW(state.status, WM_SETFONT, reinterpret_cast<WPARAM>(state.fonts.normal), TRUE);
    // Setting list last turns on the main procedure, now that every child exists.
    state.list = list;

    // Every column in view where the screen allows.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int screenWidth = work.right - work.left, screenHeight = work.bottom - work.top;
    const int rowHeight =
        static_cast<int>(textSize(list, state.fonts.normal, L"Xg").cy) + state.fonts.scale(6);
    // Tall enough for the column of buttons and the status line.
    const int buttonsHeight =
        static_cast<int>(state.buttons.size()) * state.fonts.scale(30) + state.fonts.scale(60);
    // The client width holds every column plus the buttons, clamped between scale(640) and 90% of
    // the work area. The height is 28 rows capped at 80% of the work area, but at least
    // buttonsHeight. For example, 800 of columns plus 88 of buttons at 96 dpi gives 948.
    RECT frame{0, 0,
               std::clamp(columnsWidth + state.buttonWidth + state.fonts.scale(60),
                          state.fonts.scale(640), screenWidth * 9 / 10),
               std::max(std::min(28 * rowHeight, screenHeight * 8 / 10), buttonsHeight)};
    ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    // After the frame is added, the size is capped to the work area and the window is centred in
    // it.
    const int width = std::min<int>(frame.right - frame.left, screenWidth);
    const int height = std::min<int>(frame.bottom - frame.top, screenHeight);
    ::SetWindowPos(state.window, nullptr, work.left + (screenWidth - width) / 2,
                   work.top + (screenHeight - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    state.layout();
    // Uses the public select to focus and select the first row and cell when the table has rows.
    if (model.rowCount() > 0)
        select({0}, 0);
    // windowOpened runs after layout and the first selection, but before the window is shown.
    events.windowOpened();

    // Disabling the owner makes the window modal to it.
    if (ownerWindow != nullptr)
        ::EnableWindow(ownerWindow, FALSE);
    ::ShowWindow(state.window, SW_SHOW);
    ::SetForegroundWindow(state.window);
    ::SetFocus(list);
    MSG message;
    bool quit = false;
    while (!state.done) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW gives 0 for WM_QUIT and -1 on error. A WM_QUIT is remembered so it can be
        // posted again after cleanup.
        if (got <= 0) {
            quit = got == 0;
            break;
        }
        // A key taken as an action is never dispatched, so the list does not also act on it.
        if (state.actionKey(message))
            continue;
        // IsDialogMessageW gives Tab movement between the list and the buttons.
        if (!::IsDialogMessageW(state.window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // The owner is re-enabled before this window is destroyed, so activation can return to it.
    if (ownerWindow != nullptr) {
        ::EnableWindow(ownerWindow, TRUE);
        ::SetActiveWindow(ownerWindow);
    }
    state.list = nullptr;  // the procedure takes nothing more
    // Accessible names are cleared while the buttons they name still exist.
    state.accessibleNames.clear();
    ::DestroyWindow(state.window);
    state_.reset();
    // Posting WM_QUIT again with its exit code lets the enclosing message loop end too.
    if (quit)
        ::PostQuitMessage(static_cast<int>(message.wParam));
}

// WM_NULL wakes the GetMessageW call so the loop sees done; this can be called from within an
// event callback.
void Win32TableWindow::close()
{
    if (state_) {
        state_->done = true;
        ::PostMessageW(state_->window, WM_NULL, 0, 0);
    }
}

void Win32TableWindow::setCaption(std::u16string_view caption)
{
    if (state_)
        ::SetWindowTextW(state_->window, toWide(caption).c_str());
}

void Win32TableWindow::setStatus(std::u16string_view text)
{
    if (state_)
        ::SetWindowTextW(state_->status, toWide(text).c_str());
}

// An action without a button is not affected; for one with a button, actionKey also honours the
// disabled state.
void Win32TableWindow::enable(int actionId, bool enabled)
{
    if (!state_)
        return;
    auto found = state_->buttons.find(actionId);
    if (found != state_->buttons.end())
        ::EnableWindow(found->second, enabled ? TRUE : FALSE);
}

// Read-only is checked only when an editor opens, so an editor already open stays open.
void Win32TableWindow::setReadOnly(bool readOnly)
{
    if (state_)
        state_->readOnly = readOnly;
}

// LVSICF_NOSCROLL keeps the scroll position, and invalidating the list makes every visible row ask
// for its text again.
void Win32TableWindow::reload()
{
    if (!state_)
        return;
    ::SendMessageW(state_->list, LVM_SETITEMCOUNT, static_cast<WPARAM>(state_->model->rowCount()),
                   LVSICF_NOSCROLL);
    ::InvalidateRect(state_->list, nullptr, TRUE);
}

// Walks the selected rows from -1 upward. When none is selected it falls back to the focused row,
// and it returns empty when there is neither.
std::vector<int> Win32TableWindow::selectedRows() const
{
    std::vector<int> rows;
    if (!state_)
        return rows;
    int row = -1;
    while ((row = static_cast<int>(::SendMessageW(state_->list, LVM_GETNEXTITEM,
                                                  static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0)
        rows.push_back(row);
    if (rows.empty() && currentRow() >= 0)
        rows.push_back(currentRow());
    return rows;
}

int Win32TableWindow::currentRow() const
{
    return state_ ? state_->focusedRow() : -1;
}

int Win32TableWindow::currentColumn() const
{
    return state_ ? state_->column : -1;
}

// Clears all selection and focus, selects every row given, and focuses and marks the first one. An
// empty list of rows does nothing.
void Win32TableWindow::select(const std::vector<int>& rows, int column)
{
    if (!state_ || rows.empty())
        return;
    HWND list = state_->list;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        item.stateMask = LVIS_SELECTED | (i == 0 ? LVIS_FOCUSED : 0u);
        item.state = item.stateMask;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(rows[i]),
                       reinterpret_cast<LPARAM>(&item));
    }
    ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, rows.front());
    ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(rows.front()), FALSE);
    // Negative columns become 0, and moveColumn clamps from above.
    state_->column = std::max(column, 0);
    state_->moveColumn(0);
}

// Returns an empty string when the clipboard cannot be opened or holds no Unicode text. Outside a
// run, the clipboard opens without an owner window.
std::u16string Win32TableWindow::clipboardText() const
{
    std::u16string text;
    if (!::OpenClipboard(state_ ? state_->window : nullptr))
        return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const char16_t*>(::GlobalLock(data))) {
            // Copies up to the first null unit.
            text = units;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void Win32TableWindow::setClipboardText(std::u16string_view text)
{
    if (!::OpenClipboard(state_ ? state_->window : nullptr))
        return;
    ::EmptyClipboard();
    // Allocates one extra unit for the terminator.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (memory != nullptr) {
        auto* units = static_cast<char16_t*>(::GlobalLock(memory));
        std::copy(text.begin(), text.end(), units);
        units[text.size()] = u'\0';
        ::GlobalUnlock(memory);
        // Once SetClipboardData succeeds the clipboard owns the memory; on failure it is freed
        // here.
        if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

// Uses the table's caption when running, and no owner and an empty caption otherwise.
void Win32TableWindow::tell(std::u16string_view text)
{
    HWND window = state_ ? state_->window : nullptr;
    const std::wstring caption = window ? windowText(window) : std::wstring();
    ::MessageBoxW(window, toWide(text).c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Returns the index of the pressed button in `buttons`; closing or cancelling gives the last
// index.
int Win32TableWindow::ask(std::u16string_view text, std::span<const std::u16string_view> buttons)
{
    HWND window = state_ ? state_->window : nullptr;
    const std::wstring caption = window ? windowText(window) : std::wstring();
    const std::wstring question = toWide(text);
    // A task dialog with the buttons' own words (comctl32 6), found at run
    // time; without it a message box whose buttons stand for them in order.
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // GetModuleHandleW does not load comctl32; the task dialog is used only if it is already
    // loaded and exports TaskDialogIndirect.
    HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    auto taskDialog = comctl ? reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void*>(
                                   ::GetProcAddress(comctl, "TaskDialogIndirect")))
                             : nullptr;
    const int count = static_cast<int>(buttons.size());
    if (taskDialog != nullptr) {
        std::vector<std::wstring> labels;
        for (std::u16string_view label : buttons)
            labels.push_back(toWide(label));
        // made is filled only after labels is complete, since growing labels could move the
        // strings its pointers refer to.
        std::vector<TASKDIALOG_BUTTON> made;
        for (int i = 0; i < count; ++i)
            made.push_back({100 + i, labels[static_cast<std::size_t>(i)].c_str()});
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = window;
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.pszWindowTitle = caption.c_str();
        config.pszMainIcon = TD_WARNING_ICON;
        config.pszContent = question.c_str();
        config.cButtons = static_cast<UINT>(count);
        config.pButtons = made.data();
        // The first button, ID 100, is the default.
        config.nDefaultButton = 100;
        int pressed = 0;
        if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr)))
            return pressed >= 100 && pressed < 100 + count ? pressed - 100 : count - 1;
    }
    // Fallback: with three buttons, Yes, No and Cancel give 0, 1 and 2; with two, OK and Cancel
    // give 0 and 1.
    const UINT style = count >= 3 ? MB_YESNOCANCEL : MB_OKCANCEL;
    const int pressed =
        ::MessageBoxW(window, question.c_str(), caption.c_str(), style | MB_ICONQUESTION);
    if (pressed == IDYES || pressed == IDOK)
        return 0;
    if (pressed == IDNO)
        return 1;
    return count - 1;
}

namespace {

// The small window of askText: a prompt, a line to type in, OK and Cancel.
struct AskState {
    // Shared by askText and tellWithDetails; done ends runAsk's loop, and ok and text carry the
    // answer.
    HWND edit = nullptr;
    bool done = false;
    bool ok = false;
    std::wstring text;

    // The class procedure of both small windows. Once the window has its AskState, OK, Cancel and
    // closing finish it.
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<AskState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr && message == WM_COMMAND &&
            (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            // The text is read here while the editor still exists, before runAsk destroys the
            // window.
            self->ok = LOWORD(wParam) == IDOK;
            if (self->ok && self->edit)
                self->text = windowText(self->edit);
            self->done = true;
            return 0;
        }
        // The close box finishes the window with ok still false, the same as Cancel.
        if (self != nullptr && message == WM_CLOSE) {
            self->done = true;
            return 0;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

// The class of the small windows of askText and tellWithDetails.
void registerAskClass(HINSTANCE module)
{
    // Registers the class only the first time; askText and tellWithDetails both call this.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!::GetClassInfoExW(module, askClass, &windowClass)) {
        windowClass = WNDCLASSEXW{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &AskState::procedure;
        windowClass.hInstance = module;
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = askClass;
        ::RegisterClassExW(&windowClass);
    }
}

// Runs the small window `window`, modal to `owner`, until it is done.
void runAsk(HWND window, HWND owner, HWND focus, AskState& ask)
{
    // The same modal loop as runModal, minus action keys. Escape and Enter reach AskState as
    // IDCANCEL and the default button's IDOK through IsDialogMessageW.
    if (owner)
        ::EnableWindow(owner, FALSE);
    ::ShowWindow(window, SW_SHOW);
    ::SetFocus(focus);
    MSG message;
    bool quit = false;
    while (!ask.done) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            quit = got == 0;
            break;
        }
        if (!::IsDialogMessageW(window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (owner) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
    ::DestroyWindow(window);
    // Posts WM_QUIT again with its exit code so the outer loop ends too.
    if (quit)
        ::PostQuitMessage(static_cast<int>(message.wParam));
}

// A small window of askText or tellWithDetails: `width` by `height` inside
// its frame, centred over `owner`, with the owner's caption; its children in
// the window's font.
struct AskWindow {
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    HWND owner;
    HWND window = nullptr;
    // Each AskWindow has its own fonts. They outlive the window because runAsk destroys it before
    // the AskWindow leaves scope.
    Fonts fonts;

    explicit AskWindow(HWND ownerWindow) : owner(ownerWindow) {}

    // Makes the window; false when it could not be made.
    bool open(AskState& ask, int width, int height)
    {
        registerAskClass(module);
        // The small window takes the owner's caption, or none without an owner.
        const std::wstring caption = owner ? windowText(owner) : std::wstring();
        // width and height are client sizes; AdjustWindowRectEx turns them into the frame size.
        RECT frame{0, 0, width, height};
        const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
        RECT at{};
        if (owner)
            ::GetWindowRect(owner, &at);
        // Centres the frame over the owner's rectangle. &ask reaches AskState::procedure through
        // WM_NCCREATE.
        window = ::CreateWindowExW(
            WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, askClass, caption.c_str(), style,
            at.left + ((at.right - at.left) - (frame.right - frame.left)) / 2,
            at.top + ((at.bottom - at.top) - (frame.bottom - frame.top)) / 2,
            frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, module, &ask);
        return window != nullptr;
    }

    // Makes a visible child of the small window with the given control ID and gives it the normal
    // font.
    HWND child(const wchar_t* kind, const std::wstring& text, DWORD exStyle, DWORD more, int id,
               int x, int y, int w, int h)
    {
        HWND made = ::CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | more, x,
                                      y, w, h, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module,
                                      nullptr);
        ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.normal), TRUE);
        return made;
    }
};

}  // namespace

// Returns the typed text on OK, or nullopt on Cancel, close, or when the window cannot be made.
std::optional<std::u16string> Win32TableWindow::askText(std::u16string_view prompt,
                                                        std::u16string_view initial)
{
    AskState ask;
    AskWindow small(state_ ? state_->window : nullptr);
    const Fonts& scale = small.fonts;
    const int margin = scale.scale(10), line = scale.scale(24), button = scale.scale(88);
    // At 96 dpi the client is 380 by 106: three margins, two lines and a 28-pixel button row.
    const int width = scale.scale(380), height = 3 * margin + 2 * line + scale.scale(28);
    if (!small.open(ask, width, height))
        return std::nullopt;
    small.child(L"STATIC", toWide(prompt), 0, SS_LEFT | SS_NOPREFIX, -1, margin, margin,
                width - 2 * margin, line);
    ask.edit = small.child(L"EDIT", toWide(initial), WS_EX_CLIENTEDGE, WS_TABSTOP | ES_AUTOHSCROLL,
                           100, margin, margin + line, width - 2 * margin, line);
    // At 96 dpi, OK sits at x 184 and Cancel at x 282, each 88 wide with a 10-pixel gap.
    small.child(L"BUTTON", L"OK", 0, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
                width - 2 * (button + margin), height - margin - scale.scale(26), button,
                scale.scale(26));
    small.child(L"BUTTON", L"Cancel", 0, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
                width - button - margin, height - margin - scale.scale(26), button,
                scale.scale(26));
    ::SendMessageW(ask.edit, EM_SETSEL, 0, -1);
    // The editor gets the first focus, with its initial text selected.
    runAsk(small.window, small.owner, ask.edit, ask);
    if (!ask.ok)
        return std::nullopt;
    return fromWide(ask.text);
}

void Win32TableWindow::tellWithDetails(std::u16string_view text, std::u16string_view details)
{
    AskState ask;
    AskWindow small(state_ ? state_->window : nullptr);
    const Fonts& scale = small.fonts;
    // The edit control wants CR LF between lines.
    std::wstring lines;
    // Turns each LF into CR LF; other characters are copied unchanged.
    for (char16_t c : details) {
        if (c == u'\n')
            lines += L'\r';
        lines += static_cast<wchar_t>(c);
    }
    const int margin = scale.scale(10), line = scale.scale(24), button = scale.scale(88);
    const int width = scale.scale(560), box = scale.scale(260);
    // At 96 dpi the client is 560 by 350: four margins, the text line, the report box and the
    // button.
    const int height = 4 * margin + line + box + scale.scale(26);
    if (!small.open(ask, width, height))
        return;
    small.child(L"STATIC", toWide(text), 0, SS_LEFT | SS_NOPREFIX, -1, margin, margin,
                width - 2 * margin, line);
    HWND report = small.child(L"EDIT", L"", WS_EX_CLIENTEDGE,
                              WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                              100, margin, 2 * margin + line, width - 2 * margin, box);
    // A report of any length: no limit of 32,767 characters.
    ::SendMessageW(report, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowTextW(report, lines.c_str());
    // The only button, OK, gets the focus, so Enter or Escape closes the window.
    HWND ok = small.child(L"BUTTON", L"OK", 0, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
                          width - button - margin, height - margin - scale.scale(26), button,
                          scale.scale(26));
    runAsk(small.window, small.owner, ok, ask);
}

// Passes the table window as an integer handle, or 0 when no table window is running.
std::optional<std::u16string> Win32TableWindow::chooseFile(std::u16string_view title,
                                                           std::u16string_view kinds,
                                                           std::span<const std::u16string> patterns)
{
    const std::intptr_t owner = state_ ? reinterpret_cast<std::intptr_t>(state_->window) : 0;
    return chooseFolderOrFile(owner, title, {}, false, kinds, patterns);
}

}  // namespace qz::ui
