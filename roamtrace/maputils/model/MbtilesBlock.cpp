/*
 * Turns a rectangle of tiles in an SQLite tile database into one picture, addressed by a single
 * string that can stand where an image path is expected. A name is built from a database path and
 * five numbers, later recognised and parsed back into the fields, and only then can the tiles be
 * read using those fields. Reading opens the database afresh and closes it again on each path out,
 * so no connection outlives a call.
 */
#include "roamtrace/maputils/model/MbtilesBlock.h"

#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QPainter>
#include <QStringList>

#include <sqlite3.h>

namespace roamtrace::maputils {

bool MbtilesBlock::isBlockName(const QString& imagePath)
{
    // The last separator counts, so a path may hold one itself: "a#b.mbtiles#14-8800-5400-4-256"
    // splits after ".mbtiles". Only the form up to there is checked here; the numbers are left to
    // parse().
    const qsizetype at = imagePath.lastIndexOf(QLatin1Char(SEPARATOR));
    return at > 0 && imagePath.left(at).endsWith(QLatin1String(".mbtiles"), Qt::CaseInsensitive);
}

QString MbtilesBlock::blockName(const QString& pack, int zoom, std::int64_t x, std::int64_t y, int n, int tileSize)
{
    return QStringLiteral("%1%2%3-%4-%5-%6-%7")
        .arg(pack)
        .arg(QLatin1Char(SEPARATOR))
        .arg(zoom)
        .arg(x)
        .arg(y)
        .arg(n)
        .arg(tileSize);
}

bool MbtilesBlock::parse(const QString& imagePath)
{
    if (!isBlockName(imagePath)) {
        return false;
    }
    const qsizetype at = imagePath.lastIndexOf(QLatin1Char(SEPARATOR));
    // A minus sign is also a separator, so "14--1-5400-4-256" gives six fields and is refused by
    // the count.
    const QStringList f = imagePath.mid(at + 1).split(QLatin1Char('-'));
    if (f.size() != 5) {
        return false;
    }
    bool ok[5] = {};
    const int z = f[0].toInt(&ok[0]);
    const qlonglong bx = f[1].toLongLong(&ok[1]);
    const qlonglong by = f[2].toLongLong(&ok[2]);
    const int n = f[3].toInt(&ok[3]);
    const int size = f[4].toInt(&ok[4]);
    for (bool b : ok) {
        if (!b) {
            return false;
        }
    }
    // The zoom is tested first because the shifts further on rely on it being 0 to 30. The product
    // is taken in 64 bits so that it cannot overflow before it is compared: 4 tiles of 256 make a
    // side of 1024 pixels, and 16384 is the longest side accepted.
    if (z < 0 || z > 30 || n < 1 || size < 1 || static_cast<qint64>(n) * size > 16384 || bx < 0 || by < 0 ||
        bx >= (1LL << z) || by >= (1LL << z)) {
        return false;
    }
    // The fields are written only once everything has passed, so a refused name leaves the block
    // as it was.
    pack = imagePath.left(at);
    zoom = z;
    x = bx;
    y = by;
    tiles = n;
    tileSize = size;
    return true;
}

gpsutils::Result<QImage> MbtilesBlock::read(QString* warning) const
{
    auto fail = [this](const QString& why) { return gpsutils::Problem(pack.toStdString(), why.toStdString()); };
    // SQLite would block reading a FIFO's header.
    if (gpsutils::Result<void> admitted = MapFileGuard::admits(pack); !admitted) {
        return admitted.problem();
    }
    sqlite3* db = nullptr;
    const QByteArray path = pack.toLocal8Bit();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // The message belongs to the connection and is copied before the close. A failed open
        // usually still yields a handle that must be closed; it is null only when memory ran out,
        // and closing null does nothing.
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return fail(why);
    }
    sqlite3_stmt* st = nullptr;
    // MBTiles rows count from the south (TMS).
    const char* sql = "SELECT tile_column, tile_row, tile_data FROM tiles WHERE zoom_level = ?1 "
                      "AND tile_column BETWEEN ?2 AND ?3 AND tile_row BETWEEN ?4 AND ?5";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(why);
    }
    const std::int64_t rows = 1LL << zoom;
    sqlite3_bind_int(st, 1, zoom);
    sqlite3_bind_int64(st, 2, x);
    sqlite3_bind_int64(st, 3, x + tiles - 1);
    // The flip swaps the ends of the range: at zoom 14 there are 16384 rows, so y 5400 with 4
    // tiles asks for rows 10980 to 10983.
    sqlite3_bind_int64(st, 4, rows - 1 - (y + tiles - 1));
    sqlite3_bind_int64(st, 5, rows - 1 - y);
    QImage block(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and tiles without a row are never painted.
    block.fill(Qt::transparent);
    QStringList broken;
    {
        // The inner scope ends the painter before the image is returned.
        QPainter painter(&block);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const std::int64_t col = sqlite3_column_int64(st, 0);
            const std::int64_t row = rows - 1 - sqlite3_column_int64(st, 1);
            const auto* data = static_cast<const uchar*>(sqlite3_column_blob(st, 2));
            const int bytes = sqlite3_column_bytes(st, 2);
            QImage tile;
            if (data && bytes > 0) {
                tile.loadFromData(data, bytes);
            }
            if (tile.isNull()) {
                broken << QStringLiteral("%1/%2/%3").arg(zoom).arg(col).arg(row);
                continue;
            }
            // The target rectangle scales a tile of another size to tileSize, so the grid holds.
            painter.drawImage(
                QRect(static_cast<int>(col - x) * tileSize, static_cast<int>(row - y) * tileSize, tileSize, tileSize),
                tile);
        }
        if (rc != SQLITE_DONE) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            painter.end();
            sqlite3_finalize(st);
            sqlite3_close(db);
            return fail(why);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (warning && !broken.isEmpty()) {
        *warning =
            QStringLiteral("tiles %1 cannot be decoded and are left empty").arg(broken.join(QStringLiteral(", ")));
    }
    return block;
}

} // namespace roamtrace::maputils
