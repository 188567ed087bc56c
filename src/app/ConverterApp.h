// The converter's shell on the dialog framework: the application object,
// made by main (WinMain on Windows), runs the one dialog (ConverterDialog,
// built from DialogTemplate102) and then the relaunch decision (Relaunch).
// The data sets' device files are in convert/DataSet.h; the dialog shows
// what the export and the import give (their Outcome) with showMessage.
#pragma once

#include "ui/Application.h"

namespace qz {

class ConverterApp final : public ui::Application {
public:
    ConverterApp();
    ~ConverterApp() override;

protected:
    // Runs the dialog, then starts the navigation application again when
    // the converter runs under its name. Always false: there is no message
    // loop, the program ends.
    bool start() override;
};

}  // namespace qz
