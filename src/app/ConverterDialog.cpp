#include "app/ConverterDialog.h"

#include <array>

#include "app/DialogTemplate102.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "platform/Message.h"
#include "ui/Geometry.h"

namespace qz {

ConverterDialog::ConverterDialog(ui::Backend& backend)
    : ui::Dialog(converterDialogTemplate, backend), icon_(backend.loadIcon(converterIconId))
{
}

ConverterDialog::~ConverterDialog() = default;

std::span<const ui::CommandEntry> ConverterDialog::commandTable() const
{
    using ui::commandHandler;
    using ui::notifyClicked;
    using D = ConverterDialog;
    static const std::array<ui::CommandEntry, 6> table = {{
        {exportAddressBookButton, notifyClicked, commandHandler(&D::onExportAddressBook)},
        {exportLastDestinationsButton, notifyClicked, commandHandler(&D::onExportLastDestinations)},
        {exportTourBookButton, notifyClicked, commandHandler(&D::onExportTourBook)},
        {importAddressBookButton, notifyClicked, commandHandler(&D::onImportAddressBook)},
        {importLastDestinationsButton, notifyClicked, commandHandler(&D::onImportLastDestinations)},
        {importTourBookButton, notifyClicked, commandHandler(&D::onImportTourBook)},
    }};
    return table;
}

void ConverterDialog::doDataExchange(ui::DataExchange& exchange)
{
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
    return true;
}

void ConverterDialog::onExportAddressBook() { runExport(DataSet::AddressBook); }
void ConverterDialog::onExportLastDestinations() { runExport(DataSet::LastDestinations); }
void ConverterDialog::onExportTourBook() { runExport(DataSet::TourBook); }
void ConverterDialog::onImportAddressBook() { runImport(DataSet::AddressBook); }
void ConverterDialog::onImportLastDestinations() { runImport(DataSet::LastDestinations); }
void ConverterDialog::onImportTourBook() { runImport(DataSet::TourBook); }

void ConverterDialog::runExport(DataSet dataSet)
{
    updateData(true);
    show(exportCommand(dataSet, decimalStyle()));
}

void ConverterDialog::runImport(DataSet dataSet)
{
    updateData(true);
    show(importCommand(dataSet, decimalStyle()));
}

}  // namespace qz
