#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QString>

#include <functional>

namespace roamtrace::maputils {

// Writes one scan's overview pyramid (ScanPyramid's file) so that its final name only ever
// holds a whole one.
//
// - One builder at a time per pyramid, across processes: a lock file beside it (flock). A
//   builder that waited finds the winner's pyramid and uses it.
// - Written under a temporary name of its own (NAME.PID-RANDOM.part), which a termination
//   signal removes (ivu::PartFileRegistry) and the next builder removes after a SIGKILL.
// - Every GDAL error, the ones at close included, fails the build; the file is then checked
//   (every block of every level present within the file, the last block of each level
//   decoded), synced, renamed into place and its folder synced.
class PyramidBuilder {
public:
    // The pyramid's layout, part of its cache name: a pyramid of another layout is never read.
    static constexpr const char* LAYOUT = "tiled TIFF, 256 px blocks, reductions 2 to 64, checked";
    static constexpr int BLOCK = 256;
    // GDAL's block cache during a build: one row of blocks of a 20000 px wide scan and then
    // some, so that no block is written twice.
    static constexpr long long BUILDCACHEBYTES = 40LL << 20;

    // Builds target from scan unless target exists. progress gets 0..100; its false stops the
    // build. A problem of scan on failure or when stopped; nothing is left behind then.
    [[nodiscard]] static gpsutils::Result<void> build(
        const QString& scan, const QString& target, const std::function<bool(int)>& progress);

    // Whether target is a whole pyramid of a width x height scan with levels reductions; the
    // problem of target says why not.
    [[nodiscard]] static gpsutils::Result<void> check(const QString& target, int width, int height, int levels);
};

} // namespace roamtrace::maputils
