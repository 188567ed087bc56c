// The converter's entry point on Windows: a GUI program with the Unicode
// entry point. As in Main.cpp, the backend and the application object are
// owned here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "app/ConverterApp.h"
#include "platform/Process.h"
#include "ui/Backend.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The Win32 backend takes nothing from the command line.
    int argc = 0;
    char* argv[] = {nullptr};
    std::unique_ptr<qz::ui::Backend> backend = qz::ui::createBackend(argc, argv);
    qz::ConverterApp application(qz::programArguments(argc, argv));
    return application.run(*backend, qz::executablePath());
}
