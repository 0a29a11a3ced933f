#include "runtime/Vm.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ivu {

namespace {

int signalFds[2] = { -1, -1 };
std::function<void()> terminateCallback;

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalFds[0], &byte, 1);
}

} // namespace

bool Vm::installTerminationHandler(std::function<void()> onTerminate)
{
    terminateCallback = std::move(onTerminate);
    if (signalFds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalFds[1], &byte, 1);
        if (terminateCallback)
            terminateCallback();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void Vm::closeAllModals()
{
    // Bounded: a window that refuses to close must not hang the shutdown.
    for (int i = 0; i < 32; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        modal->close();
        if (modal->isVisible())
            modal->hide();
    }
}

} // namespace ivu
