#pragma once

namespace roamtrace::gpsutils {

// When being off the route is an alarm: raised after FIXES counted fixes in a row more than
// the set distance from the route, ended by the first counted fix below ENDFRACTION of it (so
// that a walker on the edge does not set it on and off), sounded again every interval while
// raised until silenced. A fix with a poor HDOP is not counted either way: it neither raises
// nor ends the alarm, and does not break a run of fixes.
class OffRouteAlarm {
public:
    static constexpr int FIXES = 3;
    static constexpr double ENDFRACTION = 0.8;
    static constexpr double DEFAULTDISTANCE = 50.0; // m
    static constexpr double DEFAULTINTERVAL = 30.0; // s
    static constexpr double POORHDOP = 5.0; // an HDOP above this is poor; 0 is not given

    // What the user sets: the distance in m, the interval in s (0 for no repetition) and the
    // HDOP above which a fix is poor.
    struct Settings {
        double distance = DEFAULTDISTANCE;
        double interval = DEFAULTINTERVAL;
        double poorHdop = POORHDOP;
        bool operator==(const Settings&) const = default;
    };

    enum class Change { None, Raised, Repeated, Ended };

    // distance in m (above 0); interval in s, 0 for no repetition.
    void setDistance(double metres) { myDistance = metres > 0 ? metres : DEFAULTDISTANCE; }
    void setInterval(double seconds) { myInterval = seconds > 0 ? seconds : 0.0; }
    // Above 0; another value keeps POORHDOP.
    void setPoorHdop(double hdop) { myPoorHdop = hdop > 0 ? hdop : POORHDOP; }
    double distance() const { return myDistance; }
    double interval() const { return myInterval; }
    double poorHdop() const { return myPoorHdop; }
    void apply(const Settings& settings);
    Settings settings() const { return { myDistance, myInterval, myPoorHdop }; }

    // A fix offRoute metres from the route, with its HDOP, at seconds on any steady clock.
    Change update(double offRoute, double hdop, double seconds);
    // No more sound for this departure; the alarm stays raised until it ends.
    void silence() { isSilenced = true; }
    void reset();

    bool isRaised() const { return myRaised; }
    bool silenced() const { return isSilenced; }

private:
    double myDistance = DEFAULTDISTANCE;
    double myInterval = DEFAULTINTERVAL;
    double myPoorHdop = POORHDOP;
    int myRun = 0;
    bool myRaised = false;
    bool isSilenced = false;
    double mySoundedAt = 0.0; // s
};

} // namespace roamtrace::gpsutils
