// The converter on a PC: which folder it works in and how the files lie in
// it, what the window says, on a scripted fake backend with a fake folder
// chooser and remembered settings.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ConverterApp.h"
#include "app/ConverterDialog.h"
#include "app/DeviceFolder.h"
#include "app/DialogTemplate102.h"
#include "platform/Folder.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "ui/Backend.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using test::MessageRecorder;
using test::TempDir;

// The window of the dialog: its "user" is a script that gives commands
// through `events`; it keeps what the dialog told it.
class FakeWindow final : public ui::DialogWindow {
public:
    using Script = std::function<void(FakeWindow&, ui::DialogEvents&)>;
    FakeWindow(Script script, std::u16string& captionSeen)
        : script_(std::move(script)), captionSeen_(captionSeen)
    {
    }

    int runModal(const ui::DialogTemplate& dialogTemplate, ui::DialogEvents& events,
                 ui::DialogWindow*) override
    {
        setCaption(dialogTemplate.caption);
        checks[commaButton] = false;
        checks[pointButton] = false;
        events.initDialog();
        if (script_)
            script_(*this, events);
        return ended ? result : 99;
    }
    void end(int value) override
    {
        ended = true;
        result = value;
    }
    bool isChecked(int id) const override { return checks.at(id); }
    void setChecked(int id, bool checked) override { checks[id] = checked; }
    void setIcon(ui::IconSize, ui::IconHandle) override {}
    ui::Rect screenRect() const override { return {0, 0, 800, 600}; }
    ui::Rect windowRect() const override { return {0, 0, 100, 50}; }
    void move(ui::Point) override {}
    void setCaption(std::u16string_view text) override
    {
        caption = std::u16string(text);
        captionSeen_ = caption;
    }
    void setControlText(int id, std::u16string_view text) override
    {
        texts[id] = std::u16string(text);
    }
    void addShortcut(char16_t letter, int id) override { shortcuts[letter] = id; }

    std::u16string status() const
    {
        auto found = texts.find(statusText);
        return found == texts.end() ? std::u16string() : found->second;
    }

    std::map<int, bool> checks;
    std::u16string caption;
    std::map<int, std::u16string> texts;
    std::map<char16_t, int> shortcuts;
    bool ended = false;
    int result = 0;

private:
    Script script_;
    std::u16string& captionSeen_;
};

class FakeBackend final : public ui::Backend {
public:
    std::unique_ptr<ui::DialogWindow> createDialogWindow() override
    {
        auto made = std::make_unique<FakeWindow>(script, caption);
        window = made.get();
        return made;
    }
    ui::IconHandle loadIcon(int) override { return 0; }
    // Every message reaches the user here while the program runs.
    void messageBox(ui::DialogWindow*, std::u16string_view, std::u16string_view text,
                    MessageKind) override
    {
        messages.emplace_back(text);
    }
    int runMessageLoop() override { return 0; }

    // The chooser gives the next of `picks`; an empty one, or none left, is
    // a cancel.
    std::u16string chooseFolder(ui::DialogWindow* owner, std::u16string_view title,
                                std::u16string_view start) override
    {
        choosers.push_back({owner, std::u16string(title), std::u16string(start)});
        if (picks.empty())
            return {};
        std::u16string pick = picks.front();
        picks.pop_front();
        return pick;
    }
    std::u16string setting(std::u16string_view application, std::u16string_view name) override
    {
        auto found = settings.find(key(application, name));
        return found == settings.end() ? std::u16string() : found->second;
    }
    bool remember(std::u16string_view application, std::u16string_view name,
                  std::u16string_view value) override
    {
        settings[key(application, name)] = std::u16string(value);
        return true;
    }

    static std::u16string key(std::u16string_view application, std::u16string_view name)
    {
        return std::u16string(application) + u"/" + std::u16string(name);
    }
    std::u16string rememberedFolder() const
    {
        auto found = settings.find(key(u"QZ7100Convert", u"Folder"));
        return found == settings.end() ? std::u16string() : found->second;
    }

    struct Chooser {
        ui::DialogWindow* owner;
        std::u16string title;
        std::u16string start;
    };
    FakeWindow::Script script;
    FakeWindow* window = nullptr;  // the last one made; gone when its dialog has ended
    std::u16string caption;        // the last window's caption
    std::deque<std::u16string> picks;
    std::vector<Chooser> choosers;
    std::map<std::u16string, std::u16string> settings;
    std::vector<std::u16string> messages;
};

std::u16string text(const fs::path& path)
{
    return absolutePath(path.u16string());
}

void click(ui::DialogEvents& events, int id)
{
    events.command(id, ui::notifyClicked);
}

const std::string addresses =
    "\"Home\"\t\"Hauptstra\xDF" "e\"\t\"1\"\t\"10115\"\t\"Berlin\"\t\"\"\t52.52\t13.40\t\"\"\t\"\"\r\n"
    "\"Work\"\t\"Am Markt\"\t\"2\"\t\"80331\"\t\"M\xFCnchen\"\t\"\"\t48.13\t11.57\t\"\"\t\"\"\r\n"
    "\"Aunt\"\t\"Ring\"\t\"\"\t\"\"\t\"Wien\"\t\"\"\t48.2\t16.37\t\"\"\t\"\"\r\n";
const std::string tours =
    "\"Alpen\"\r\n"
    "\"Start\"\t\"Bahnhof\"\t\"\"\t\"\"\t\"\"\t\"\"\t47.421\t10.985\t\"\"\t\"\"\r\n"
    "\"Ziel\"\t\"Gipfel\"\t\"\"\t\"\"\t\"\"\t\"\"\t47.4212\t10.9863\t\"\"\t\"\"\r\n"
    "\"Leer\"\r\n";

class DeviceFolderTest : public ::testing::Test {
protected:
    // Runs the program with `arguments` from the current folder; `script`
    // is the user at the dialog, which Exit ends unless the script did.
    void runProgram(std::vector<std::u16string> arguments,
                    const std::function<void(FakeWindow&, ui::DialogEvents&)>& script = {})
    {
        backend_.script = [&](FakeWindow& window, ui::DialogEvents& events) {
            if (script)
                script(window, events);
            if (!window.ended)
                click(events, ui::idOk);
        };
        ConverterApp application(std::move(arguments));
        application.run(backend_, u"/opt/bin/QZ7100Convert");
    }

    // A folder laid out like the device: "ResidentFlash\Navigation" and the
    // card "sdmmc disk", either of them left out on request.
    fs::path deviceRoot(const std::string& name, bool flash = true, bool card = true)
    {
        fs::path root = home_ / name;
        fs::create_directories(root);
        if (flash)
            fs::create_directories(root / "ResidentFlash/Navigation");
        if (card)
            fs::create_directories(root / "sdmmc disk");
        return root;
    }

    TempDir home_{true};  // the current folder: not a device root
    FakeBackend backend_;
};

TEST_F(DeviceFolderTest, AnArgumentWinsOverTheCurrentDeviceRootAndTheRememberedFolder)
{
    fs::path given = deviceRoot("given");
    fs::path last = deviceRoot("last");
    backend_.remember(u"QZ7100Convert", u"Folder", text(last));
    fs::path here = deviceRoot("here");
    fs::current_path(here);

    runProgram({text(given)});
    EXPECT_TRUE(backend_.choosers.empty());
    EXPECT_EQ(backend_.caption, u"QZ7100Convert \u2014 " + displayPath(text(given)));
    EXPECT_EQ(backend_.rememberedFolder(), text(given));  // used last, so offered next time

    // A relative argument is taken from the current folder; a file stands
    // for the folder that holds it.
    runProgram({u"../given"});
    EXPECT_EQ(backend_.rememberedFolder(), text(given));
    test::writeBytes(given / "notes.txt", "");
    runProgram({text(given / "notes.txt")});
    EXPECT_EQ(backend_.rememberedFolder(), text(given));
    EXPECT_TRUE(backend_.choosers.empty());
    EXPECT_TRUE(backend_.messages.empty());
}

TEST_F(DeviceFolderTest, AnArgumentThatNamesNothingIsToldAndTheOtherRulesDecide)
{
    fs::path last = deviceRoot("last");
    backend_.remember(u"QZ7100Convert", u"Folder", text(last));
    runProgram({u"no-such-folder"});
    EXPECT_EQ(backend_.messages, std::vector<std::u16string>{u"no-such-folder was not found."});
    EXPECT_EQ(backend_.caption, u"QZ7100Convert \u2014 " + displayPath(text(last)));
}

TEST_F(DeviceFolderTest, TheCurrentFolderWhenItIsADeviceRootOnlyThenTheRememberedOne)
{
    fs::path last = home_ / "copied files";
    fs::create_directories(last);
    backend_.remember(u"QZ7100Convert", u"Folder", text(last));

    // Either of the device's folders makes a device root.
    for (auto [flash, card] : {std::pair{true, false}, std::pair{false, true}}) {
        fs::path root = deviceRoot(flash ? "flash only" : "card only", flash, card);
        fs::current_path(root);
        runProgram({});
        EXPECT_EQ(backend_.rememberedFolder(), text(root));
    }
    EXPECT_TRUE(backend_.choosers.empty());

    // Any other current folder: the folder used last time, without asking.
    backend_.remember(u"QZ7100Convert", u"Folder", text(last));
    fs::current_path(last);
    fs::create_directories(last / "ResidentFlashing");  // a name alike is not the device's
    runProgram({});
    EXPECT_TRUE(backend_.choosers.empty());
    EXPECT_EQ(backend_.caption, u"QZ7100Convert \u2014 " + displayPath(text(last)));
}

TEST_F(DeviceFolderTest, WithoutAFolderTheChooserAsksBeforeTheDialogOpensAndThePickIsRemembered)
{
    fs::path gone = home_ / "card reader";
    backend_.remember(u"QZ7100Convert", u"Folder", text(gone));  // unplugged since
    fs::path picked = deviceRoot("picked");
    backend_.picks = {text(picked)};
    runProgram({});
    ASSERT_EQ(backend_.choosers.size(), 1u);
    EXPECT_EQ(backend_.choosers[0].owner, nullptr);
    EXPECT_EQ(backend_.choosers[0].title,
              u"Where are the device's files? Pick the folder with Favorites.dat, or a copy of "
              u"the device's folders");
    EXPECT_EQ(backend_.rememberedFolder(), text(picked));
    EXPECT_EQ(backend_.caption, u"QZ7100Convert \u2014 " + displayPath(text(picked)));

    // The next start asks no more.
    runProgram({});
    EXPECT_EQ(backend_.choosers.size(), 1u);
    EXPECT_EQ(backend_.caption, u"QZ7100Convert \u2014 " + displayPath(text(picked)));
}

TEST_F(DeviceFolderTest, AfterACancelTheDialogHasNoFolderAndEveryButtonAsksForOneFirst)
{
    fs::path picked = home_ / "side by side";
    fs::create_directories(picked);
    test::writeBytes(picked / "AddressBook.csv", addresses);
    backend_.picks = {u"", u"", text(picked)};  // cancel at the start, cancel, pick
    runProgram({}, [&](FakeWindow& window, ui::DialogEvents& events) {
        EXPECT_EQ(window.caption, u"QZ7100Convert");
        click(events, importAddressBookButton);  // asks: cancelled, nothing happens
        EXPECT_FALSE(fs::exists(picked / "Favorites.dat"));
        EXPECT_EQ(window.caption, u"QZ7100Convert");
        click(events, importAddressBookButton);  // asks: picked, then imports
        EXPECT_EQ(window.caption, u"QZ7100Convert \u2014 " + displayPath(text(picked)));
    });
    ASSERT_EQ(backend_.choosers.size(), 3u);
    EXPECT_EQ(backend_.choosers[1].owner, backend_.window);
    EXPECT_EQ(backend_.choosers[2].owner, backend_.window);
    EXPECT_TRUE(fs::exists(picked / "Favorites.dat"));
    EXPECT_EQ(backend_.rememberedFolder(), text(picked));
    EXPECT_TRUE(backend_.messages.empty());
}

TEST_F(DeviceFolderTest, FolderButtonAndCtrlOOpenTheChooserOnTheFolder)
{
    fs::path first = deviceRoot("first");
    fs::path second = deviceRoot("second");
    backend_.picks = {text(second), u""};
    runProgram({text(first)}, [&](FakeWindow& window, ui::DialogEvents& events) {
        EXPECT_EQ(window.shortcuts, (std::map<char16_t, int>{{u'O', folderButton},
                                                             {u'E', editAddressBookButton},
                                                             {u'L', editLastDestinationsButton},
                                                             {u'T', editTourBookButton}}));
        click(events, folderButton);
        EXPECT_EQ(window.caption, u"QZ7100Convert \u2014 " + displayPath(text(second)));
        click(events, folderButton);  // cancelled: the folder stays
        EXPECT_EQ(window.caption, u"QZ7100Convert \u2014 " + displayPath(text(second)));
    });
    ASSERT_EQ(backend_.choosers.size(), 2u);
    EXPECT_EQ(backend_.choosers[0].start, text(first));
    EXPECT_EQ(backend_.choosers[1].start, text(second));
    EXPECT_EQ(backend_.rememberedFolder(), text(second));
}

// Both layouts, each data set both ways: where the dialog reads and writes,
// and what the status text says after each command.
TEST_F(DeviceFolderTest, DeviceRootAndSideBySideLayoutsAndTheStatusText)
{
    struct Case {
        bool deviceRoot;
        std::string storeFolder;     // below the folder
        std::string exchangeFolder;  // below the folder
    };
    const Case cases[] = {
        {true, "ResidentFlash/Navigation/", "sdmmc disk/"},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceRoot ? "device root" : "side by side");
        fs::path folder = c.deviceRoot ? deviceRoot("device") : home_ / "flat";
        fs::create_directories(folder);
        test::writeBytes(folder / (c.exchangeFolder + "AddressBook.csv"), addresses);
        test::writeBytes(folder / (c.exchangeFolder + "TourBook.csv"), tours);
        std::vector<std::u16string> statuses;
        runProgram({text(folder)}, [&](FakeWindow& window, ui::DialogEvents& events) {
            for (int id : {importAddressBookButton, exportAddressBookButton, importTourBookButton,
                           exportTourBookButton}) {
                click(events, id);
                statuses.push_back(window.status());
            }
            click(events, exportLastDestinationsButton);  // no store file: a message
            statuses.push_back(window.status());
        });
        const std::u16string store = text(folder / c.storeFolder);
        const std::u16string exchange = text(folder / c.exchangeFolder);
        EXPECT_EQ(statuses,
                  (std::vector<std::u16string>{
                      u"AddressBook: 3 records imported into " +
                          displayPath(pathBelow(store, u"Favorites.dat")),
                      u"AddressBook: 3 records written to " +
                          displayPath(pathBelow(exchange, u"AddressBook.csv")),
                      u"TourBook: 2 tours, 2 stops imported into " +
                          displayPath(pathBelow(store, u"TourBookManager.dat")),
                      u"TourBook: 2 tours, 2 stops written to " +
                          displayPath(pathBelow(exchange, u"TourBook.csv")),
                      u"",  // a problem clears it and is shown in a message box
                  }));
        EXPECT_EQ(backend_.messages,
                  std::vector<std::u16string>{
                      pathBelow(store, u"LastDestinationsManager.dat") + u" was not found."});
        backend_.messages.clear();
        EXPECT_TRUE(fs::exists(folder / (c.storeFolder + "Favorites.dat")));
        EXPECT_TRUE(fs::exists(folder / (c.storeFolder + "TourBookManager.dat")));
        // The exports wrote the files the imports read, unchanged: under the
        // "0,0" option only the coordinates' separators differ.
        std::string exported = test::readBytes(folder / (c.exchangeFolder + "AddressBook.csv"));
        EXPECT_NE(exported.find("\"Hauptstra\xDF" "e\""), std::string::npos) << exported;
        EXPECT_NE(exported.find("\t52,520000\t13,400000\t"), std::string::npos) << exported;
    }
}

TEST_F(DeviceFolderTest, AnExportThatStartsAgainInUtf8CountsEachRecordOnce)
{
    // The second record does not fit ISO 8859-1: the export begins anew.
    fs::path folder = home_ / "flat";
    fs::create_directories(folder);
    test::writeBytes(folder / "AddressBook.csv",
                     "\xEF\xBB\xBF\"Home\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t52.52\t13.4\t\"\"\t\"\"\r\n"
                     "\"Aunt\"\t\"\"\t\"\"\t\"\"\t\"\xC5\x81\xC3\xB3" "d\xC5\xBA\"\t\"\"\t51.76\t19.45\t\"\"\t\"\"\r\n"
                     "\"Work\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.13\t11.57\t\"\"\t\"\"\r\n");
    std::u16string status;
    runProgram({text(folder)}, [&](FakeWindow& window, ui::DialogEvents& events) {
        click(events, importAddressBookButton);
        click(events, exportAddressBookButton);
        status = window.status();
    });
    EXPECT_TRUE(backend_.messages.empty());
    EXPECT_EQ(status, u"AddressBook: 3 records written to " +
                          displayPath(text(folder / "AddressBook.csv")));
    EXPECT_EQ(test::readBytes(folder / "AddressBook.csv").substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(DeviceFolderTest, AFolderMissingBelowADeviceRootIsMadeWhenAFileIsWrittenIntoIt)
{
    // Only the memory card: an import makes ResidentFlash\Navigation.
    fs::path card = deviceRoot("card", false, true);
    test::writeBytes(card / "sdmmc disk/AddressBook.csv", addresses);
    // Only the flash: an export makes "sdmmc disk", but not before there is
    // a store file to read.
    fs::path flash = deviceRoot("flash", true, false);
    runProgram({text(card)}, [&](FakeWindow&, ui::DialogEvents& events) {
        click(events, importAddressBookButton);
        click(events, importTourBookButton);  // no text file: no folder either
    });
    EXPECT_TRUE(fs::exists(card / "ResidentFlash/Navigation/Favorites.dat"));
    runProgram({text(flash)}, [&](FakeWindow&, ui::DialogEvents& events) {
        click(events, exportAddressBookButton);
        EXPECT_FALSE(fs::exists(flash / "sdmmc disk"));
    });
    EXPECT_EQ(backend_.messages,
              (std::vector<std::u16string>{
                  text(card / "sdmmc disk/TourBook.csv") + u" was not found.",
                  text(flash / "ResidentFlash/Navigation/Favorites.dat") + u" was not found.",
              }));
    fs::copy_file(card / "ResidentFlash/Navigation/Favorites.dat",
                  flash / "ResidentFlash/Navigation/Favorites.dat");
    runProgram({text(flash)}, [&](FakeWindow& window, ui::DialogEvents& events) {
        click(events, exportAddressBookButton);
        EXPECT_EQ(window.status(), u"AddressBook: 3 records written to " +
                                       displayPath(text(flash / "sdmmc disk/AddressBook.csv")));
    });
    EXPECT_EQ(test::readBytes(flash / "sdmmc disk/AddressBook.csv").substr(0, 7), "\"Home\"\t");

    // Side by side, no folder is made.
    EXPECT_TRUE(makeFolderFor(text(home_ / "flat"), text(home_ / "flat/sub/AddressBook.csv")));
    EXPECT_FALSE(fs::exists(home_ / "flat"));
}

// On Windows the device's paths are rooted on the current drive, which a
// test cannot make a device of.
#ifndef _WIN32
TEST_F(DeviceFolderTest, TheDevicesFormKeepsTemplate102AndTheDevicesOwnPaths)
{
    // The device's form: no folder, no chooser, no status text, and the
    // paths as the device has them (below the current folder here).
    fs::path root = deviceRoot("device");
    fs::current_path(root);
    test::writeBytes(root / "sdmmc disk/AddressBook.csv", addresses);
    std::size_t controls = 0;
    MessageRecorder recorder;  // the dialog alone: messages reach the recorder
    backend_.script = [&](FakeWindow& window, ui::DialogEvents& events) {
        controls = window.texts.size();
        click(events, importAddressBookButton);
        click(events, exportTourBookButton);
        click(events, folderButton);  // not in this form: nothing happens
        EXPECT_EQ(window.caption, u"QZ7100Convert");
        EXPECT_TRUE(window.shortcuts.empty());
        EXPECT_TRUE(window.texts.empty());
        click(events, ui::idOk);
    };
    ConverterDialog dialog(backend_, DialogForm::device);
    EXPECT_EQ(&dialog.dialogTemplate(), &converterDialogTemplate);
    EXPECT_EQ(dialog.doModal(), ui::idOk);
    EXPECT_EQ(controls, 0u);
    EXPECT_TRUE(fs::exists(root / "ResidentFlash/Navigation/Favorites.dat"));
    EXPECT_EQ(recorder.texts(), std::vector<std::u16string>{
                                    u"\\ResidentFlash\\Navigation\\TourBookManager.dat was not found."});
    EXPECT_TRUE(backend_.choosers.empty());
    EXPECT_TRUE(backend_.settings.empty());
}
#endif

}  // namespace
}  // namespace qz
