#pragma once

#include <functional>

namespace ivu {

// The application environment: termination signals and closing every modal window.
class Vm {
public:
    // SIGTERM and SIGINT call onTerminate on the UI thread (through a self-pipe, so the signal
    // handler itself does nothing unsafe). Needs a running Q(Gui)Application.
    static bool installTerminationHandler(std::function<void()> onTerminate);

    // Closes the open modal windows from the top down, so that every nested exec() returns.
    static void closeAllModals();
};

} // namespace ivu
