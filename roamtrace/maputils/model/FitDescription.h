#pragma once

#include <QString>

namespace roamtrace::maputils {

class CalibratedMap;

// Which fit a map uses and how well its points agree with it, in words for the Calibrate
// panel's status line and the map tool.
class FitDescription {
public:
    // "4 points, rotated 1.0°, largest residual 0.8 px"; "4 points in UTM zone 32N, rotated
    // 0.3°, largest residual 0.4 px, 0.9 m"; "2 points, north up, largest residual 0.0 px";
    // two points on a scan that is not north up ask for a third.
    static QString of(CalibratedMap& map);

private:
    // Two points whose residual shows a rotation the pair transform cannot express.
    static bool pairLooksRotated(CalibratedMap& map);
};

} // namespace roamtrace::maputils
