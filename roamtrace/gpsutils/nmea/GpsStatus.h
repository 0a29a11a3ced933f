#pragma once

namespace roamtrace::gpsutils {

// What the receiver's connection is doing. The numbers are only what the events carry in
// memory; nothing stores them.
enum class GpsStatus : int {
    OK = 0, // data arriving, fix valid
    GPSLOST = 1, // data arriving, no fix
    NOK = -1, // not connected, or silent
};

} // namespace roamtrace::gpsutils
