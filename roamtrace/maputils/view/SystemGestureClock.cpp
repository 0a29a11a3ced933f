#include "roamtrace/maputils/view/SystemGestureClock.h"

#include <QTimer>

namespace roamtrace::maputils {

SystemGestureClock::SystemGestureClock()
{
    myElapsed.start();
}

SystemGestureClock::~SystemGestureClock()
{
    for (auto& [id, timer] : myTimers)
        delete timer;
}

qint64 SystemGestureClock::now() const
{
    return myElapsed.elapsed();
}

int SystemGestureClock::startTimer(int ms, Callback callback)
{
    const int id = ++myLastId == 0 ? ++myLastId : myLastId;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, cb = std::move(callback)] {
        const auto it = myTimers.find(id);
        if (it == myTimers.end())
            return;
        it->second->deleteLater(); // we are inside its own signal
        myTimers.erase(it);
        cb();
    });
    myTimers.emplace(id, timer);
    timer->start(ms);
    return id;
}

void SystemGestureClock::cancelTimer(int id)
{
    const auto it = myTimers.find(id);
    if (it == myTimers.end())
        return;
    delete it->second;
    myTimers.erase(it);
}

} // namespace roamtrace::maputils
