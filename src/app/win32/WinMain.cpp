// The converter's entry point on Windows: a GUI program with the Unicode
// entry point. As in Main.cpp, the two global objects are built in this
// order before the start routine runs and destroyed in the reverse order.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "app/ConverterApp.h"
#include "platform/Process.h"
#include "store/DestinationRecord.h"
#include "ui/Backend.h"

namespace qz {
extern RecordList recordList;
}

qz::ConverterApp converterApp(qz::recordList);
qz::RecordList qz::recordList;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The Win32 backend takes nothing from the command line.
    int argc = 0;
    char* argv[] = {nullptr};
    std::unique_ptr<qz::ui::Backend> backend = qz::ui::createBackend(argc, argv);
    return converterApp.run(*backend, qz::executablePath());
}
