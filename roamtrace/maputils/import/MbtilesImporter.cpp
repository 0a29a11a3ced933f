#include "roamtrace/maputils/import/MbtilesImporter.h"

#include "roamtrace/maputils/import/MbtilesTileIndex.h"

#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/model/MbtilesBlock.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"
#include "roamtrace/maputils/import/MapImporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <numbers>
#include <functional>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::GeoPoint;
using Status = MapImportResult::Status;
using gpsutils::MapReferenceFile;
using gpsutils::TangentPlaneFit;

namespace {

class Database {
public:
    ~Database() { sqlite3_close(myDb); }
    bool open(const QString& file)
    {
        const QByteArray path = file.toLocal8Bit();
        return sqlite3_open_v2(path.constData(), &myDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK;
    }
    // SQLite's own words for the last failure ("database is locked", "unable to open database
    // file"...).
    QString error() const { return QString::fromUtf8(myDb ? sqlite3_errmsg(myDb) : "out of memory"); }
    bool notADatabase() const { return myDb && sqlite3_errcode(myDb) == SQLITE_NOTADB; }
    sqlite3* db() const { return myDb; }

private:
    sqlite3* myDb = nullptr;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* st = nullptr;
    bool ok = false;
};

double round6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// Of the pixels from first on, step by step (count of them), the one whose position (a
// longitude for columns, a latitude for rows) loses least when written with six decimals:
// beyond zoom 21 a millionth of a degree is more than a pixel.
int bestForSixDecimals(int first, int step, int count, const std::function<double(int)>& position)
{
    int best = first;
    double loss = 1.0;
    for (int k = 0; k < count; ++k) {
        const int p = first + k * step;
        const double v = position(p);
        if (const double l = std::fabs(v - round6(v)); l < loss) {
            loss = l;
            best = p;
        }
    }
    return best;
}

// The corners and centre of a block (each moved inward to the pixel nearby whose position six
// decimals hold best), and a grid over it, as the fit sees them.
void blockSamples(int zoom, int tileSize, std::int64_t x0, std::int64_t y0, int n,
    std::vector<TangentPlaneFit::Sample>& refs, std::vector<TangentPlaneFit::Sample>& grid,
    std::array<std::array<int, 2>, 5>& refPixels)
{
    const int side = n * tileSize;
    const double ox = static_cast<double>(x0) * tileSize;
    const double oy = static_cast<double>(y0) * tileSize;
    const auto lonAt = [&](int x) {
        double lat = 0;
        double lon = 0;
        MbtilesImporter::pixelToLatLon(ox + x + 0.5, oy + 0.5, zoom, tileSize, lat, lon);
        return lon;
    };
    const auto latAt = [&](int y) {
        double lat = 0;
        double lon = 0;
        MbtilesImporter::pixelToLatLon(ox + 0.5, oy + y + 0.5, zoom, tileSize, lat, lon);
        return lat;
    };
    const int reach = std::min(64, side / 8);
    const int left = bestForSixDecimals(0, 1, reach, lonAt);
    const int right = bestForSixDecimals(side - 1, -1, reach, lonAt);
    const int top = bestForSixDecimals(0, 1, reach, latAt);
    const int bottom = bestForSixDecimals(side - 1, -1, reach, latAt);
    const int cx = bestForSixDecimals(side / 2, 1, reach, lonAt);
    const int cy = bestForSixDecimals(side / 2, 1, reach, latAt);
    refPixels = { { { left, top }, { right, top }, { right, bottom }, { left, bottom }, { cx, cy } } };
    refs.clear();
    grid.clear();
    double lat = 0;
    double lon = 0;
    for (const auto& p : refPixels) {
        MbtilesImporter::pixelToLatLon(ox + p[0] + 0.5, oy + p[1] + 0.5, zoom, tileSize, lat, lon);
        refs.push_back(
            { static_cast<double>(p[0]), static_cast<double>(p[1]), GeoPoint(round6(lat), round6(lon), 0.0) });
    }
    constexpr int STEPS = 8;
    for (int i = 0; i <= STEPS; ++i) {
        for (int j = 0; j <= STEPS; ++j) {
            const double x = (side - 1) * static_cast<double>(i) / STEPS;
            const double y = (side - 1) * static_cast<double>(j) / STEPS;
            MbtilesImporter::pixelToLatLon(ox + x + 0.5, oy + y + 0.5, zoom, tileSize, lat, lon);
            grid.push_back({ x, y, GeoPoint(lat, lon, 0.0) });
        }
    }
}

double blockResidual(int zoom, int tileSize, std::int64_t x0, std::int64_t y0, int n)
{
    std::vector<TangentPlaneFit::Sample> refs;
    std::vector<TangentPlaneFit::Sample> grid;
    std::array<std::array<int, 2>, 5> px{};
    blockSamples(zoom, tileSize, x0, y0, n, refs, grid, px);
    TangentPlaneFit fit;
    return fit.fit(refs.back().position, refs.back().x, refs.back().y, refs) ? fit.maxResidual(grid) : 1e9;
}

} // namespace

void MbtilesImporter::pixelToLatLon(double px, double py, int zoom, int tileSize, double& lat, double& lon)
{
    const double world = std::ldexp(static_cast<double>(tileSize), zoom);
    lon = px / world * 360.0 - 180.0;
    lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * py / world))) * 180.0 / std::numbers::pi;
}

int MbtilesImporter::blockTiles(int zoom, int tileSize, double maxAbsLat, double* residual)
{
    // The block whose edge reaches maxAbsLat, in the northern hemisphere (the grid is
    // symmetric), aligned as the blocks are.
    const std::int64_t rows = 1LL << zoom;
    const double latRad = std::min(std::fabs(maxAbsLat), 85.05) * std::numbers::pi / 180.0;
    const double yWorld = (1.0 - std::asinh(std::tan(latRad)) / std::numbers::pi) / 2.0;
    const auto tileY =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(yWorld * static_cast<double>(rows)), 0, rows - 1);
    int n = 1;
    while (n * 2 * tileSize <= MAXBLOCKPIXELS && n * 2 <= rows) {
        n *= 2;
    }
    for (; n >= 1; n /= 2) {
        const std::int64_t y0 = tileY / n * n;
        const double r = blockResidual(zoom, tileSize, 0, y0, n);
        if (r <= FITTOLERANCE) {
            if (residual) {
                *residual = r;
            }
            return n;
        }
        if (residual) {
            *residual = r;
        }
    }
    return 0;
}

bool MbtilesImporter::accepts(const QString& file, const QByteArray& head) const
{
    return QFileInfo(file).suffix().toLower() == QLatin1String("mbtiles") || head.startsWith("SQLite format 3");
}

Status MbtilesImporter::importFile(
    const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const
{
    // The maps folder tells a pack by its name: under any other it would be taken for an image.
    if (QFileInfo(file).suffix() != QLatin1String("mbtiles")) {
        return result.fail(
            file, QStringLiteral("is an SQLite database; an MBTiles pack must be named NAME.mbtiles to be imported"));
    }
    // What a link names: the maps folder gets the pack itself, never a link that may dangle there.
    const QString pack = QFileInfo(file).canonicalFilePath();
    Database db;
    // Not a database, or one that cannot be read now (locked, a WAL pack whose folder is
    // read-only): SQLite's words tell which.
    auto unreadable = [&] {
        return result.fail(file,
            db.notADatabase() ? QStringLiteral("not an MBTiles database (%1)").arg(db.error())
                              : QStringLiteral("cannot be read (%1)").arg(db.error()));
    };
    if (!db.open(pack)) {
        return unreadable();
    }
    {
        Statement st(db.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'tiles'");
        if (!st.ok || sqlite3_step(st.st) != SQLITE_ROW) {
            return unreadable();
        }
        if (sqlite3_column_int(st.st, 0) == 0) {
            return result.fail(file, QStringLiteral("not an MBTiles database (it has no tiles table)"));
        }
    }

    // Every tile's first bytes: a tile that is no image is named and left out of the drawing.
    int tileSize = 0;
    MbtilesTileIndex index;
    {
        Statement st(db.db(),
            "SELECT zoom_level, tile_column, tile_row, substr(tile_data, 1, 16), "
            "length(tile_data) FROM tiles");
        if (!st.ok) {
            return unreadable();
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
            static_cast<void>(index.add(sqlite3_column_int64(st.st, 0), sqlite3_column_int64(st.st, 1),
                sqlite3_column_int64(st.st, 2), static_cast<const unsigned char*>(sqlite3_column_blob(st.st, 3)),
                sqlite3_column_bytes(st.st, 3))); // a corrupt tile is counted and named below
        }
        if (rc != SQLITE_DONE) {
            return result.fail(file, QStringLiteral("cannot be read (%1)").arg(db.error()));
        }
    }
    if (index.corruptCount() > 0) {
        result.skipped << QStringLiteral("%1: %2 corrupt tiles left out (zoom/column/row %3)")
                              .arg(file)
                              .arg(index.corruptCount())
                              .arg(QString::fromStdString(index.describeCorrupt()));
    }
    const std::vector<MbtilesTileIndex::Level>& levels = index.levels();
    {
        // The tile size from the first tile that decodes.
        Statement st(db.db(), "SELECT tile_data FROM tiles LIMIT 32");
        while (st.ok && tileSize == 0 && sqlite3_step(st.st) == SQLITE_ROW) {
            QImage tile;
            tile.loadFromData(static_cast<const uchar*>(sqlite3_column_blob(st.st, 0)), sqlite3_column_bytes(st.st, 0));
            if (!tile.isNull() && tile.width() == tile.height()) {
                tileSize = tile.width();
            }
        }
    }
    if (levels.empty() || tileSize == 0) {
        return result.fail(file, QStringLiteral("holds no tile that can be drawn"));
    }
    // Reading is done; what is to be canceled starts with the writing.
    static_cast<void>(report(progress, 10));

    // Blocks per zoom level, and the files they need.
    struct Block {
        int zoom, n;
        std::int64_t bx, by;
    };
    std::vector<Block> blocks;
    const QString packName = QFileInfo(file).fileName();
    const QString base = QFileInfo(file).completeBaseName();
    for (const MbtilesTileIndex::Level& level : levels) {
        const std::int64_t rows = 1LL << level.zoom;
        double north = 0;
        double south = 0;
        double lon = 0;
        pixelToLatLon(0, static_cast<double>(rows - 1 - level.maxRow) * tileSize, level.zoom, tileSize, north, lon);
        pixelToLatLon(0, static_cast<double>(rows - level.minRow) * tileSize, level.zoom, tileSize, south, lon);
        double residual = 0;
        const int n = blockTiles(level.zoom, tileSize, std::max(std::fabs(north), std::fabs(south)), &residual);
        if (n == 0) {
            result.skipped << QStringLiteral("%1: zoom level %2 left out: one tile spans too much of the "
                                             "Earth to be drawn flat within 1 pixel (%3 pixels off)")
                                  .arg(file)
                                  .arg(level.zoom)
                                  .arg(residual, 0, 'f', 1);
            continue;
        }
        result.residual = std::max(result.residual, residual);
        Statement st(db.db(),
            "SELECT DISTINCT tile_column / ?1, ((1 << zoom_level) - 1 - tile_row) / ?1 "
            "FROM tiles WHERE zoom_level = ?2");
        sqlite3_bind_int(st.st, 1, n);
        sqlite3_bind_int(st.st, 2, level.zoom);
        while (st.ok && sqlite3_step(st.st) == SQLITE_ROW) {
            blocks.push_back({ level.zoom, n, sqlite3_column_int64(st.st, 0), sqlite3_column_int64(st.st, 1) });
        }
    }
    if (blocks.empty()) {
        return result.fail(file, QStringLiteral("has no zoom level that can be drawn"));
    }
    // Measured before anything is written: a reference file per block, and the pack.
    if (static_cast<qint64>(blocks.size()) + 1 > MAXIMPORTFILES) {
        return result.fail(file,
            QStringLiteral("would be %1 maps, each a file; an import may write at most %2 files")
                .arg(blocks.size())
                .arg(MAXIMPORTFILES));
    }
    const QDir out(outDir);
    auto refName = [&](const Block& b) {
        return out.filePath(QStringLiteral("%1_%2_%3_%4.mpr").arg(base).arg(b.zoom).arg(b.bx).arg(b.by));
    };
    const QString packPath = out.filePath(packName);
    const bool packInPlace = QFileInfo(packPath).exists() && QFileInfo(packPath).canonicalFilePath() == pack;
    if (!packInPlace && QFileInfo::exists(packPath)) {
        return result.exists(packPath);
    }
    for (const Block& b : blocks) {
        if (QFileInfo::exists(refName(b))) {
            return result.exists(refName(b));
        }
    }

    if (!packInPlace) {
        // A hard link costs nothing; across file systems the database is copied whole.
        const QByteArray from = pack.toLocal8Bit();
        const QByteArray to = packPath.toLocal8Bit();
        if (::link(from.constData(), to.constData()) != 0) {
            QFile in(pack);
            QSaveFile copy(packPath);
            bool ok = in.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly);
            QByteArray buf;
            while (ok && !(buf = in.read(1 << 20)).isEmpty()) {
                ok = copy.write(buf) == buf.size();
            }
            if (!ok || in.error() != QFileDevice::NoError || !copy.commit()) {
                return result.fail(packPath, QStringLiteral("cannot write: %1").arg(copy.errorString()));
            }
        }
        result.written << packPath;
    }
    auto undo = [&] {
        for (const QString& f : result.written) {
            QFile::remove(f);
        }
        result.written.clear();
    };
    std::vector<TangentPlaneFit::Sample> refs;
    std::vector<TangentPlaneFit::Sample> grid;
    std::array<std::array<int, 2>, 5> refPixels{};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Block& b = blocks[k];
        const std::int64_t x0 = b.bx * b.n;
        const std::int64_t y0 = b.by * b.n;
        blockSamples(b.zoom, tileSize, x0, y0, b.n, refs, grid, refPixels);
        MapReferenceFile ref;
        ref.imageName = MbtilesBlock::blockName(packName, b.zoom, x0, y0, b.n, tileSize).toStdString();
        ref.width = b.n * tileSize;
        ref.height = b.n * tileSize;
        ref.idxRP1 = 2;
        ref.idxRP2 = 0;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            ref.points.emplace_back(refs[i].position.lat, refs[i].position.lon, refPixels[i][0], refPixels[i][1]);
        }
        const QString name = refName(b);
        if (const gpsutils::Result<void> written = ref.write(name.toStdString()); !written) {
            undo();
            return result.fail(name, QString::fromStdString(written.problem().text()));
        }
        result.written << name;
        if (!report(progress, 10 + static_cast<int>(90 * (k + 1) / blocks.size()))) {
            undo();
            return result.fail(name, QStringLiteral("import canceled"));
        }
    }
    return Status::Done;
}

} // namespace roamtrace::maputils
