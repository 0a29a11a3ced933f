#include "roamtrace/maputils/model/DownloadArea.h"

#include "roamtrace/gpsutils/formats/GpxReader.h"

#include <QStringList>

namespace roamtrace::maputils {

namespace {

class PathSink : public gpsutils::GpxReader::Sink {
public:
    explicit PathSink(std::vector<TileMath::Position>& path) : myPath(path) { }
    void beginTrack(gpsutils::GpxReader::Kind, std::size_t) override { }
    void trackName(std::string_view) override { }
    void beginSegment() override { }
    void trackPoint(const gpsutils::GpxReader::Point& p) override { myPath.push_back({ p.lat, p.lon }); }
    void endTrack() override { }
    void waypoint(const gpsutils::GpxReader::Point&) override { }

private:
    std::vector<TileMath::Position>& myPath;
};

} // namespace

DownloadArea DownloadArea::rectangle(double south, double west, double north, double east)
{
    DownloadArea a;
    a.south = south;
    a.west = west;
    a.north = north;
    a.east = east;
    return a;
}

DownloadArea DownloadArea::corridor(std::vector<TileMath::Position> path, double metres)
{
    DownloadArea a;
    a.isCorridor = true;
    a.path = std::move(path);
    a.metres = metres;
    return a;
}

gpsutils::Result<DownloadArea> DownloadArea::parseRectangle(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    double v[4] = {};
    bool ok = fields.size() == 4;
    for (qsizetype i = 0; ok && i < 4; ++i) {
        v[i] = fields[i].trimmed().toDouble(&ok);
    }
    if (!ok) {
        return gpsutils::Problem(
            QStringLiteral("\"%1\" is no S,W,N,E in degrees (four numbers between commas)").arg(text).toStdString());
    }
    return rectangle(v[0], v[1], v[2], v[3]);
}

gpsutils::Result<DownloadArea> DownloadArea::corridorAlongGpx(const QString& gpxFile, double metres)
{
    std::vector<TileMath::Position> path;
    PathSink sink(path);
    gpsutils::GpxReader reader;
    const std::string file = gpxFile.toStdString();
    if (const auto read = reader.readFile(file, sink); !read) {
        // The reader's problem may name no file: the corridor's is always said.
        const gpsutils::Problem& p = read.problem();
        return p.file().empty() ? gpsutils::Problem(file, p.line(), p.reason()) : p;
    }
    if (path.empty()) {
        return gpsutils::Problem(file, "holds no track or route point");
    }
    return corridor(std::move(path), metres);
}

QString DownloadArea::rectangleText() const
{
    const auto n = [](double d) { return QString::number(d, 'f', 5); };
    return QStringLiteral("%1,%2,%3,%4").arg(n(south), n(west), n(north), n(east));
}

} // namespace roamtrace::maputils
