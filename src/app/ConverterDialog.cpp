/*
 * The converter's main dialog, in a device form and a desktop form, built from one of two
 * templates. Each button's click goes through the command table to runExport, runImport or runEdit
 * with its data set. The device form shows the outcome of a prepared export or import command and
 * ignores folder and edit buttons. The desktop form works on the files of a chosen folder, asks
 * for one when none is set, and reports results in a status line. updateData(true) reads the radio
 * group into numbers_ before a command uses decimalStyle().
 */
#include "app/ConverterDialog.h"

#include <array>
#include <utility>

#include "app/DeviceFolder.h"
#include "app/DialogTemplate102.h"
#include "app/RecordsWindow.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "platform/Folder.h"
#include "platform/Message.h"
#include "ui/Geometry.h"
#include "ui/PathText.h"

namespace qz {

// The device form takes converterDialogTemplate and every other form takes desktopDialogTemplate.
// The icon is loaded once here and later set for both icon sizes.
ConverterDialog::ConverterDialog(ui::Backend& backend, DialogForm form)
    : ui::Dialog(form == DialogForm::device ? converterDialogTemplate : desktopDialogTemplate,
                 backend),
      icon_(backend.loadIcon(converterIconId)),
      form_(form)
{
}

ConverterDialog::~ConverterDialog() = default;

std::span<const ui::CommandEntry> ConverterDialog::commandTable() const
{
    using ui::commandHandler;
    using ui::notifyClicked;
    using D = ConverterDialog;
    // There are ten entries, one for each button, and each reacts only to a click. The table is
    // static, so the span returned to the framework stays valid after the call returns.
    static const std::array<ui::CommandEntry, 10> table = {{
        {exportAddressBookButton, notifyClicked, commandHandler(&D::onExportAddressBook)},
        {exportLastDestinationsButton, notifyClicked, commandHandler(&D::onExportLastDestinations)},
        {exportTourBookButton, notifyClicked, commandHandler(&D::onExportTourBook)},
        {importAddressBookButton, notifyClicked, commandHandler(&D::onImportAddressBook)},
        {importLastDestinationsButton, notifyClicked, commandHandler(&D::onImportLastDestinations)},
        {importTourBookButton, notifyClicked, commandHandler(&D::onImportTourBook)},
        {folderButton, notifyClicked, commandHandler(&D::onFolder)},
        {editAddressBookButton, notifyClicked, commandHandler(&D::onEditAddressBook)},
        {editLastDestinationsButton, notifyClicked, commandHandler(&D::onEditLastDestinations)},
        {editTourBookButton, notifyClicked, commandHandler(&D::onEditTourBook)},
    }};
    return table;
}

void ConverterDialog::doDataExchange(ui::DataExchange& exchange)
{
    // Binds the radio group that starts at pointButton to numbers_, in whichever direction
    // updateData is called with.
    exchange.radio(pointButton, numbers_);
}

bool ConverterDialog::onInitDialog()
{
    if (!ui::Dialog::onInitDialog())
        return false;
    ui::DialogWindow& dialogWindow = *window();
    dialogWindow.setIcon(ui::IconSize::big, icon_);
    dialogWindow.setIcon(ui::IconSize::small, icon_);
    // No owner: centred on the whole screen.
    ui::Rect frame = dialogWindow.windowRect();
    dialogWindow.move(ui::centredPosition(dialogWindow.screenRect(), frame.width(), frame.height()));
    // Caption, shortcuts, label links and accessible names are set only in the desktop form; the
    // device form keeps its template as it is.
    if (form_ == DialogForm::desktop) {
        dialogWindow.setCaption(captionWithFolder(dialogTemplate().caption, folder_));
        dialogWindow.addShortcut(u'O', folderButton);
        dialogWindow.addShortcut(u'E', editAddressBookButton);
        dialogWindow.addShortcut(u'L', editLastDestinationsButton);
        dialogWindow.addShortcut(u'T', editTourBookButton);
        // Each row's label leads to its "-> csv"; a screen reader names
        // each button with its row ("AddressBook: -> csv", "AddressBook: Edit…").
        struct Row {
            DataSet dataSet;
            int label;
            int exportButton;
            int importButton;
            int editButton;
        };
        static constexpr Row rows[] = {
            {DataSet::AddressBook, addressBookLabel, exportAddressBookButton,
             importAddressBookButton, editAddressBookButton},
            {DataSet::LastDestinations, lastDestinationsLabel, exportLastDestinationsButton,
             importLastDestinationsButton, editLastDestinationsButton},
            {DataSet::TourBook, tourBookLabel, exportTourBookButton, importTourBookButton,
             editTourBookButton},
        };
        for (const Row& row : rows) {
            dialogWindow.setLabelFor(row.label, row.exportButton);
            for (int button : {row.exportButton, row.importButton, row.editButton}) {
                // The button's own text is taken from the template entry that controlIndex finds
                // for its id, so the name follows the template.
                std::u16string name(dataSetInfo(row.dataSet).label);
                name += u": ";
                name += dialogTemplate().controls[static_cast<std::size_t>(
                                                      ui::controlIndex(dialogTemplate(), button))]
                            .text;
                dialogWindow.setAccessibleName(button, name);
            }
        }
    }
    return true;
}

void ConverterDialog::setFolder(std::u16string folder)
{
    folder_ = std::move(folder);
    // Before the window exists, as when ConverterApp::start calls this ahead of doModal, only
    // folder_ is stored. onInitDialog then puts it in the caption.
    if (ui::DialogWindow* dialogWindow = window()) {
        dialogWindow->setCaption(captionWithFolder(dialogTemplate().caption, folder_));
        setStatus({});
    }
}

void ConverterDialog::onFolder()
{
    if (form_ == DialogForm::device)
        return;
    // An empty answer leaves folder_ and the caption as they were.
    std::u16string picked = askForFolder(backend(), window(), folder_);
    if (!picked.empty())
        setFolder(std::move(picked));
}

bool ConverterDialog::haveFolder()
{
    // With no folder, the chooser is offered once. The result is still false if it stays empty,
    // and the caller then stops.
    if (folder_.empty())
        onFolder();
    return !folder_.empty();
}

void ConverterDialog::setStatus(std::u16string_view text, std::u16string_view file)
{
    ui::DialogWindow* dialogWindow = window();
    if (!dialogWindow)
        return;
    // The path in the text (its last mention, before any note that follows
    // it) is shortened in its middle as far as the line needs, never in its
    // file name; the whole text is the tooltip.
    const std::u16string path = file.empty() ? std::u16string() : displayPath(file);
    std::u16string shown(text);
    // rfind takes the last mention of the path. For "Wrote 12 records to P; note" with path P, the
    // prefix is "Wrote 12 records to " and the suffix is "; note". If the path is not found, the
    // text is shown whole.
    const std::size_t at = path.empty() ? std::u16string_view::npos : text.rfind(path);
    if (at != std::u16string_view::npos) {
        shown = ui::fitPath(
            text.substr(0, at), path,
            [dialogWindow](std::u16string_view candidate) {
                return dialogWindow->textFits(statusText, candidate);
            },
            text.substr(at + path.size()));
    }
    dialogWindow->setControlText(statusText, shown);
    // The full text becomes the tooltip only when fitPath changed what is shown; otherwise an
    // empty text is passed.
    dialogWindow->setToolTip(statusText, shown == text ? std::u16string_view() : text);
}

void ConverterDialog::onExportAddressBook() { runExport(DataSet::AddressBook); }
void ConverterDialog::onExportLastDestinations() { runExport(DataSet::LastDestinations); }
void ConverterDialog::onExportTourBook() { runExport(DataSet::TourBook); }
void ConverterDialog::onImportAddressBook() { runImport(DataSet::AddressBook); }
void ConverterDialog::onImportLastDestinations() { runImport(DataSet::LastDestinations); }
void ConverterDialog::onImportTourBook() { runImport(DataSet::TourBook); }

// The commands work on the files below the folder, as it is laid out when
// the button is pressed. A folder of the file to be written that is missing
// below a device root is made once the file to be read is there.
void ConverterDialog::runExport(DataSet dataSet)
{
    // Must come before decimalStyle() so that the radio choice made just before the click is used.
    updateData(true);
    if (form_ == DialogForm::device) {
        show(exportCommand(dataSet, decimalStyle()));
        return;
    }
    setStatus({});
    if (!haveFolder())
        return;
    const DataSetFiles files = dataSetFiles(folder_, dataSet);
    // Only when the store file exists as a plain file is the folder for the text file made. If
    // showing that outcome returns false, the export is not tried.
    if (isPlainFile(files.store) && !show(makeFolderFor(folder_, files.exchange)))
        return;
    RecordCount count;
    // count is filled through the pointer and feeds the status text only when show reports the
    // export as done.
    if (show(exportStoreFile(files.store, files.exchange, decimalStyle(), ExportEncoding::automatic,
                             &count)))
        setStatus(exportedText(dataSet, count, files.exchange), files.exchange);
}

void ConverterDialog::runImport(DataSet dataSet)
{
    updateData(true);
    if (form_ == DialogForm::device) {
        show(importCommand(dataSet, decimalStyle()));
        return;
    }
    setStatus({});
    if (!haveFolder())
        return;
    const DataSetFiles files = dataSetFiles(folder_, dataSet);
    if (isPlainFile(files.exchange) && !show(makeFolderFor(folder_, files.store)))
        return;
    RecordList records;  // from the text file to the store writer
    RecordCount count;
    LineNotes notes;
    // notes collects per-line remarks from the text reading, so that empty coordinates can be
    // reported after the import.
    if (show(importToStoreFile(files.exchange, files.store, dataSetInfo(dataSet).kind,
                               decimalStyle(), records, &count, TextReading{std::nullopt, &notes}))) {
        std::u16string status = importedText(dataSet, count, files.store);
        // A note about empty coordinates is appended after "; ". It follows the store path, so
        // setStatus still finds that path with rfind and shortens only the path.
        if (const std::u16string empty = emptyCoordinatesText(notes); !empty.empty())
            status += u"; " + empty;
        setStatus(status, files.store);
    }
}

void ConverterDialog::onEditAddressBook() { runEdit(DataSet::AddressBook); }
void ConverterDialog::onEditLastDestinations() { runEdit(DataSet::LastDestinations); }
void ConverterDialog::onEditTourBook() { runEdit(DataSet::TourBook); }

void ConverterDialog::runEdit(DataSet dataSet)
{
    // Unlike export and import, editing has no device path, so the device form returns before
    // reading the dialog's data.
    if (form_ == DialogForm::device)
        return;
    updateData(true);
    setStatus({});
    if (!haveFolder())
        return;
    const DataSetFiles files = dataSetFiles(folder_, dataSet);
    RecordsWindow records(backend(), window(), dataSet, files.store, folder_, decimalStyle());
    // The status is set only when run returns a text. No file is passed, so that text is never
    // shortened and gets no tooltip.
    if (auto saved = records.run())
        setStatus(*saved);
}

}  // namespace qz
