#include "runtime/PartFileRegistry.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace ivu {

namespace {

constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

// 0 free, 1 being filled or emptied, 2 holding a path the handler may unlink.
std::atomic<int> slotState[kSlots];
char slotPath[kSlots][kPathBytes];

void onSignal(int sig)
{
    PartFileRegistry::removeAll();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

PartFileRegistry::Entry::Entry(const QString& path)
{
    const QByteArray bytes = path.toLocal8Bit();
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= kPathBytes) {
        return;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (slotState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(slotPath[i], bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
            slotState[i].store(2);
            mySlot = i;
            return;
        }
    }
}

PartFileRegistry::Entry::~Entry()
{
    if (mySlot >= 0) {
        slotState[mySlot].store(1);
        slotPath[mySlot][0] = '\0';
        slotState[mySlot].store(0);
    }
}

void PartFileRegistry::removeAll()
{
    for (int i = 0; i < kSlots; ++i) {
        if (slotState[i].load() == 2) {
            ::unlink(slotPath[i]);
        }
    }
}

bool PartFileRegistry::installSignalCleanup()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0 &&
        ::sigaction(SIGHUP, &action, nullptr) == 0;
}

} // namespace ivu
