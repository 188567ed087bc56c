#include "app/ConverterDialog.h"

#include <array>

#include "app/DialogTemplate102.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "ui/Geometry.h"

namespace qz {

ConverterDialog::ConverterDialog(ui::Backend& backend, RecordList& records)
    : ui::Dialog(converterDialogTemplate, backend),
      icon_(backend.loadIcon(converterIconId)),
      records_(records)
{
}

ConverterDialog::~ConverterDialog() = default;

std::span<const ui::CommandEntry> ConverterDialog::commandTable() const
{
    using ui::commandHandler;
    using ui::notifyClicked;
    static const std::array<ui::CommandEntry, 6> table = {{
        {1000, notifyClicked, commandHandler(&ConverterDialog::onExportAddressBook)},
        {1001, notifyClicked, commandHandler(&ConverterDialog::onExportLastDestinations)},
        {1002, notifyClicked, commandHandler(&ConverterDialog::onExportTourBook)},
        {1003, notifyClicked, commandHandler(&ConverterDialog::onImportAddressBook)},
        {1004, notifyClicked, commandHandler(&ConverterDialog::onImportLastDestinations)},
        {1005, notifyClicked, commandHandler(&ConverterDialog::onImportTourBook)},
    }};
    return table;
}

void ConverterDialog::doDataExchange(ui::DataExchange& exchange)
{
    exchange.radio(pointButton, decimalStyle_);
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
    exportCommand(dataSet, decimalStyle_);
}

void ConverterDialog::runImport(DataSet dataSet)
{
    updateData(true);
    importCommand(dataSet, decimalStyle_, records_);
}

}  // namespace qz
