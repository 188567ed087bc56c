// The converter's one dialog: a row for each data set with its export and
// import button, the "Numbers" option and Exit.
#pragma once

#include <span>

#include "app/DataSet.h"
#include "app/DecimalStyle.h"
#include "store/DestinationRecord.h"
#include "ui/Dialog.h"

namespace qz {

class ConverterDialog final : public ui::Dialog {
public:
    // `records` is the program's record list, used by the imports.
    ConverterDialog(ui::Backend& backend, RecordList& records);
    ~ConverterDialog() override;

    // The option as last transferred from the dialog: 1 until then.
    DecimalStyle decimalStyle() const { return decimalStyle_; }

protected:
    std::span<const ui::CommandEntry> commandTable() const override;
    void doDataExchange(ui::DataExchange& exchange) override;
    bool onInitDialog() override;

private:
    void onExportAddressBook();
    void onExportLastDestinations();
    void onExportTourBook();
    void onImportAddressBook();
    void onImportLastDestinations();
    void onImportTourBook();
    void runExport(DataSet dataSet);
    void runImport(DataSet dataSet);

    DecimalStyle decimalStyle_ = decimalComma;
    ui::IconHandle icon_;
    RecordList& records_;
};

}  // namespace qz
