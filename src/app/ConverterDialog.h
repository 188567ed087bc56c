// The converter's one dialog: a row for each data set with its export and
// import button, the "Numbers" option and Exit.
#pragma once

#include <span>

#include "convert/DataSet.h"
#include "exchange/DecimalStyle.h"
#include "ui/Dialog.h"

namespace qz {

class ConverterDialog final : public ui::Dialog {
public:
    explicit ConverterDialog(ui::Backend& backend);
    ~ConverterDialog() override;

    // The "Numbers" option as last transferred from the dialog: "0,0"
    // (comma) until then, and whenever neither button is selected.
    DecimalStyle decimalStyle() const
    {
        return numbers_ == 0 ? DecimalStyle::point : DecimalStyle::comma;
    }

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

    int numbers_ = 1;  // the "Numbers" group's selected button: 0 "0.0", 1 "0,0", -1 none
    ui::IconHandle icon_;
};

}  // namespace qz
