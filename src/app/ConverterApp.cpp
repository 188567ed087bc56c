#include "app/ConverterApp.h"

#include "app/ConverterDialog.h"
#include "app/Relaunch.h"
#include "platform/Process.h"

namespace qz {

ConverterApp::ConverterApp() = default;

ConverterApp::~ConverterApp() = default;

bool ConverterApp::start()
{
    ConverterDialog dialog(backend());
    setMainWindow(&dialog);
    dialog.doModal();  // 1, 2 or -1: the same for what follows
    setMainWindow(nullptr);

    if (shouldRelaunch(executableTitle()))
        startProcess(navigationApplicationPath);  // a failure shows nothing
    return false;
}

}  // namespace qz
