// The converter's one dialog: a row for each data set with its export and
// import button, the "Numbers" option and Exit; on a PC below them
// "Folder…" and the status text (app/DeviceFolder.h).
#pragma once

#include <span>
#include <string>

#include "convert/DataSet.h"
#include "exchange/DecimalStyle.h"
#include "ui/Dialog.h"

namespace qz {

// The two forms of the dialog. On the device it is template 102 as it
// stands, on the data sets' own device paths, and it shows only problems.
// On a PC it works in a folder (app/DeviceFolder.h), with "Folder…", the
// folder in its caption and a status text below the device's controls.
enum class DialogForm { device, desktop };

#ifdef _WIN32_WCE
inline constexpr DialogForm builtForm = DialogForm::device;
#else
inline constexpr DialogForm builtForm = DialogForm::desktop;
#endif

class ConverterDialog final : public ui::Dialog {
public:
    explicit ConverterDialog(ui::Backend& backend, DialogForm form = builtForm);
    ~ConverterDialog() override;

    // The "Numbers" option as last transferred from the dialog: "0,0"
    // (comma) until then, and whenever neither button is selected.
    DecimalStyle decimalStyle() const
    {
        return numbers_ == 0 ? DecimalStyle::point : DecimalStyle::comma;
    }

    // The folder the data sets' files are in (see app/DeviceFolder.h);
    // empty when there is none yet, and the buttons ask for one first.
    const std::u16string& folder() const { return folder_; }
    DialogForm form() const { return form_; }
    // Works in `folder` from now on; the caption names it.
    void setFolder(std::u16string folder);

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
    void onEditAddressBook();
    void onEditLastDestinations();
    void onEditTourBook();
    // The records window of the data set's store file (PC only).
    void runEdit(DataSet dataSet);
    void onFolder();
    // True when there is a folder, after asking for one if there was none.
    bool haveFolder();
    // Shows `text` in the status line; when it ends with `file` (as the
    // program shows paths), that is shortened to fit.
    void setStatus(std::u16string_view text, std::u16string_view file = {});

    int numbers_ = 1;  // the "Numbers" group's selected button: 0 "0.0", 1 "0,0", -1 none
    ui::IconHandle icon_;
    DialogForm form_;
    std::u16string folder_;
};

}  // namespace qz
