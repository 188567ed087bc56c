#include "app/ConverterApp.h"

#include <utility>

#include "app/ConverterDialog.h"
#include "app/DeviceFolder.h"
#include "app/Relaunch.h"
#include "platform/Process.h"

namespace qz {

ConverterApp::ConverterApp(std::vector<std::u16string> arguments) : arguments_(std::move(arguments)) {}

ConverterApp::~ConverterApp() = default;

bool ConverterApp::start()
{
    ConverterDialog dialog(backend());
    setMainWindow(&dialog);
    // Before the dialog opens: the chooser, when no rule names a folder.
    if (dialog.form() == DialogForm::desktop)
        dialog.setFolder(startFolder(argumentFolder(arguments_), backend()));
    dialog.doModal();  // 1, 2 or -1: the same for what follows
    setMainWindow(nullptr);

    if (shouldRelaunch(executableTitle()))
        startProcess(navigationApplicationPath);  // a failure shows nothing
    return false;
}

}  // namespace qz
