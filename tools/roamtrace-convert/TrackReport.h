#pragma once

#include "roamtrace/gpsutils/convert/TrackConverter.h"

#include <string>

// The reports of roamtrace-convert that read a track without converting it: its statistics,
// and its altitude and speed profile as an image. Each returns the program's exit status and
// tells a failure on stderr.
namespace roamtrace::tools {

int printStatistics(gpsutils::TrackConverter& reader, bool json);
// byTime draws against time instead of distance; width and height in pixels.
int writeProfile(gpsutils::TrackConverter& reader, const std::string& image, bool byTime, int width, int height);

} // namespace roamtrace::tools
