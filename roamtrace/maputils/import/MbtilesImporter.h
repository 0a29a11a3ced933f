#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace roamtrace::maputils {

// Makes an MBTiles database part of a maps folder: each zoom level becomes one scale of the
// map set, as square blocks of tiles (MbtilesBlock), each with its reference file. The tiles
// stay in the database and are read when a block is drawn; the database itself is linked or
// copied into the folder beside the reference files.
//
// A block is as large as the plane tangent at its centre allows: the affine fit through its
// corners and centre stays within MapImporter::FITTOLERANCE of the Web-Mercator pixel grid at
// the zoom level's worst latitude, and at most MAXBLOCKPIXELS on a side. A zoom level whose
// single tiles already span too much of the Earth is skipped and named.
class MbtilesImporter {
public:
    static constexpr int MAXBLOCKPIXELS = 2048;

    enum class Status { Done, Failed, Exists };

    explicit MbtilesImporter(QString outDir) : myOutDir(std::move(outDir)) {}
    // Percent done (0..100), on the importing thread; false cancels (see MapImporter).
    void setProgress(std::function<bool(int)> progress) { myProgress = std::move(progress); }

    [[nodiscard]] Status importFile(const QString& file);

    // Tiles per block side at a zoom level whose tiles reach latitudes up to maxAbsLat, and
    // the fit's worst pixel there; 0 tiles when no block fits.
    static int blockTiles(int zoom, int tileSize, double maxAbsLat, double* residual = nullptr);
    // Position of a Web-Mercator pixel (from the world's top-left corner, fractions allowed).
    static void pixelToLatLon(double px, double py, int zoom, int tileSize, double& lat, double& lon);

    const QStringList& written() const { return myWritten; }
    const QStringList& skipped() const { return mySkipped; }
    const QString& errorText() const { return myError; }
    double fitResidual() const { return myResidual; }

private:
    [[nodiscard]] Status fail(const QString& file, const QString& reason);
    // False when the import is to stop.
    bool progress(int percent);

    QString myOutDir;
    std::function<bool(int)> myProgress;
    QStringList myWritten;
    QStringList mySkipped;
    QString myError;
    double myResidual = 0.0;
};

} // namespace roamtrace::maputils
