#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace roamtrace::maputils {

// Region reads of a big scan at any power-of-two reduction without decoding the rest of it.
//
// A tiled TIFF is read as it stands. Any other scan over MapImage::LARGEIMAGEPIXELS gets an
// overview pyramid the first time it is opened: a tiled TIFF (blocks of 256 px) with its
// reductions by 2 to 64 (JPEG inside for opaque scans), built once into the cache folder
// (XDG_CACHE_HOME/roamtrace/pyramids), named after the scan's path and content (contentKey())
// and the pyramid's layout (a pyramid of another layout is never read). PyramidBuilder writes
// it so that its name only ever holds a whole one; a changed scan gets a new one.
class ScanPyramid {
public:
    ScanPyramid() = default;
    ~ScanPyramid();
    ScanPyramid(const ScanPyramid&) = delete;
    ScanPyramid& operator=(const ScanPyramid&) = delete;

    // The pyramid's path for a scan (whether or not it exists yet).
    static QString cachePathFor(const QString& scan);
    // What names the scan's content: its size, its modification and change times to the
    // nanosecond and a hash of its first and last 64 KiB.
    static QByteArray contentKey(const QString& scan);
    // True when the scan is a TIFF whose pixels are stored in tiles (read natively).
    static bool isTiledTiff(const QString& scan);
    // Builds the pyramid of scan unless a complete one exists. progress gets 0..100; its false
    // stops the build. A problem of scan on failure or when stopped (nothing is left behind
    // then).
    [[nodiscard]] static gpsutils::Result<void> build(
        const QString& scan, const std::function<bool(int)>& progress = {});
    // Queues build() on the background job (one scan at a time) and returns at once; called
    // on the application's thread (elsewhere, without an application, or with background
    // builds off, it does nothing).
    // The build under way is buildingScan(), buildProgress() its percent (-1 when idle).
    static void buildInBackground(const QString& scan);
    static int buildProgress();
    static QString buildingScan();
    // The scan's build is under way or queued: a view shows it and draws again when done.
    static bool isBuildPending(const QString& scan);
    // Why the last background build of scan failed; none when it did not, or when it is
    // queued again.
    static std::optional<gpsutils::Problem> buildFailure(const QString& scan);
    // A program that draws once and ends (the command-line tool) turns background builds
    // off: a scan too big to decode without its pyramid is then refused in words at once.
    static void setBackgroundBuilds(bool on);

    // Opens the tiled TIFF scan itself or the complete pyramid of scan; a problem when there
    // is neither (yet) or it cannot be read.
    [[nodiscard]] gpsutils::Result<void> open(const QString& scan);
    bool isOpen() const { return myDataset != nullptr; }
    void close();
    QSize size() const { return mySize; }
    // region (scan pixels) grown to the blocks that a read at a reduction by 2^shift decodes
    // anyway, within the scan.
    QRect alignToBlocks(const QRect& region, int shift) const;
    // The pixels of source (scan pixels) reduced to scaled; a problem of the file read when
    // they cannot be read.
    [[nodiscard]] gpsutils::Result<QImage> read(const QRect& source, QSize scaled);

private:
    static constexpr int kLevels = 7; // the scan and its reductions by 2 to 64

    void* myDataset = nullptr;
    QString myFile; // the file open: the scan or its pyramid
    QSize mySize;
    int myBands = 0;
    int myLevels = 0; // levels held, from the scan itself down
    std::array<QSize, kLevels> myBlockSizes{};
};

} // namespace roamtrace::maputils
