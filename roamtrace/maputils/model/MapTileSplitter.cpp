#include "roamtrace/maputils/model/MapTileSplitter.h"

#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/SubMapWriter.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace roamtrace::maputils {

using gpsutils::MapReferenceFile;

namespace {

QString journalOf(const QString& prefix)
{
    const QFileInfo info(prefix);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".split");
}

// The split's journal, created and locked; closing it releases the lock.
class Journal {
public:
    explicit Journal(const QString& path) : myPath(path)
    {
        myFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (myFd >= 0 && ::flock(myFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(myFd);
            myFd = -1;
        }
    }
    ~Journal()
    {
        if (myFd >= 0)
            ::close(myFd);
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    bool isLocked() const { return myFd >= 0; }
    [[nodiscard]] bool record(int columns, int rows)
    {
        const QByteArray text = QByteArray::number(columns) + ' ' + QByteArray::number(rows) + '\n';
        return ::ftruncate(myFd, 0) == 0 &&
            ::pwrite(myFd, text.constData(), static_cast<std::size_t>(text.size()), 0) == text.size() &&
            ::fsync(myFd) == 0;
    }
    // Read back: false when the text is no journal.
    bool read(int& columns, int& rows) const
    {
        char text[64] = {};
        const ssize_t n = ::pread(myFd, text, sizeof text - 1, 0);
        return n > 0 && std::sscanf(text, "%d %d", &columns, &rows) == 2 && columns > 0 && rows > 0 &&
            columns <= 10000 && rows <= 10000;
    }
    void remove() { QFile::remove(myPath); }

private:
    QString myPath;
    int myFd = -1;
};

void removeTile(const QString& tile)
{
    QFile::remove(tile);
    QFile::remove(QString::fromStdString(MapReferenceFile::referenceFileName(tile.toStdString())));
}

} // namespace

QStringList MapTileSplitter::removeUnfinished(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral(".*.split") }, QDir::Files | QDir::Hidden)) {
        Journal journal(dir.filePath(name));
        if (!journal.isLocked())
            continue; // still being split
        int columns = 0;
        int rows = 0;
        const QString base = name.mid(1, name.size() - 7);
        if (journal.read(columns, rows)) {
            for (int c = 0; c < columns; ++c) {
                for (int r = 0; r < rows; ++r)
                    removeTile(dir.filePath(QStringLiteral("%1_%2_%3.png").arg(base).arg(c).arg(r)));
            }
            removed << QStringLiteral("%1: the tiles of an unfinished split (%2 x %3) were removed")
                           .arg(dir.filePath(base))
                           .arg(columns)
                           .arg(rows);
        }
        journal.remove();
    }
    return removed;
}

QString MapTileSplitter::defaultBase(const CalibratedMap& map)
{
    const QString& image = map.stMapFileName;
    const qsizetype dot = image.lastIndexOf('.');
    const qsizetype slash = image.lastIndexOf('/');
    return dot > slash ? image.left(dot) : image;
}

gpsutils::Result<void> MapTileSplitter::split(
    CalibratedMap& map, int n, const QString& base, const Progress& progress, const Canceled& canceled)
{
    const int w = map.imgW;
    const int h = map.imgH;
    if (n < 1 || w <= 0 || h <= 0) {
        return gpsutils::Problem("cannot split " + map.stMapFileName.toStdString() + " into " + std::to_string(n) +
            " x " + std::to_string(n) + " tiles");
    }
    const QString prefix = base.isEmpty() ? defaultBase(map) : base;
    const int dX = w / n + (w / n * n < w ? 1 : 0);
    const int dY = h / n + (h / n * n < h ? 1 : 0);
    const int columns = (w + dX - 1) / dX;
    const int rows = (h + dY - 1) / dY;
    // What a killed split of this base left is no part of this one.
    static_cast<void>(removeUnfinished(QFileInfo(prefix).path()));
    Journal journal(journalOf(prefix));
    if (!journal.isLocked() || !journal.record(columns, rows)) {
        return gpsutils::Problem("cannot split " + map.stMapFileName.toStdString() + ": " +
            (journal.isLocked() ? "cannot write " : "another split is writing ") + journalOf(prefix).toStdString());
    }
    // One temporary map for every tile: its pixel buffer is reused while the size stays.
    CalibratedMap tile(prefix + "_0_0.png");
    std::vector<QString> written;
    const auto undo = [&written, &journal](const std::string& why) {
        for (const QString& t : written)
            removeTile(t);
        journal.remove();
        return gpsutils::Problem(why + (written.empty() ? "" : "; the tiles written before were removed"));
    };
    for (int c = 0, x = 0; x < w; ++c, x += dX) {
        for (int r = 0, y = 0; y < h; ++r, y += dY) {
            if (canceled && canceled())
                return undo("splitting " + map.stMapFileName.toStdString() + " canceled");
            const QString name = QStringLiteral("%1_%2_%3.png").arg(prefix).arg(c).arg(r);
            const QRect area(x, y, std::min(dX, w - x), std::min(dY, h - y));
            if (const gpsutils::Result<void> saved = SubMapWriter::write(map, area, name, &tile); !saved)
                return undo(saved.problem().text());
            written.push_back(name);
            if (progress)
                progress(name, static_cast<int>(written.size()), columns * rows);
        }
    }
    journal.remove();
    return {};
}

} // namespace roamtrace::maputils
