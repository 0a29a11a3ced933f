#pragma once

#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/ReceiverEventQueue.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace roamtrace::testing {

// What a connection posted, taken from its queue as it comes: waits end at their outcome, the
// limits are for a machine under load.
struct FixWaiter {
    using GpsStatus = roamtrace::gpsutils::GpsStatus;
    roamtrace::gpsutils::ReceiverEventQueue queue;
    std::vector<double> fixTimes; // hhmmss.ss of every fix (of the tests' good fixes), in order
    std::vector<double> fixLats;
    std::vector<GpsStatus> fixStatuses; // what each fix was posted as: a tracer keeps STATUS_OK only
    std::vector<GpsStatus> statuses; // every status posted, in order

    // Takes events until n fixes have come in all, for at most timeout; whether they came.
    bool awaitFixes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return awaitUntil([&] { return fixTimes.size() >= n; }, timeout);
    }
    bool awaitStatus(GpsStatus s, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const std::size_t from = statuses.size();
        return awaitUntil(
            [&] {
                for (std::size_t i = from; i < statuses.size(); ++i) {
                    if (statuses[i] == s) {
                        return true;
                    }
                }
                return false;
            },
            timeout);
    }
    // Takes what came within ms, for checks that nothing more comes.
    void drain(int ms)
    {
        roamtrace::gpsutils::ReceiverEvent e;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (queue.pop(e, 20)) {
                take(e);
            }
        }
    }

private:
    template <typename Done>
    bool awaitUntil(Done done, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        roamtrace::gpsutils::ReceiverEvent e;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            if (queue.pop(e, 50)) {
                take(e);
            }
        }
        return true;
    }
    void take(const roamtrace::gpsutils::ReceiverEvent& e)
    {
        if (e.type == roamtrace::gpsutils::ReceiverEvent::STATUSCHANGED) {
            statuses.push_back(e.status);
        } else {
            fixTimes.push_back(e.point.time);
            fixLats.push_back(e.point.lat);
            fixStatuses.push_back(e.status);
        }
    }
};

} // namespace roamtrace::testing
