// The backend-neutral dialog framework, on a scripted fake backend.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>

#include "platform/FileFailure.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/Geometry.h"

namespace qz::ui {
namespace {

using test::MessageRecorder;

// A window whose "user" is a script: runModal calls initDialog, then the
// script, which gives commands through `events` until something ends it.
class FakeWindow final : public DialogWindow {
public:
    using Script = std::function<void(FakeWindow&, DialogEvents&)>;
    // Each window takes a copy of the backend's script when it is created, so a test that sets
    // backend.script again affects only dialogs it creates afterwards.
    explicit FakeWindow(Script script) : script_(std::move(script)) {}

    // Every automatic radio button of the template enters `checks` as unchecked before initDialog
    // runs. The dialog's data exchange then finds the whole group, and select() has entries to
    // clear. The script runs only if initDialog did not already end the window. This is how an
    // opening that fails with end(-1) skips the script.
    int runModal(const DialogTemplate& dialogTemplate, DialogEvents& events,
                 DialogWindow*) override
    {
        for (const ControlTemplate& control : dialogTemplate.controls)
            if (control.kind == ControlKind::autoRadioButton)
                checks[control.id] = false;
        initResult = events.initDialog();
        if (!ended && script_)
            script_(*this, events);
        return ended ? result : 99;  // 99: the script forgot to end it
    }
    // Only the first end counts. A Cancel that follows an OK, or a second end, keeps the first
    // result, as a real modal dialog would.
    void end(int value) override
    {
        if (!ended) {
            ended = true;
            result = value;
        }
    }
    // Uses find rather than operator[], so asking about a button that never entered the map (such
    // as 100 or 4711) reads as unchecked and leaves `checks` unchanged.
    bool isChecked(int id) const override
    {
        auto found = checks.find(id);
        return found != checks.end() && found->second;
    }
    void setChecked(int id, bool checked) override { checks[id] = checked; }
    void setIcon(IconSize, IconHandle) override {}
    Rect screenRect() const override { return {0, 0, 800, 600}; }
    Rect windowRect() const override { return {0, 0, 100, 50}; }
    void move(Point) override {}
    void setCaption(std::u16string_view) override {}
    void setControlText(int, std::u16string_view) override {}
    void addShortcut(char16_t, int) override {}

    // A click on a radio button of the group as an automatic one does it.
    void select(int id)
    {
        // Walks only the ids already in the map, which are the radio buttons and anything
        // setChecked added. select(0), or an id that is not in the map, clears every button;
        // select(20) clears 10, 11 and 12 together.
        for (auto& [control, checked] : checks)
            checked = control == id;
    }

    // Keyed by control id; true means checked.
    std::map<int, bool> checks;
    bool initResult = false;
    bool ended = false;
    int result = 0;

private:
    Script script_;
};

// Records each message box with its owner and counts created windows and message loops.
// runMessageLoop answers 7, so a test can see that Application::run passes the loop's result
// through.
class FakeBackend final : public Backend {
public:
    std::unique_ptr<DialogWindow> createDialogWindow() override
    {
        ++windowsCreated;
        return std::make_unique<FakeWindow>(script);
    }
    IconHandle loadIcon(int) override { return 0; }
    void messageBox(DialogWindow* owner, std::u16string_view caption, std::u16string_view text,
                    MessageKind kind) override
    {
        boxes.push_back({owner, std::u16string(caption), std::u16string(text), kind});
    }
    int runMessageLoop() override
    {
        ++loops;
        return 7;
    }
    // Folder choice and settings are inert: empty texts, and remember reports that nothing was
    // stored.
    std::u16string chooseFolder(DialogWindow*, std::u16string_view, std::u16string_view) override
    {
        return {};
    }
    std::u16string setting(std::u16string_view, std::u16string_view) override { return {}; }
    bool remember(std::u16string_view, std::u16string_view, std::u16string_view) override
    {
        return false;
    }

    // One entry per messageBox call; `owner` lets a test check whether a box belonged to the open
    // dialog or to no window.
    struct Box {
        DialogWindow* owner;
        std::u16string caption;
        std::u16string text;
        MessageKind kind;
    };
    FakeWindow::Script script;
    std::vector<Box> boxes;
    int windowsCreated = 0;
    int loops = 0;
};

// Two radio groups: the first is walked from 10 over a push button (passed
// over) up to the static text that starts the next group.
constexpr std::array<ControlTemplate, 7> controls = {{
    {100, ControlKind::pushButton, u"Run", 0, 0, 10, 10, false, true},
    {10, ControlKind::autoRadioButton, u"a", 0, 0, 10, 10, true, false},
    {11, ControlKind::autoRadioButton, u"b", 0, 0, 10, 10, false, false},
    {idOk, ControlKind::pushButton, u"OK", 0, 0, 10, 10, false, true},
    {12, ControlKind::autoRadioButton, u"c", 0, 0, 10, 10, false, false},
    {idStatic, ControlKind::staticLeft, u"label", 0, 0, 10, 10, true, false},
    {20, ControlKind::autoRadioButton, u"other", 0, 0, 10, 10, false, false},
}};
// The template's control list is the seven-control array above; that array's order is the walk
// order of the radio group.
const DialogTemplate testTemplate = {1, u"Test", 0, 0, 0, 0, 100, 50, u"System", 8, controls};

// Binds one radio group, starting at `firstRadio_`, to `option` and answers clicks on control 100
// with onRun.
class TestDialog : public Dialog {
public:
    // The default 10 starts the group at radio "a". A number that names no control, such as 999,
    // makes the opening fail.
    TestDialog(Backend& backend, int firstRadio = 10) : Dialog(testTemplate, backend), firstRadio_(firstRadio) {}

    // Starts at 2, neither 0 nor -1, so a test can tell whether OK or Cancel wrote the selection
    // back into it.
    int option = 2;
    std::vector<int> optionsSeen;
    std::function<void()> action;

protected:
    std::span<const CommandEntry> commandTable() const override
    {
        // Matches only a click on 100. The same control with another notification code, such as 5,
        // finds no entry and is ignored.
        static const std::array<CommandEntry, 1> table = {{
            {100, notifyClicked, commandHandler(&TestDialog::onRun)},
        }};
        return table;
    }
    // On opening, the exchange sets the buttons from `option`. With updateData(true) it reads the
    // selected button's number back into `option`.
    void doDataExchange(DataExchange& exchange) override { exchange.radio(firstRadio_, option); }

private:
    // Reads the buttons before recording, so each entry shows the selection at the moment of the
    // click. `action` runs after the push_back, so a throwing action has still added its entry.
    void onRun()
    {
        updateData(true);
        optionsSeen.push_back(option);
        if (action)
            action();
    }
    int firstRadio_;
};

// The script copies `checks` right after initDialog. Option 2 counts 10 as 0 and 11 as 1, passes
// over the OK button, and lands on 12. The walk stops at the group-starting static, so 20 stays
// clear.
TEST(RadioGroup, FieldsSelectTheButtonWithTheirNumberAndClearTheOthers)
{
    FakeBackend backend;
    std::map<int, bool> seen;
    backend.script = [&](FakeWindow& window, DialogEvents& events) {
        seen = window.checks;
        events.command(idCancel, notifyClicked);
    };
    TestDialog dialog(backend);
    dialog.option = 2;  // the third radio button of the walk: 12, after the OK button
    EXPECT_EQ(dialog.doModal(), idCancel);
    EXPECT_EQ(seen, (std::map<int, bool>{{10, false}, {11, false}, {12, true}, {20, false}}));
}

// Selecting 20 or nothing leaves no button of the walked group checked, so the exchange reads -1
// in both cases.
TEST(RadioGroup, ControlsGiveTheNumberOfTheSelectedButtonInWalkOrder)
{
    struct Case {
        int selected;
        int expected;
    };
    for (Case c : {Case{10, 0}, Case{11, 1}, Case{12, 2}, Case{20, -1}, Case{0, -1}}) {
        FakeBackend backend;
        backend.script = [&](FakeWindow& window, DialogEvents& events) {
            window.select(c.selected);
            events.command(100, notifyClicked);
            events.command(idCancel, notifyClicked);
        };
        TestDialog dialog(backend);
        dialog.doModal();
        EXPECT_EQ(dialog.optionsSeen, std::vector<int>{c.expected}) << "selected " << c.selected;
    }
}

// The unknown first radio makes initDialog end the window with -1, so FakeWindow never runs the
// script. doModal reports that -1 instead of the 99 of an unended window.
TEST(RadioGroup, AnUnknownFirstControlFailsTheOpeningWithMinusOne)
{
    FakeBackend backend;
    bool scriptRan = false;
    backend.script = [&](FakeWindow&, DialogEvents&) { scriptRan = true; };
    TestDialog dialog(backend, 999);
    EXPECT_EQ(dialog.doModal(), -1);
    EXPECT_FALSE(scriptRan);
}

// OK runs the exchange, so selecting 10 gives option 0. Cancel skips the exchange, and option
// keeps its initial 2.
TEST(Commands, OkTransfersAndEndsWithOneCancelEndsWithTwoWithoutTransfer)
{
    FakeBackend backend;
    backend.script = [](FakeWindow& window, DialogEvents& events) {
        window.select(10);
        events.command(idOk, notifyClicked);
    };
    TestDialog okDialog(backend);
    EXPECT_EQ(okDialog.doModal(), idOk);
    EXPECT_EQ(okDialog.option, 0);

    backend.script = [](FakeWindow& window, DialogEvents& events) {
        window.select(10);
        events.command(idCancel, notifyClicked);
    };
    TestDialog cancelDialog(backend);
    EXPECT_EQ(cancelDialog.doModal(), idCancel);
    EXPECT_EQ(cancelDialog.option, 2);
}

// The first click sees 2, which initDialog put on button 12 and which is read back unchanged.
// Selecting 11 then gives 1, and selecting 10 gives 0. The three ignored commands add nothing. Had
// the OK with code 5 ended the dialog, doModal would return idOk instead of idCancel.
TEST(Commands, TableCommandsRunWithTheOptionOfTheirMomentAndOthersAreIgnored)
{
    FakeBackend backend;
    backend.script = [](FakeWindow& window, DialogEvents& events) {
        events.command(100, notifyClicked);
        window.select(11);
        events.command(100, notifyClicked);
        events.command(100, 5);            // another notification: not in the table
        events.command(4711, notifyClicked);  // no such command
        events.command(idOk, 5);            // OK only as a click
        window.select(10);
        events.command(100, notifyClicked);
        events.command(idCancel, notifyClicked);
    };
    TestDialog dialog(backend);
    EXPECT_EQ(dialog.doModal(), idCancel);
    EXPECT_EQ(dialog.optionsSeen, (std::vector<int>{2, 1, 0}));
}

// Each kind of exception that escapes a handler becomes exactly one message of its own text and
// kind. The dialog then keeps handling commands: the second click completes, and Cancel still ends
// it.
TEST(Commands, AFailureThatAHandlerLetsOutIsReportedAndTheDialogGoesOn)
{
    struct Case {
        std::function<void()> raise;
        std::u16string text;
        MessageKind kind;
    };
    // An empty file name is reported as "an unnamed file", as the first FileError case expects.
    FileFailure readFailure{causeHardIO, 5, u""};
    FileFailure writeFailure{causeDiskFull, -1, u"\\sdmmc disk\\AddressBook.csv"};
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, u"Out of memory.", MessageKind::warning},
        {[=] { throw FileError(readFailure); },
         u"A hardware I/O error was reported while accessing an unnamed file.", MessageKind::error},
        {[=] { throw FileError(writeFailure); },
         u"Disk full while accessing \\sdmmc disk\\AddressBook.csv.", MessageKind::error},
        {[] { throw std::runtime_error("Kaputt"); }, u"Kaputt", MessageKind::error},
        {[] { throw std::runtime_error(""); }, u"Internal application error.", MessageKind::error},
        {[] { throw 42; }, u"Internal application error.", MessageKind::error},
    };
    for (const Case& c : cases) {
        // A fresh recorder per case holds only that case's messages. Its destructor puts the
        // previous presenter back before the next case.
        MessageRecorder recorder;
        FakeBackend backend;
        int runs = 0;
        backend.script = [&](FakeWindow&, DialogEvents& events) {
            events.command(100, notifyClicked);  // fails
            events.command(100, notifyClicked);  // runs to its end
            events.command(idCancel, notifyClicked);
        };
        TestDialog dialog(backend);
        dialog.action = [&] {
            // Only the first run throws, so `runs` reaching 2 proves that the dialog handled the
            // second click after reporting the failure.
            if (++runs == 1)
                c.raise();
        };
        EXPECT_EQ(dialog.doModal(), idCancel);
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(recorder.messages, (std::vector<test::Message>{{c.text, c.kind}}));
    }
}

// The three unbuildable templates have a repeated control id 5, a negative size, and the statics
// template with 0 where the others have 100. The same statics template with 100 is buildable, so
// several idStatic controls may share their id. An unbuildable template makes doModal return -1
// before the backend creates any window.
TEST(Template, AnUnbuildableTemplateGivesMinusOneWithoutAWindow)
{
    std::array<ControlTemplate, 2> twice = {{
        {5, ControlKind::pushButton, u"a", 0, 0, 10, 10, false, true},
        {5, ControlKind::pushButton, u"b", 0, 0, 10, 10, false, true},
    }};
    std::array<ControlTemplate, 1> negative = {{
        {5, ControlKind::pushButton, u"a", 0, 0, -1, 10, false, true},
    }};
    std::array<ControlTemplate, 2> statics = {{
        {idStatic, ControlKind::staticLeft, u"a", 0, 0, 10, 10, false, false},
        {idStatic, ControlKind::staticLeft, u"b", 0, 0, 10, 10, false, false},
    }};
    EXPECT_FALSE(isBuildable({1, u"x", 0, 0, 0, 0, 100, 50, u"System", 8, twice}));
    EXPECT_FALSE(isBuildable({1, u"x", 0, 0, 0, 0, 100, 50, u"System", 8, negative}));
    EXPECT_FALSE(isBuildable({1, u"x", 0, 0, 0, 0, 0, 50, u"System", 8, statics}));
    EXPECT_TRUE(isBuildable({1, u"x", 0, 0, 0, 0, 100, 50, u"System", 8, statics}));

    FakeBackend backend;
    Dialog dialog({1, u"x", 0, 0, 0, 0, 100, 50, u"System", 8, twice}, backend);
    EXPECT_EQ(dialog.doModal(), -1);
    EXPECT_EQ(backend.windowsCreated, 0);
}

// Elements 0, 1 and 5 are the Run button, radio "a" and the label of the test template. A group
// box is created with the same window class as the push buttons.
TEST(Template, ControlStylesCarryKindGroupAndTabStop)
{
    EXPECT_EQ(controlStyle(controls[0]), 0x50010000u);  // push button, tab stop
    EXPECT_EQ(controlStyle(controls[1]), 0x50020009u);  // auto radio button, group
    EXPECT_EQ(controlStyle(controls[5]), 0x50020000u);  // static, group
    EXPECT_EQ(controlStyle({idStatic, ControlKind::groupBox, u"g", 0, 0, 1, 1, false, false}),
              0x50000007u);
    EXPECT_EQ(controlClass(ControlKind::staticLeft), u"STATIC");
    EXPECT_EQ(controlClass(ControlKind::groupBox), u"BUTTON");
}

// Centre of the area minus half the size, with integer halves. For 101x51 on 240x320 this gives
// 120 - 50 = 70 and 160 - 25 = 135. On the second screen it gives 1024 + 512 - 231 = 1305 and 100
// + 384 - 107 = 377.
TEST(Centring, CentresOnTheAreaAndKeepsTheWindowWithinIt)
{
    struct Case {
        Rect area;
        int width, height;
        Point expected;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 400, 200, {200, 200}},
        {{0, 0, 240, 320}, 101, 51, {70, 135}},      // 120 - 50, 160 - 25
        {{0, 0, 320, 240}, 396, 215, {0, 13}},       // wider than the screen: at its left
        {{0, 0, 4, 4}, 5, 5, {-1, -1}},              // 2 - 2 + 5 > 4: moved back to 4 - 5
        {{1024, 100, 2048, 868}, 462, 215, {1305, 377}},  // a second screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredPosition(c.area, c.width, c.height), c.expected)
            << c.width << "x" << c.height;
}

// Horizontal values are scaled by the first base unit over 4 and vertical ones by the second over
// 8, with halves rounded up. Right and bottom are the mapped position plus the separately mapped
// size. For example, 77 × 7/4 = 134.75 → 135 and 38 × 7/4 = 66.5 → 67 give 202, not the 201 that
// mapping 115 directly would give.
TEST(DialogUnits, MapLikeTheWindowsDialogManager)
{
    EXPECT_EQ(mapDialogRect(0, 0, 264, 132, {6, 13}), (Rect{0, 0, 396, 215}));  // 214.5 rounds up
    EXPECT_EQ(mapDialogRect(77, 7, 38, 24, {7, 15}), (Rect{135, 13, 202, 58}));
    EXPECT_EQ(mapDialogRect(205, 101, 52, 24, {8, 16}), (Rect{410, 202, 514, 250}));
}

// Both slash kinds and a drive prefix without a separator end the folder part. Only the last
// extension goes, whatever its case ("archive.tar.gz" keeps ".tar"). An empty path gives an empty
// title.
TEST(ExecutableTitle, IsTheFileNameWithoutFolderAndExtension)
{
    struct Case {
        std::u16string_view path;
        std::u16string_view title;
    };
    const Case cases[] = {
        {u"\\Windows\\QZ7100Convert.exe", u"QZ7100Convert"},
        {u"/opt/nav.tools/bin/QZ7100Convert", u"QZ7100Convert"},
        {u"\\Storage Card\\x.y\\RudEzezoda.EXE", u"RudEzezoda"},
        {u"C:rudezezoda.exe", u"rudezezoda"},
        {u"/usr/bin/archive.tar.gz", u"archive.tar"},
        {u"QZ7100Convert", u"QZ7100Convert"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(executableTitleOf(c.path), c.title);
}

// The start routine comes from the test. setMainWindow is made public so the routine can point
// messages at its dialog and take them away again.
class StartApplication final : public Application {
public:
    std::function<bool(StartApplication&)> routine;
    using Application::setMainWindow;

protected:
    bool start() override { return routine(*this); }
};

// Tracing the three messages: "before" has no main window, so its box has no owner. "while open"
// belongs to the FakeWindow, has the executable title as caption, and takes warning as the kind
// when none is given. "after" comes once doModal has ended and the main window is reset. A false
// start routine makes run return 0 without a message loop.
TEST(ApplicationRun, TitlesAreSetBeforeTheStartRoutineAndMessagesGoToTheMainWindow)
{
    FakeBackend backend;
    DialogWindow* openWindow = nullptr;
    backend.script = [&](FakeWindow& window, DialogEvents& events) {
        openWindow = &window;
        showMessage(u"while open");
        events.command(idOk, notifyClicked);
    };
    StartApplication application;
    std::u16string titleAtStart;
    application.routine = [&](StartApplication& app) {
        titleAtStart = app.executableTitle();
        showMessage(u"before", MessageKind::error);
        TestDialog dialog(backend);
        app.setMainWindow(&dialog);
        dialog.doModal();
        showMessage(u"after");
        app.setMainWindow(nullptr);
        return false;
    };
    EXPECT_EQ(application.run(backend, u"/opt/x.y/rudezezoda"), 0);
    EXPECT_EQ(titleAtStart, u"rudezezoda");
    EXPECT_EQ(application.applicationTitle(), u"rudezezoda");
    EXPECT_EQ(backend.loops, 0);
    ASSERT_EQ(backend.boxes.size(), 3u);
    EXPECT_EQ(backend.boxes[0].owner, nullptr);
    EXPECT_EQ(backend.boxes[0].kind, MessageKind::error);
    EXPECT_EQ(backend.boxes[1].owner, openWindow);
    EXPECT_EQ(backend.boxes[1].text, u"while open");
    EXPECT_EQ(backend.boxes[1].caption, u"rudezezoda");
    EXPECT_EQ(backend.boxes[1].kind, MessageKind::warning);
    EXPECT_EQ(backend.boxes[2].owner, nullptr);  // the window is gone

    // After run, messages no longer reach the backend.
    MessageRecorder recorder;
    // The recorder installed after run takes this message, and no fourth box reaches the backend.
    showMessage(u"later");
    EXPECT_EQ(backend.boxes.size(), 3u);
}

// When start returns true, run enters the backend's message loop and returns its result, the 7 of
// FakeBackend.
TEST(ApplicationRun, ATrueStartRoutineRunsTheMessageLoop)
{
    FakeBackend backend;
    StartApplication application;
    application.routine = [](StartApplication&) { return true; };
    EXPECT_EQ(application.run(backend, u"QZ7100Convert.exe"), 7);
    EXPECT_EQ(backend.loops, 1);
}

}  // namespace
}  // namespace qz::ui
