/*
 * Runs an application's start routine and message loop over a backend, and shows every message as
 * a message box. run() stores the backend and the titles, then installs the presenter for its
 * whole length, calls start() and enters the backend's loop only when start() gives true.
 */
#include "ui/Application.h"

#include "ui/Dialog.h"

namespace qz::ui {

std::u16string executableTitleOf(std::u16string_view modulePath)
{
    // With no separator the whole path is the name; the colon also cuts a bare drive prefix, so
    // "C:nav.exe" gives "nav".
    auto separator = modulePath.find_last_of(u"\\/:");
    std::u16string_view name =
        separator == std::u16string_view::npos ? modulePath : modulePath.substr(separator + 1);
    // Searched in the name only, so a dot in a folder is never taken; "nav.tools.exe" gives
    // "nav.tools".
    auto stop = name.rfind(u'.');
    if (stop != std::u16string_view::npos)
        name = name.substr(0, stop);
    return std::u16string(name);
}

Application::Application() = default;

Application::~Application() = default;

int Application::run(Backend& backend, std::u16string_view modulePath)
{
    backend_ = &backend;
    executableTitle_ = executableTitleOf(modulePath);
    applicationTitle_ = executableTitle_;

    // Restore runs on the normal return and on the catch's return alike. The previous presenter
    // comes back, and no window or backend pointer is left set after run() ends.
    struct Restore {
        Application& application;
        MessagePresenter* previous;
        ~Restore()
        {
            installMessagePresenter(previous);
            application.mainWindow_ = nullptr;
            application.backend_ = nullptr;
        }
    } restore{*this, installMessagePresenter(&presenter_)};

    try {
        if (start())
            return backend.runMessageLoop();
        return 0;
    } catch (...) {
        // Nothing was left to take a failure of the start routine itself.
        mainWindow_ = nullptr;
        reportFailure();
        return 1;
    }
}

void Application::MessageBoxPresenter::present(std::u16string_view text, MessageKind kind)
{
    Dialog* main = application_.mainWindow();
    DialogWindow* owner = main ? main->window() : nullptr;
    application_.backend().messageBox(owner, application_.applicationTitle(), text, kind);
}

}  // namespace qz::ui
