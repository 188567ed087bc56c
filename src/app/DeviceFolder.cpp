/*
 * Maps the data sets' device paths onto the one folder the dialog works in on a PC, settles that
 * folder at start, and builds the caption and status texts. dataSetFiles and makeFolderFor both
 * pick the layout through isDeviceRoot on each call, so they follow what the folder holds at that
 * moment, not what it held at start. startFolder and askForFolder store the folder they settle on
 * through rememberFolder, and startFolder reads that setting back on the next run. exportedText,
 * importedText and savedText differ only in the words statusText places between the count and the
 * path.
 */
#include "app/DeviceFolder.h"

#include "platform/FileFailure.h"
#include "platform/Folder.h"
#include "platform/Text.h"

namespace qz {

namespace {

constexpr std::u16string_view flashFolder = u"ResidentFlash";
constexpr std::u16string_view cardFolder = u"sdmmc disk";

// A device path without its leading backslash: "sdmmc disk\AddressBook.csv".
std::u16string_view belowRoot(std::u16string_view devicePath)
{
    // Strips every leading backslash, not just one, so a path starting with two still lands below
    // the folder; a path of backslashes alone becomes empty.
    while (!devicePath.empty() && devicePath.front() == u'\\')
        devicePath.remove_prefix(1);
    return devicePath;
}

// The file name of a device path: "AddressBook.csv".
std::u16string_view fileName(std::u16string_view devicePath)
{
    auto separator = devicePath.find_last_of(u'\\');
    // With no backslash the whole path is the name; a path ending in a backslash gives an empty
    // name.
    return separator == std::u16string_view::npos ? devicePath : devicePath.substr(separator + 1);
}

}  // namespace

std::u16string counted(std::size_t number, std::u16string_view one, std::u16string_view many)
{
    std::u16string text = decimal(static_cast<long long>(number));
    text += u' ';
    // Only exactly one takes the singular: 0 gives "0 records", 1 gives "1 record".
    text += number == 1 ? one : many;
    return text;
}

std::u16string countText(DataSet dataSet, const RecordCount& count)
{
    // The tour book counts its tour headers and its stops apart, e.g. 2 and 7 give "2 tours, 7
    // stops"; every other kind is a single record count.
    if (dataSetInfo(dataSet).kind == StoreKind::tourBookRecords)
        return counted(count.tourHeaders, u"tour", u"tours") + u", " +
               counted(count.stops(), u"stop", u"stops");
    return counted(count.records, u"record", u"records");
}

namespace {

std::u16string statusText(DataSet dataSet, const RecordCount& count, std::u16string_view what,
                          std::u16string_view file)
{
    std::u16string text(dataSetInfo(dataSet).label);
    text += u": ";
    text += countText(dataSet, count);
    // `what` brings its own spaces on both sides, since nothing is added between it and the count
    // or the path.
    text += what;
    text += displayPath(file);
    return text;
}

// For the next start. Settings that cannot be written cost only the
// question at the next start; nothing is said about it now.
void rememberFolder(ui::Backend& backend, std::u16string_view folder)
{
    backend.remember(settingsApplication, folderSetting, folder);
}

}  // namespace

bool isDeviceRoot(std::u16string_view folder)
{
    // An empty folder is never a root; either of the two subfolders alone is enough.
    return !folder.empty() &&
           (isFolder(pathBelow(folder, flashFolder)) || isFolder(pathBelow(folder, cardFolder)));
}

DataSetFiles dataSetFiles(std::u16string_view folder, DataSet dataSet)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    // Below a device root each file keeps its device subfolders; in any other folder only the file
    // names are kept, so both files sit directly in the folder.
    if (isDeviceRoot(folder))
        return {pathBelow(folder, belowRoot(info.storePath)),
                pathBelow(folder, belowRoot(info.exchangePath))};
    return {pathBelow(folder, fileName(info.storePath)),
            pathBelow(folder, fileName(info.exchangePath))};
}

Outcome makeFolderFor(std::u16string_view folder, std::u16string_view file)
{
    // Outside a device root the files lie directly in the folder, so nothing is made and the
    // default Outcome lets the caller go on.
    if (!isDeviceRoot(folder))
        return {};
    const std::u16string fileFolder = parentFolder(file);
    SystemError error;
    if (makeFolders(fileFolder, error))
        return {};
    // The failure names the folder that could not be made, not the file, and its text is cut to
    // messageCapacity.
    FileFailure failure{error.cause, error.code, fileFolder};
    return Outcome::stopped(failure.messageText(messageCapacity));
}

std::u16string argumentFolder(std::span<const std::u16string> arguments)
{
    // Only the first argument is looked at, and an empty one counts as none.
    if (arguments.empty() || arguments.front().empty())
        return {};
    const std::u16string path = absolutePath(arguments.front());
    if (isFolder(path))
        return path;
    // A file yields the folder that holds it.
    if (isPlainFile(path))
        return parentFolder(path);
    // Anything else is reported with the argument as typed, not its absolute form; the empty
    // result lets startFolder move on to its other sources.
    showMessage(FileFailure{causeFileNotFound, -1, arguments.front()}.messageText(messageCapacity));
    return {};
}

std::u16string startFolder(std::u16string_view argument, ui::Backend& backend)
{
    std::u16string folder(argument);
    if (folder.empty()) {
        // The current folder is taken only when it is a device root.
        if (std::u16string here = currentFolder(); isDeviceRoot(here))
            folder = here;
    }
    if (folder.empty()) {
        // The remembered folder is used only while it still is a folder; a stale setting falls
        // through to the chooser.
        if (std::u16string last = backend.setting(settingsApplication, folderSetting);
            isFolder(last))
            folder = last;
    }
    // The chooser remembers its own pick, so this returns before rememberFolder; a cancel gives
    // empty and nothing is remembered.
    if (folder.empty())
        return askForFolder(backend, nullptr, {});
    rememberFolder(backend, folder);
    return folder;
}

std::u16string askForFolder(ui::Backend& backend, ui::DialogWindow* owner,
                            std::u16string_view current)
{
    std::u16string picked = backend.chooseFolder(owner, chooseFolderTitle, current);
    if (picked.empty())
        return {};
    // Made absolute before it is remembered, so the setting does not depend on the current folder
    // at the next start.
    picked = absolutePath(picked);
    rememberFolder(backend, picked);
    return picked;
}

std::u16string captionWithFolder(std::u16string_view caption, std::u16string_view folder)
{
    std::u16string text(caption);
    if (!folder.empty()) {
        text += u" \u2014 ";
        text += displayPath(folder);
    }
    return text;
}

std::u16string exportedText(DataSet dataSet, const RecordCount& count, std::u16string_view file)
{
    return statusText(dataSet, count, u" written to ", file);
}

std::u16string importedText(DataSet dataSet, const RecordCount& count, std::u16string_view file)
{
    return statusText(dataSet, count, u" imported into ", file);
}

std::u16string savedText(DataSet dataSet, const RecordCount& count, std::u16string_view file)
{
    return statusText(dataSet, count, u" saved to ", file);
}

}  // namespace qz
