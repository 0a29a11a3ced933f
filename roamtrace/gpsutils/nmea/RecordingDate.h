#pragma once

#include <chrono>
#include <optional>

namespace roamtrace::gpsutils {

// The date of each epoch of a recording, from the recording alone. Receivers date some
// sentences (RMC, ZDA) and not others (GGA), and some dates come late (one ZDA at the end).
// Epoch times are counted in midnights passed: between dates, a time of day that goes back by
// more than 12 hours starts the next day. A date fixes which day the count stands for, for
// the epochs before it as well as after it, so an epoch's day is its count plus a base; a
// recording read ahead to its first date (presume) dates its first epochs the same way.
class RecordingDate {
public:
    // A sentence of time t (hhmmss.sss) arrived; the midnights passed since the stream began.
    int enter(double t);
    int crossings() const { return myCrossings; }
    // A sentence of an epoch with crossings midnights gave the date day.
    void dated(std::chrono::sys_days day, int crossings);
    // The day of an epoch with crossings midnights; absent while no date is known.
    std::optional<std::chrono::sys_days> dayOf(int crossings) const;
    // The day of the stream's first epoch, as its first date gave it; absent before that.
    std::optional<std::chrono::sys_days> firstDay() const { return myFirstBase; }
    // The day of the stream's first epoch, known before the stream (read ahead, or given by
    // the user); kept across restart(). A date of the stream itself replaces it.
    void presume(std::chrono::sys_days firstDay)
    {
        myPresumed = firstDay;
        myBase = firstDay;
    }
    bool isPresumed() const { return myPresumed.has_value(); }
    // A new stream: no time seen; the presumed day stands again.
    void restart();

private:
    double myLastTime = -1.0; // hhmmss.sss of the last time entered
    double myLastSeconds = -1.0; // the same in seconds of the day
    int myCrossings = 0;
    std::optional<std::chrono::sys_days> myBase; // the day of crossing count 0
    std::optional<std::chrono::sys_days> myFirstBase; // myBase as the first date set it
    std::optional<std::chrono::sys_days> myPresumed;
};

} // namespace roamtrace::gpsutils
