// The folder that the dialog works in on a PC, where the device's files are
// not where the device keeps them: copied off the device into some folder,
// or on a memory card in a card reader. Every path the dialog uses is below
// this one folder, which is either
//   - a device root: it holds "ResidentFlash" or "sdmmc disk" (a copy of the
//     device's tree); the files are where the device has them below its
//     root, and a folder of theirs that is missing is made when a file is
//     written into it; or
//   - any other folder: the store files and the text files side by side in it.
// Which folder, in this order: the program's argument; the current folder
// when it is a device root; the folder used last time; the system's folder
// chooser. The device itself uses its own paths (convert/DataSet.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "convert/RecordCount.h"
#include "platform/Message.h"
#include "ui/Backend.h"

namespace qz {

// The chooser's title: what to pick.
inline constexpr std::u16string_view chooseFolderTitle =
    u"Where are the device's files? Pick the folder with Favorites.dat, or a copy of the "
    u"device's folders";
// Where the folder used last time is remembered for the user.
inline constexpr std::u16string_view settingsApplication = u"QZ7100Convert";
inline constexpr std::u16string_view folderSetting = u"Folder";

// True when `folder` holds a folder "ResidentFlash" or "sdmmc disk".
bool isDeviceRoot(std::u16string_view folder);

// A data set's two files below `folder`, laid out as the folder is now.
struct DataSetFiles {
    std::u16string store;
    std::u16string exchange;
};
DataSetFiles dataSetFiles(std::u16string_view folder, DataSet dataSet);

// Before `file` below `folder` is written: makes its folder when it is
// missing below a device root. Stops with the file-failure text of the
// folder that could not be made.
Outcome makeFolderFor(std::u16string_view folder, std::u16string_view file);

// The folder from the program's arguments: the first one made absolute, or
// the folder that holds it when it names a file. Empty when there is no
// argument; when it names nothing, that is shown ("... was not found.")
// and the result is empty.
std::u16string argumentFolder(std::span<const std::u16string> arguments);

// The folder the dialog starts on, by the rules above: `argument` when it
// is not empty, the current folder when it is a device root, the remembered
// folder when it still is one, else what the user picks in the chooser
// (nothing when the user cancels). A folder found is remembered for the
// next start.
std::u16string startFolder(std::u16string_view argument, ui::Backend& backend);

// Asks the user for the folder in the chooser, modal to `owner`, opened on
// `current`; the folder picked is remembered. Empty when cancelled.
std::u16string askForFolder(ui::Backend& backend, ui::DialogWindow* owner,
                            std::u16string_view current);

// The dialog's caption: "QZ7100Convert — ~/navi", or the caption alone
// without a folder.
std::u16string captionWithFolder(std::u16string_view caption, std::u16string_view folder);

// What the status text says after a command that succeeded:
//   "AddressBook: 12 records written to ~/navi/AddressBook.csv"
//   "TourBook: 2 tours, 7 stops imported into ~/navi/TourBookManager.dat"
std::u16string exportedText(DataSet dataSet, const RecordCount& count, std::u16string_view file);
std::u16string importedText(DataSet dataSet, const RecordCount& count, std::u16string_view file);
// The records window's: "AddressBook: 12 records saved to ~/navi/Favorites.dat",
// and the counts alone ("12 records", "2 tours, 7 stops").
std::u16string savedText(DataSet dataSet, const RecordCount& count, std::u16string_view file);
std::u16string countText(DataSet dataSet, const RecordCount& count);
// "1 record", "12 records": `number` with the word for one or for many.
std::u16string counted(std::size_t number, std::u16string_view one, std::u16string_view many);

}  // namespace qz
