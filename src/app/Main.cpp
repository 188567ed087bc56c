// The converter's entry point: the window system's backend, then the
// application object, both owned here and gone when main returns.
#include "app/ConverterApp.h"
#include "platform/Process.h"
#include "ui/Backend.h"

int main(int argc, char** argv)
{
    std::unique_ptr<qz::ui::Backend> backend = qz::ui::createBackend(argc, argv);
    qz::ConverterApp application(qz::programArguments(argc, argv));
    return application.run(*backend, qz::executablePath());
}
