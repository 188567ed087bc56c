// The application object: its titles, its main window, the start routine
// and the framework's start-up and end around it. The program's entry point
// makes one, after the backend, and gives both to run().
#pragma once

#include <string>
#include <string_view>

#include "platform/Message.h"
#include "ui/Backend.h"

namespace qz::ui {

class Dialog;

// The file title of an executable: its file name without directory (cut
// after the last backslash, slash or colon) and without extension (cut at
// the file name's last full stop). "\Windows\QZ7100Convert.exe" gives
// "QZ7100Convert"; "/opt/nav.tools/bin/QZ7100Convert" gives "QZ7100Convert".
std::u16string executableTitleOf(std::u16string_view modulePath);

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The framework's start-up and end: sets the executable title from the
    // path of the running module and the application title (a copy of it),
    // shows every message in a message box owned by the main window, runs
    // the start routine and, when it gives true, the message loop. Gives the
    // process exit code (0 unless the message loop gives another).
    int run(Backend& backend, std::u16string_view modulePath);

    const std::u16string& executableTitle() const { return executableTitle_; }
    const std::u16string& applicationTitle() const { return applicationTitle_; }

    // The window that owns the message boxes; nullptr for none.
    Dialog* mainWindow() const { return mainWindow_; }
    void setMainWindow(Dialog* window) { mainWindow_ = window; }

    // The backend given to run(); only valid while run() runs.
    Backend& backend() const { return *backend_; }

protected:
    // The start routine. False: no message loop, the program ends.
    virtual bool start() = 0;

private:
    // showMessage's presenter while run() runs: a message box with the
    // application title as caption, modal to the main window's open window.
    class MessageBoxPresenter final : public MessagePresenter {
    public:
        explicit MessageBoxPresenter(Application& application) : application_(application) {}
        void present(std::u16string_view text, MessageKind kind) override;

    private:
        Application& application_;
    };

    std::u16string executableTitle_;
    std::u16string applicationTitle_;
    Dialog* mainWindow_ = nullptr;
    Backend* backend_ = nullptr;
    MessageBoxPresenter presenter_{*this};
};

}  // namespace qz::ui
