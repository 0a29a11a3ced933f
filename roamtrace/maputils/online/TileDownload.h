#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/DownloadArea.h"
#include "roamtrace/maputils/model/TileId.h"
#include "roamtrace/maputils/model/TileMath.h"
#include "roamtrace/maputils/model/TileSource.h"
#include "runtime/Job.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace roamtrace::maputils {

// Tiles of an area or of a corridor along a path, over a zoom range, fetched from a source
// into an MBTiles file for use with no network. The file is the download's memory: tiles
// already in it are not asked for again, so a download canceled, crashed or killed goes on
// where it stopped when run again, and each tile is committed before it counts.
//
// plan() comes first, on any thread: the tiles, how many are missing, their likely size, and
// whether the source's rules refuse the download, all before the first request. run() is the
// work of an ivu::Job; the object must not be touched from elsewhere while it runs, and
// outcome() is read after the job's finished().
class TileDownload {
public:
    // Bytes of a tile not yet seen, for the estimate: a raster map tile of 256 pixels.
    static constexpr std::int64_t TYPICALTILEBYTES = 20000;
    // How long a cancel waits for the tiles already asked for.
    static constexpr int CANCELGRACEMS = 10000;

    struct Plan {
        std::vector<TileId> tiles; // all of the area, sorted
        std::int64_t missing = 0; // not yet in the file
        std::int64_t estimatedBytes = 0; // of the missing ones
        QString refusal; // the source's rules forbid it: why
    };
    struct Outcome {
        std::int64_t fetched = 0;
        std::int64_t alreadyThere = 0;
        std::int64_t failed = 0;
        bool canceled = false;
        QString error; // the file could not be written, or the plan was refused
        QStringList failures; // the first tiles that failed, with the reason
    };

    TileDownload(TileSource source, QString outFile);

    void setArea(double south, double west, double north, double east);
    void setCorridor(std::vector<TileMath::Position> path, double metres);
    void setArea(const DownloadArea& area);
    void setZooms(int first, int last);
    // For tests: the fetcher's back-off after failures.
    void setBackoff(int firstMs, int maxMs);

    // The problem when the area, zooms or file are unusable; a refusal by the source's rules
    // is no problem but the plan's refusal.
    [[nodiscard]] gpsutils::Result<Plan> plan() const;
    // The work: plans again, refuses what plan() refuses, fetches what is missing.
    void run(ivu::Job::Control& control);
    const Outcome& outcome() const { return myOutcome; }
    const TileSource& source() const { return mySource; }

    // "123 tiles, about 2.4 MB" as shown before a download.
    static QString describe(std::int64_t tiles, std::int64_t bytes);

private:
    TileSource mySource;
    QString myOutFile;
    bool myIsCorridor = false;
    double mySouth = 0, myWest = 0, myNorth = 0, myEast = 0;
    std::vector<TileMath::Position> myPath;
    double myMetres = 0;
    int myFirstZoom = 0;
    int myLastZoom = 0;
    int myFirstBackoff = 1000;
    int myMaxBackoff = 300000;
    Outcome myOutcome;
};

} // namespace roamtrace::maputils
