// The converter's shell on the dialog framework: the application object,
// made by main (WinMain on Windows), runs the one dialog (ConverterDialog,
// built from DialogTemplate102) and then the relaunch decision (Relaunch).
// The data sets' device files are in convert/DataSet.h; the dialog shows
// what the export and the import give (their Outcome) with showMessage.
#pragma once

#include <string>
#include <vector>

#include "ui/Application.h"

namespace qz {

class ConverterApp final : public ui::Application {
public:
    // `arguments`: the program's, after its name; the first names the
    // folder to work in (app/DeviceFolder.h).
    explicit ConverterApp(std::vector<std::u16string> arguments = {});
    ~ConverterApp() override;

protected:
    // Runs the dialog, then starts the navigation application again when
    // the converter runs under its name. Always false: there is no message
    // loop, the program ends.
    bool start() override;

private:
    std::vector<std::u16string> arguments_;
};

}  // namespace qz
