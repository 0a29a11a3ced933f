#pragma once

#include "roamtrace/maputils/view/GestureClock.h"

#include <QElapsedTimer>

#include <map>
#include <memory>

class QTimer;

namespace roamtrace::maputils {

// The real clock: a monotonic elapsed timer and Qt's single-shot timers on the calling thread.
class SystemGestureClock : public GestureClock {
public:
    SystemGestureClock();
    ~SystemGestureClock() override;

    qint64 now() const override;
    int startTimer(int ms, Callback callback) override;
    void cancelTimer(int id) override;

private:
    QElapsedTimer myElapsed;
    std::map<int, QTimer*> myTimers;
    int myLastId = 0;
};

} // namespace roamtrace::maputils
