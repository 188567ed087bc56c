// The converter's dialog on the Qt backend (offscreen): its controls, its
// commands, its option, its message boxes and its ends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/ConverterApp.h"
#include "app/ConverterDialog.h"
#include "app/DeviceFolder.h"
#include "app/DialogTemplate102.h"
#include "platform/Folder.h"
#include "platform/FileFailure.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "support/PassThroughFileSystem.h"
#include "support/TestSupport.h"
#include "ui/qt/QtBackend.h"

namespace qz {
namespace {

using test::MessageRecorder;
using test::TempDir;
namespace fs = std::filesystem;

// Builds the one QApplication that every test in the process shares, on the first call only, since
// the static lambda runs once. The environment variables are set inside it so that they are in
// place before the application reads them. argc and argv are static because a QApplication keeps
// using them for as long as it lives.
QApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        // The offscreen platform lets the widgets be created, shown and given focus without a
        // display. It must be set before the QApplication below is constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The folder the dialog remembers goes to the settings of a home of
        // the tests' own, never the user's.
        static test::TempDir config;
        // The TempDir is static so that the folder outlives this lambda and stays valid for the
        // whole run. A local one would be removed as soon as the application had been made.
        qputenv("XDG_CONFIG_HOME", config.path().string().c_str());
        // The application is never deleted, so it stays alive across every fixture and test in the
        // binary.
        return new QApplication(argc, argv);
    }();
    return *application;
}

// A file system whose reads fail with an I/O error while `failReads` is set.
class FailingReads final : public test::PassThroughFileSystem {
public:
    // While failReads is set, every read fails: it reports EIO with the hard-I/O cause, counts
    // zero bytes done and returns false. Otherwise the call goes to the native file system
    // unchanged. Tests set the flag just before one click and clear it just after, so only that
    // command meets the failure.
    bool read(Handle h, void* b, std::uint32_t n, std::uint32_t& d, SystemError& e) override
    {
        if (failReads) {
            // The hard-I/O cause is what the dialog turns into "A hardware I/O error was
            // reported…", the text the failure tests expect.
            e = {EIO, causeHardIO};
            // Zero bytes done, so a caller cannot take any part of the buffer as read.
            d = 0;
            return false;
        }
        return native().read(h, b, n, d, e);
    }

    // Off by default, so making a FailingReads changes nothing until a test sets it.
    bool failReads = false;
};

// A device path below the current folder, the dialog's device root here.
std::u16string devicePath(std::u16string_view belowRoot)
{
    // Joins a backslash-separated path below currentFolder(). The expected messages are built with
    // this, because the dialog is given currentFolder() as its device root.
    return pathBelow(currentFolder(), belowRoot);
}

QString toQString(const std::u16string& text)
{
    // Converts straight from UTF-16, so texts with the em dash or the ellipsis compare exactly
    // with widget texts.
    return QString::fromStdU16String(text);
}

// One address-book record in the exchange file's form: ten tab-separated fields, texts in quotes,
// the two coordinates 11.5 and 48.25 written with a point, and CRLF at the end. Each escaped byte
// is closed off with its own literal because the letter after it is a hex digit. "\xDFe" would be
// read as a single, out-of-range escape.
const std::string home =
    "\"Home\"\t\"Stra\xDF" "e\"\t\"M\xFCnchen\"\t\"\"\t\"\"\t\"\"\t11.5\t48.25\t\"\"\t\"\"\r\n";

// Each test gets a fresh temporary folder, the shared QApplication and a Qt backend of its own.
// Members are built in declaration order, and that order matters.
class ConverterDialogTest : public ::testing::Test {
protected:
    // Makes the store folder and the exchange folder but leaves them empty. A command therefore
    // finds no data file unless the test writes one, which is why every button reports "was not
    // found" in the command test.
    ConverterDialogTest()
    {
        fs::create_directories(dir_ / "ResidentFlash/Navigation");
        fs::create_directories(dir_ / "sdmmc disk");
    }

    // Runs `script` once the dialog is open; ends the dialog with 99 if the
    // script left it open. Gives the dialog's result.
    int run(ConverterDialog& dialog, const std::function<void(QDialog&)>& script)
    {
        // Posting the script before doModal() matters: doModal() blocks until the dialog ends, and
        // a zero timer fires only once its event loop is running, with the window already made.
        QTimer::singleShot(0, [&] {
            auto* window = static_cast<ui::QtDialogWindow*>(dialog.window());
            ASSERT_NE(window, nullptr);
            QDialog& widget = *window->widget();
            script(widget);
            // The script may have ended the dialog itself, so both the window and its visibility
            // are checked again. 99 marks "left open by the script", which keeps it apart from 1
            // (Exit) and 2 (close box or Escape).
            if (dialog.window() && widget.isVisible())
                widget.done(99);
        });
        // The result is whatever ended the dialog: 1, 2, or the 99 from the timer above.
        return dialog.doModal();
    }

    // Finds a direct child whose objectName is the control id in decimal, which is how the backend
    // names each widget. T picks the cast: buttons by default, QLabel for the status text. A
    // missing control fails only with EXPECT and returns null.
    template <class T = QAbstractButton>
    static T* control(QDialog& dialog, int id)
    {
        auto* widget = dialog.findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }

    static void click(QDialog& dialog, int id)
    {
        QAbstractButton* button = control(dialog, id);
        // A point 4 pixels from the left edge at half height lies inside every button and radio
        // button whatever its width. The click lands on the widget itself rather than on a
        // neighbour.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }

    // Reads the exchange file as raw bytes, so decimal separators and single-byte text are
    // compared exactly as written.
    std::string exchangeFile(const std::string& name) { return test::readBytes(dir_ / "sdmmc disk" / name); }

    // Declared first, because the backend below is given a reference to it and members are built
    // in declaration order.
    int argc_ = 0;
    // Bound to the static instance, so every fixture shares one application and the environment
    // set for it.
    QApplication& application_ = qtApplication();  // before the backend, which would make one
    TempDir dir_{true};
    // Built last, after application_ and dir_, as declaration order guarantees.
    ui::QtBackend backend_{argc_, nullptr};
};

TEST_F(ConverterDialogTest, ControlsFollowTheTemplateInOrderKindTextPlaceAndFlags)
{
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    run(dialog, [&](QDialog& widget) {
        // The caption, an em dash, then the folder as displayPath shows it.
        EXPECT_EQ(widget.windowTitle(),
                  toQString(u"QZ7100Convert \u2014 " + displayPath(currentFolder())));
        QList<QWidget*> children = widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QList<QWidget*> made;
        // Only widgets that carry a controlId come from the template. The loop keeps them in the
        // order of the children list and pairs them by index with the template entries.
        for (QWidget* child : children)
            if (child->property("controlId").isValid())
                made.push_back(child);
        const auto& controls = desktopDialogTemplate.controls;
        // Equal counts first, so the pairwise checks below cannot pass with a control dropped or
        // added.
        ASSERT_EQ(made.size(), static_cast<qsizetype>(controls.size()));
        // The dialog spans 264 units across and 163 down. In a 528-pixel-wide dialog unitX is 2,
        // so a control at x = 7 must be at 14 px, give or take 1.5.
        double unitX = widget.width() / 264.0;
        double unitY = widget.height() / 163.0;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ui::ControlTemplate& c = controls[i];
            QWidget* w = made[static_cast<qsizetype>(i)];
            SCOPED_TRACE("control " + std::to_string(i));
            EXPECT_EQ(w->property("controlId").toInt(), c.id);
            EXPECT_EQ(w->property("groupStart").toBool(), c.groupStart);
            QString text = QString::fromStdU16String(std::u16string(c.text));
            switch (c.kind) {
            case ui::ControlKind::pushButton:
                ASSERT_TRUE(qobject_cast<QPushButton*>(w));
                EXPECT_EQ(qobject_cast<QPushButton*>(w)->text(), text);
                // No push button is the default, so Return presses the focused button rather than
                // a fixed one, as the Return-and-Space test relies on.
                EXPECT_FALSE(qobject_cast<QPushButton*>(w)->isDefault());
                break;
            case ui::ControlKind::autoRadioButton:
                ASSERT_TRUE(qobject_cast<QRadioButton*>(w));
                EXPECT_EQ(qobject_cast<QRadioButton*>(w)->text(), text);
                break;
            case ui::ControlKind::staticLeft:
                ASSERT_TRUE(qobject_cast<QLabel*>(w));
                EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), text);
                break;
            case ui::ControlKind::groupBox:
                ASSERT_TRUE(qobject_cast<QGroupBox*>(w));
                EXPECT_EQ(qobject_cast<QGroupBox*>(w)->title(), text);
                break;
            }
            // Tab stops only where the template has them: radios are none.
            EXPECT_EQ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus, c.tabStop);
            // Dialog units keep the template's proportions.
            EXPECT_NEAR(w->x(), c.x * unitX, 1.5);
            EXPECT_NEAR(w->y(), c.y * unitY, 1.5);
            EXPECT_NEAR(w->width(), c.width * unitX, 1.5);
            EXPECT_NEAR(w->height(), c.height * unitY, 1.5);
        }
    });
}

TEST_F(ConverterDialogTest, OpensCentredWithCommaSelectedTheIconAndTheFocusOnTheFirstButton)
{
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    run(dialog, [&](QDialog& widget) {
        // The comma style is the one selected when the dialog opens.
        EXPECT_TRUE(control(widget, commaButton)->isChecked());
        EXPECT_FALSE(control(widget, pointButton)->isChecked());
        EXPECT_EQ(widget.focusWidget(), control(widget, 1000));

        QList<QSize> sizes = widget.windowIcon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));

        // QRect::right() is left + width − 1 on both rectangles, so the gaps stay comparable. On a
        // 1920-wide screen with a 600-wide frame at 660, both gaps are 660.
        QRect screen = widget.screen()->geometry();
        QRect frame = widget.frameGeometry();
        int leftGap = frame.left() - screen.left(), rightGap = screen.right() - frame.right();
        int topGap = frame.top() - screen.top(), bottomGap = screen.bottom() - frame.bottom();
        EXPECT_NEAR(leftGap, rightGap, 1) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_NEAR(topGap, bottomGap, 1) << widget.geometry().y();
    });
}

// Compares the two templates directly, with no window shown.
TEST_F(ConverterDialogTest, TheDevicesControlsKeepTheirPlacesAndTheStripIsBelowThem)
{
    // Template 102 as the device has it, then "Folder…" and the status
    // text below its lowest control, the window as wide and only taller;
    // then "Edit…" at the right end of each data set's row.
    const auto& device = converterDialogTemplate.controls;
    const auto& desktop = desktopDialogTemplate.controls;
    // The desktop template has five more controls: "Folder…", the status text and one "Edit…" per
    // row.
    ASSERT_EQ(desktop.size(), device.size() + 5);
    int bottom = 0;
    for (std::size_t i = 0; i < device.size(); ++i) {
        const ui::ControlTemplate& a = device[i];
        const ui::ControlTemplate& b = desktop[i];
        // The same control, its text with the shortcut's "&" ("E&xit"); a
        // row's label has an id of its own and is as wide as its row allows
        // (the PC's font may be wider), up to the row's first button.
        std::u16string shown(b.text);
        // The desktop text without its "&" must equal the device's text, so "E&xit" matches
        // "Exit".
        std::erase(shown, u'&');
        // A label whose device id is the shared static id but which has an id of its own on the
        // desktop is a row label.
        const bool rowLabel = a.id == ui::idStatic && b.id != ui::idStatic;
        EXPECT_TRUE((a.id == b.id || a.id == ui::idStatic) && a.kind == b.kind && a.text == shown &&
                    a.x == b.x && a.y == b.y && a.height == b.height &&
                    a.groupStart == b.groupStart && a.tabStop == b.tabStop)
            << "control " << i;
        if (rowLabel) {
            EXPECT_GE(b.width, a.width) << "control " << i;
            // The widened label must still end left of the first template control, where the
            // column of buttons begins.
            EXPECT_LT(b.x + b.width, device[0].x) << "control " << i;
        } else {
            EXPECT_EQ(b.width, a.width) << "control " << i;
        }
        // Tracks the lowest edge of any device control, which the folder button and the status
        // text must lie below.
        bottom = std::max(bottom, a.y + a.height);
    }
    EXPECT_EQ(desktop[device.size()].id, folderButton);
    EXPECT_EQ(desktop[device.size()].text, u"&Folder\u2026");
    EXPECT_EQ(desktop[device.size() + 1].id, statusText);
    const int editIds[] = {editAddressBookButton, editLastDestinationsButton, editTourBookButton};
    for (std::size_t row = 0; row < 3; ++row) {
        const ui::ControlTemplate& edit = desktop[device.size() + 2 + row];
        // Device controls come in export/import pairs, one pair per row, so row 1's "csv ->" is
        // device[3], the LastDestinations import.
        const ui::ControlTemplate& import = device[2 * row + 1];  // the row's "csv ->"
        EXPECT_EQ(edit.id, editIds[row]);
        EXPECT_EQ(edit.text, u"Edit\u2026");
        EXPECT_EQ(edit.y, import.y);
        EXPECT_EQ(edit.height, import.height);
        EXPECT_GE(edit.x, import.x + import.width);
        // At least 7 units of margin remain between each "Edit…" and the window's right edge.
        EXPECT_LE(edit.x + edit.width, desktopDialogTemplate.width - 7);
        // Two boxes are disjoint when one lies wholly above, below, left or right of the other.
        // Any other case means "Edit…" overlaps a device control.
        for (const ui::ControlTemplate& other : device)
            EXPECT_TRUE(other.y + other.height <= edit.y || other.y >= edit.y + edit.height ||
                        other.x + other.width <= edit.x || other.x >= edit.x + edit.width)
                << "Edit… of row " << row << " covers a control";
    }
    // Only the folder button and the status text are checked here; the "Edit…" buttons sit on the
    // rows above.
    for (std::size_t i = device.size(); i < device.size() + 2; ++i) {
        EXPECT_GT(desktop[i].y, bottom);
        EXPECT_LE(desktop[i].x + desktop[i].width, desktopDialogTemplate.width);
        EXPECT_LE(desktop[i].y + desktop[i].height, desktopDialogTemplate.height);
    }
    EXPECT_EQ(desktopDialogTemplate.width, converterDialogTemplate.width);
    // Same width and caption, only taller, so the device's layout fits unchanged above the new
    // strip.
    EXPECT_GT(desktopDialogTemplate.height, converterDialogTemplate.height);
    EXPECT_EQ(desktopDialogTemplate.caption, converterDialogTemplate.caption);
}

TEST_F(ConverterDialogTest, TabWalksTheButtonsInTemplateOrderPassingOverTheRadios)
{
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    run(dialog, [&](QDialog& widget) {
        // Key events here go to the focus widget, which is only reliable once the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
        std::vector<int> order;
        // Twelve presses pass the eleven tab stops and come back to 1000, which shows the cycle
        // wraps. The 1 in the list is Exit, which six Tabs from 1000 reach in the arrow-keys test.
        for (int i = 0; i < 12; ++i) {
            order.push_back(widget.focusWidget()->property("controlId").toInt());
            QTest::keyClick(widget.focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<int>{1000, 1003, 1001, 1004, 1002, 1005, 1, 1009, 1014, 1015, 1016,
                                            1000}));
    });
}

// Exports read the store files and imports read the exchange files. Both folders are empty, so
// each click reports one "was not found", in click order, and none of them ends the dialog.
TEST_F(ConverterDialogTest, EachButtonRunsItsCommandWithItsDataSetsFiles)
{
    // While it exists, the dialog's messages are collected here, so no message box blocks the
    // clicks that follow.
    MessageRecorder recorder;
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    int result = run(dialog, [&](QDialog& widget) {
        for (int id : {1000, 1001, 1002, 1003, 1004, 1005})
            click(widget, id);
        EXPECT_TRUE(widget.isVisible());
    });
    EXPECT_EQ(result, 99);  // still open after every command
    EXPECT_EQ(recorder.texts(), (std::vector<std::u16string>{
                                    devicePath(u"ResidentFlash\\Navigation\\Favorites.dat") + u" was not found.",
                                    devicePath(u"ResidentFlash\\Navigation\\LastDestinationsManager.dat") + u" was not found.",
                                    devicePath(u"ResidentFlash\\Navigation\\TourBookManager.dat") + u" was not found.",
                                    devicePath(u"sdmmc disk\\AddressBook.csv") + u" was not found.",
                                    devicePath(u"sdmmc disk\\LastDestinations.csv") + u" was not found.",
                                    devicePath(u"sdmmc disk\\TourBook.csv") + u" was not found.",
                                }));
}

TEST_F(ConverterDialogTest, TheOptionIsReadAnewByEveryCommand)
{
    MessageRecorder recorder;
    test::writeBytes(dir_ / "sdmmc disk/AddressBook.csv", home);
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    std::vector<std::string> exports;
    run(dialog, [&](QDialog& widget) {
        // The import fills the store file that the two exports below read back.
        click(widget, 1003);  // import under "0,0": the points are read as they stand
        click(widget, pointButton);
        click(widget, 1000);
        exports.push_back(exchangeFile("AddressBook.csv"));
        click(widget, commaButton);
        click(widget, 1000);
        exports.push_back(exchangeFile("AddressBook.csv"));
    });
    // On failure it prints the first recorded message in UTF-8.
    EXPECT_TRUE(recorder.messages.empty()) << toUtf8(recorder.texts().front());
    ASSERT_EQ(exports.size(), 2u);
    // Six decimals each time; only the separator follows the radio selected at the moment of the
    // click.
    EXPECT_NE(exports[0].find("\t11.500000\t48.250000\t"), std::string::npos) << exports[0];
    EXPECT_NE(exports[1].find("\t11,500000\t48,250000\t"), std::string::npos) << exports[1];
    // The single-byte text fields come back byte for byte.
    EXPECT_NE(exports[1].find("\"Stra\xDF" "e\"\t\"M\xFCnchen\""), std::string::npos);
}

TEST_F(ConverterDialogTest, TheStatusTextSaysWhatWasDoneAndCtrlOOpensTheFolderChooser)
{
    MessageRecorder recorder;
    test::writeBytes(dir_ / "sdmmc disk/AddressBook.csv", home);
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    QString status;
    QString chooserTitle;
    run(dialog, [&](QDialog& widget) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
        click(widget, 1003);
        status = control<QLabel>(widget, statusText)->text();
        // Queued before the key press, this runs inside the folder chooser's own modal loop, reads
        // its title and presses Escape. keyClick therefore returns only after the chooser has
        // closed.
        QTimer::singleShot(0, [&] {
            QWidget* chooser = QApplication::activeModalWidget();
            ASSERT_NE(chooser, nullptr);
            chooserTitle = chooser->windowTitle();
            QTest::keyClick(chooser, Qt::Key_Escape);
        });
        QTest::keyClick(&widget, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(widget.isVisible());
    });
    EXPECT_TRUE(recorder.messages.empty());
    // One imported record, named with the store file it went into.
    EXPECT_EQ(status, toQString(u"AddressBook: 1 record imported into " +
                                displayPath(devicePath(u"ResidentFlash\\Navigation\\Favorites.dat"))));
    EXPECT_EQ(chooserTitle, toQString(std::u16string(chooseFolderTitle)));
    // Escape cancels the chooser, so the folder is the one given before.
    EXPECT_EQ(dialog.folder(), currentFolder());  // cancelled: the folder stays
}

// A destination without its first coordinate is imported at 0, and the
// status line says so beside what was done.
TEST_F(ConverterDialogTest, TheStatusTextNamesEmptyCoordinates)
{
    MessageRecorder recorder;
    // The seventh field, the first coordinate, is empty. The second is written with a comma, as
    // the default option reads it.
    test::writeBytes(dir_ / "sdmmc disk/AddressBook.csv",
                     "\"Home\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t\t48,25\t\"\"\t\"\"\r\n");
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    QString status, tip;
    run(dialog, [&](QDialog& widget) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
        click(widget, 1003);
        status = control<QLabel>(widget, statusText)->text();
        tip = control<QLabel>(widget, statusText)->toolTip();
    });
    EXPECT_TRUE(recorder.messages.empty());
    const QString note = QStringLiteral("; 1 record has an empty coordinate, which reads as 0 (line 1)");
    // The whole text, in the line or (its folder shortened there) in the tooltip.
    EXPECT_EQ(tip.isEmpty() ? status : tip,
              toQString(u"AddressBook: 1 record imported into " +
                        displayPath(devicePath(u"ResidentFlash\\Navigation\\Favorites.dat"))) +
                  note);
    // Even when the folder is shortened, the line keeps the file name and the note at its end.
    EXPECT_TRUE(status.endsWith(QStringLiteral("Favorites.dat") + note)) << status.toStdString();
}

TEST_F(ConverterDialogTest, ExitEndsWithOneAfterTransferringTheOption)
{
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    EXPECT_EQ(run(dialog, [&](QDialog& widget) {
                  click(widget, pointButton);
                  click(widget, ui::idOk);
              }),
              1);
    // Pressing Exit hands the selected point style back to the caller.
    EXPECT_EQ(dialog.decimalStyle(), DecimalStyle::point);
}

TEST_F(ConverterDialogTest, TheCloseBoxAndEscapeEndWithTwo)
{
    ConverterDialog closed(backend_);
    closed.setFolder(currentFolder());
    // The close box ends the dialog with 2, like Escape below.
    EXPECT_EQ(run(closed, [&](QDialog& widget) { widget.close(); }), 2);
    ConverterDialog escaped(backend_);
    escaped.setFolder(currentFolder());
    EXPECT_EQ(run(escaped, [&](QDialog& widget) { QTest::keyClick(&widget, Qt::Key_Escape); }), 2);
    // No radio was touched, so the style is still the default comma.
    EXPECT_EQ(escaped.decimalStyle(), DecimalStyle::comma);
}

TEST_F(ConverterDialogTest, ReturnAndSpacePressTheFocusedButton)
{
    MessageRecorder recorder;
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    int result = run(dialog, [&](QDialog& widget) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
        // Space and Return each run only the focused button's command: two messages, and the
        // dialog stays open, so run ends it with 99.
        QTest::keyClick(widget.focusWidget(), Qt::Key_Space);  // 1000
        QTest::keyClick(widget.focusWidget(), Qt::Key_Tab);
        QTest::keyClick(widget.focusWidget(), Qt::Key_Return);  // 1003
        EXPECT_TRUE(widget.isVisible());
    });
    EXPECT_EQ(result, 99);
    EXPECT_EQ(recorder.texts(), (std::vector<std::u16string>{
                                    devicePath(u"ResidentFlash\\Navigation\\Favorites.dat") + u" was not found.",
                                    devicePath(u"sdmmc disk\\AddressBook.csv") + u" was not found.",
                                }));
}

TEST_F(ConverterDialogTest, ArrowKeysFromExitSelectTheNumbersLikeAWindowsDialog)
{
    // Exit is in the radio buttons' group: the arrow keys move the focus
    // within it, and a radio button that gets the focus is selected.
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    int result = run(dialog, [&](QDialog& widget) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
        // Six Tabs from 1000 reach Exit, following the tab order checked above.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(widget.focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(widget.focusWidget(), control(widget, ui::idOk));
        QTest::keyClick(widget.focusWidget(), Qt::Key_Up);
        EXPECT_EQ(widget.focusWidget(), control(widget, commaButton));
        QTest::keyClick(widget.focusWidget(), Qt::Key_Left);
        EXPECT_EQ(widget.focusWidget(), control(widget, pointButton));
        EXPECT_TRUE(control(widget, pointButton)->isChecked());
        EXPECT_FALSE(control(widget, commaButton)->isChecked());
        // Return without a focused push button is the OK command.
        QTest::keyClick(widget.focusWidget(), Qt::Key_Return);
    });
    // 1, as with Exit, and the point style selected by Left is what the dialog hands back.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.decimalStyle(), DecimalStyle::point);
}

TEST_F(ConverterDialogTest, AFailureThatReachesTheDialogIsShownAndTheNextCommandWorks)
{
    MessageRecorder recorder;
    test::writeBytes(dir_ / "sdmmc disk/AddressBook.csv", home);
    FailingReads failing;
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    std::string exported;
    int result = run(dialog, [&](QDialog& widget) {
        // The import leaves a store file, so the export that follows has something to read and
        // reaches the failing read.
        click(widget, 1003);  // makes the store file
        // Set and cleared around one click, so only that export meets the failure and the next one
        // works.
        failing.failReads = true;
        click(widget, 1000);
        failing.failReads = false;
        EXPECT_TRUE(widget.isVisible());
        click(widget, 1000);
        exported = exchangeFile("AddressBook.csv");
    });
    EXPECT_EQ(result, 99);
    // Only the failing export is reported; the import and the second export add no message.
    EXPECT_EQ(recorder.messages,
              (std::vector<test::Message>{
                  {u"A hardware I/O error was reported while accessing an unnamed file.", MessageKind::error}}));
    // The second export wrote the record, so the failure left nothing behind that breaks the next
    // command.
    EXPECT_NE(exported.find("\"Home\""), std::string::npos);
}

TEST_F(ConverterDialogTest, AltLettersGoToTheRowsAndPressExitAlikeOnEveryBackend)
{
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    std::vector<int> focused;
    int result = run(dialog, [&](QDialog& widget) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
        // The Alt letters move the focus to the row's first button, which the check below shows is
        // the row's "-> csv" export: LastDestinations, TourBook, then AddressBook.
        for (Qt::Key key : {Qt::Key_L, Qt::Key_T, Qt::Key_A}) {
            QTest::keyClick(widget.focusWidget(), key, Qt::AltModifier);
            focused.push_back(widget.focusWidget()->property("controlId").toInt());
        }
        // Return on the row's "-> csv" that Alt+T went to exports it, not Exit.
        QTest::keyClick(widget.focusWidget(), Qt::Key_T, Qt::AltModifier);
        QTest::keyClick(widget.focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(widget.isVisible());
        QTest::keyClick(widget.focusWidget(), Qt::Key_X, Qt::AltModifier);
        // A shortcut clicks its button a moment later, as it shows it pressed.
        for (int i = 0; i < 100 && widget.isVisible(); ++i)
            QTest::qWait(20);
    });
    // The focus after each Alt letter, in key order.
    EXPECT_EQ(focused, (std::vector<int>{exportLastDestinationsButton, exportTourBookButton,
                                         exportAddressBookButton}));
    EXPECT_EQ(result, 1);  // Exit
}

TEST_F(ConverterDialogTest, EachButtonIsNamedWithItsRowForAScreenReader)
{
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    run(dialog, [&](QDialog& widget) {
        const std::pair<int, const char*> names[] = {
            {exportAddressBookButton, "AddressBook: -> csv"},
            {importAddressBookButton, "AddressBook: csv ->"},
            {exportLastDestinationsButton, "LastDestinations: -> csv"},
            {importLastDestinationsButton, "LastDestinations: csv ->"},
            {exportTourBookButton, "TourBook: -> csv"},
            {importTourBookButton, "TourBook: csv ->"},
            {editAddressBookButton, "AddressBook: Edit…"},
            {editLastDestinationsButton, "LastDestinations: Edit…"},
            {editTourBookButton, "TourBook: Edit…"},
        };
        // Each name is the row's label, a colon, then the button's own text.
        for (const auto& [id, name] : names)
            EXPECT_EQ(control(widget, id)->accessibleName(), QString::fromUtf8(name)) << id;
        // The labels lead to their rows.
        EXPECT_EQ(control<QLabel>(widget, addressBookLabel)->buddy(), control(widget, exportAddressBookButton));
        EXPECT_EQ(control<QLabel>(widget, tourBookLabel)->buddy(), control(widget, exportTourBookButton));
    });
}

TEST_F(ConverterDialogTest, ALongFolderIsShortenedInTheMiddleAndTheStatusKeepsTheFileName)
{
    MessageRecorder recorder;
    fs::path deep = dir_.path();
    // Six nested folders with long names make a path too wide for the status line.
    for (int i = 0; i < 6; ++i)
        deep /= "a folder with a rather long name " + std::to_string(i);
    fs::create_directories(deep);
    test::writeBytes(dir_ / "sdmmc disk/AddressBook.csv", home);
    ConverterDialog maker(backend_);
    maker.setFolder(currentFolder());
    // This first dialog only makes Favorites.dat by importing; the file is then copied into the
    // deep folder so that the second dialog's export has data to write.
    run(maker, [&](QDialog& widget) { click(widget, importAddressBookButton); });
    fs::copy_file(dir_ / "ResidentFlash/Navigation/Favorites.dat", deep / "Favorites.dat");

    ConverterDialog dialog(backend_);
    dialog.setFolder(deep.u16string());
    QString shown, tip;
    bool fits = false;
    run(dialog, [&](QDialog& widget) {
        click(widget, exportAddressBookButton);
        QLabel* status = control<QLabel>(widget, statusText);
        shown = status->text();
        tip = status->toolTip();
        // Measures the shown text word-wrapped in the label's contents rectangle; fits holds if it
        // needs no more height than the label has.
        fits = QFontMetrics(status->font())
                   .boundingRect(status->contentsRect(), Qt::TextWordWrap, shown)
                   .height() <= status->height();
    });
    ASSERT_TRUE(recorder.messages.empty()) << toUtf8(recorder.texts().front());
    const QString whole = toQString(u"AddressBook: 1 record written to " +
                                    displayPath((deep / "AddressBook.csv").u16string()));
    // The tooltip keeps the whole, unshortened text.
    EXPECT_EQ(tip, whole);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("AddressBook: 1 record written to "))) << shown.toStdString();
    // The shown text keeps its start and the file name; only the folder part between them is
    // replaced by an ellipsis.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/AddressBook.csv"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), whole.size());
    EXPECT_TRUE(fits) << shown.toStdString();
}

TEST_F(ConverterDialogTest, AFileThatCannotBeOpenedIsNamedWithItsCause)
{
    MessageRecorder recorder;
    // An export onto a folder of the text file's name, and an import from a
    // text file into a store file's place that is a folder too.
    fs::create_directory(dir_ / "sdmmc disk/AddressBook.csv");
    test::writeBytes(dir_ / "sdmmc disk/TourBook.csv", "\"Alpen\"\r\n");
    fs::create_directory(dir_ / "ResidentFlash/Navigation/TourBookManager.dat");
    ConverterDialog maker(backend_);
    maker.setFolder(currentFolder());
    test::writeBytes(dir_ / "sdmmc disk/LastDestinations.csv", home);
    // The import makes LastDestinationsManager.dat, which is copied to Favorites.dat. The
    // AddressBook export thus finds a store file to read and gets as far as opening its target.
    run(maker, [&](QDialog& widget) { click(widget, importLastDestinationsButton); });
    fs::copy_file(dir_ / "ResidentFlash/Navigation/LastDestinationsManager.dat",
                  dir_ / "ResidentFlash/Navigation/Favorites.dat");
    ConverterDialog dialog(backend_);
    dialog.setFolder(currentFolder());
    run(dialog, [&](QDialog& widget) {
        click(widget, exportAddressBookButton);
        click(widget, importTourBookButton);
    });
    const std::u16string text = displayPath(devicePath(u"sdmmc disk\\AddressBook.csv"));
    const std::u16string store = displayPath(devicePath(u"ResidentFlash\\Navigation\\TourBookManager.dat"));
    // Each cause is named after the path: one message per failed open, in click order.
    EXPECT_EQ(recorder.texts(), (std::vector<std::u16string>{
                                    u"Can't open File:\n" + text + u" is a folder.",
                                    u"Can't open File:\n" + store + u" is a folder.",
                                }));
}

// Finds the message box that is open, checks it and closes it with OK.
struct BoxSeen {
    // What closeMessageBoxLater saw on the box it closed. buttons holds a count, not flags.
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    int buttons = 0;
};

// Queues a check for the next turn of the event loop. Called just before an action that opens a
// box, it runs inside that box's own modal loop, records the box and clicks OK, so the action
// returns. One call closes one box.
void closeMessageBoxLater(std::vector<BoxSeen>& seen)
{
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.push_back({box->windowTitle(), box->text(), box->icon(), box->windowModality(),
                        box->parentWidget(), static_cast<int>(box->buttons().size())});
        box->button(QMessageBox::Ok)->click();
    });
}

TEST_F(ConverterDialogTest, MessageBoxesAreModalToTheDialogWithTheTitleAsCaption)
{
    FailingReads failing;
    test::writeBytes(dir_ / "sdmmc disk/AddressBook.csv", home);
    // Runs the whole program with no MessageRecorder, so its messages appear as real message
    // boxes.
    ConverterApp application;
    std::vector<BoxSeen> seen;
    QWidget* dialogWidget = nullptr;
    // Queued first, this runs once the program's dialog is the active modal widget, and drives it.
    // The two boxes it provokes are closed by the calls of closeMessageBoxLater queued around it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogWidget = dialog;
        // No such exchange file exists, so the import warns; that first box is closed by the call
        // queued below.
        click(*dialog, 1004);  // LastDestinations.csv is missing: the import says so
        // The import succeeds and shows no box; it makes the store file that the failing export
        // reads.
        click(*dialog, 1003);
        failing.failReads = true;
        closeMessageBoxLater(seen);
        click(*dialog, 1000);  // a read failure reaches the dialog
        failing.failReads = false;
        // Closing the dialog ends the program's run.
        dialog->close();
    });
    closeMessageBoxLater(seen);  // the first one; runs once the dialog is open
    QTimer::singleShot(0, [] {});
    // The run ends with 0 after the dialog is closed.
    EXPECT_EQ(application.run(backend_, u"/opt/nav.tools/QZ7100Convert"), 0);

    ASSERT_EQ(seen.size(), 2u);
    // The program's name from the path is the caption of every box.
    EXPECT_EQ(seen[0].caption, "QZ7100Convert");
    EXPECT_EQ(seen[0].text, toQString(devicePath(u"sdmmc disk\\LastDestinations.csv") + u" was not found."));
    EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(seen[1].caption, "QZ7100Convert");
    EXPECT_EQ(seen[1].text, "A hardware I/O error was reported while accessing an unnamed file.");
    EXPECT_EQ(seen[1].icon, QMessageBox::Critical);
    for (const BoxSeen& box : seen) {
        // Both boxes have the dialog as parent and are window-modal, blocking only that dialog,
        // with OK as their one button.
        EXPECT_EQ(box.parent, dialogWidget);
        EXPECT_EQ(box.modality, Qt::WindowModal);
        EXPECT_EQ(box.buttons, 1);
    }
}

class RelaunchTest : public ConverterDialogTest {
protected:
    RelaunchTest()
    {
        // A shell script named stavo.exe in the store folder. When started, it writes "mark" into
        // its working folder, where runAs looks for it in dir_.
        auto stub = dir_ / "ResidentFlash/Navigation/stavo.exe";
        test::writeBytes(stub, "#!/bin/sh\necho relaunched > \"$PWD/mark\"\n");
        // Owner read, write and execute; without execute it could not be started.
        fs::permissions(stub, fs::perms::owner_all);
    }

    // Runs the program as `path`, ends the dialog with `end` and gives
    // whether the navigation application was started.
    bool runAs(std::u16string_view path, const std::function<void(QDialog&)>& end)
    {
        // A fresh program for each run, driven only by the queued end and by the path it is given.
        ConverterApp application;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(),
                      toQString(u"QZ7100Convert \u2014 " + displayPath(currentFolder())));
            end(*dialog);
        });
        application.run(backend_, path);
        // Waits up to 40 × 50 ms, two seconds, because the started script runs on its own and may
        // write mark after run() has returned.
        for (int i = 0; i < 40 && !fs::exists(dir_ / "mark"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(dir_ / "mark");
    }
};

TEST_F(RelaunchTest, StartsTheNavigationApplicationHoweverTheDialogClosed)
{
    // Exit, the close box and Escape, the three ways tested above to end the dialog.
    const std::function<void(QDialog&)> ends[] = {
        [](QDialog& d) { click(d, ui::idOk); },
        [](QDialog& d) { d.close(); },
        [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
    };
    for (const auto& end : ends) {
        // Removed before each run, so each ending has to start the script on its own.
        fs::remove(dir_ / "mark");
        EXPECT_TRUE(runAs(u"/opt/nav.tools/RudEzezoda", end));
    }
}

TEST_F(RelaunchTest, NotUnderAnotherName)
{
    // Here the program's own name stands at the end of the path, under a folder named with the
    // other one, and nothing is started.
    EXPECT_FALSE(runAs(u"/opt/rudezezoda.d/QZ7100Convert", [](QDialog& d) { d.close(); }));
}

}  // namespace
}  // namespace qz
