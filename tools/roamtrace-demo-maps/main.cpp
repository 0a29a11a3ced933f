// Makes the demo's maps and waypoints from the demo outing, so that the Navigate panel has
// something to show without any data of the user's:
//   roamtrace-demo-maps RECORDING ROUTE OUTDIR
// RECORDING is the outing's NMEA recording, ROUTE the route description it was made from (its
// legs give the waypoints). OUTDIR receives:
//   demo-maps/detail_I_J.png   tiles at 1 pixel per metre,   each with its ".mpr" reference file
//   demo-maps/medium_I_J.png   tiles at 0.5 pixel per metre, likewise
//   demo-maps/overview.png     one sheet of a wider area at 0.25 pixel per metre
//   demo-waypoints.txt    the route's turning points as a waypoint file (track log format)
// The maps are topographic in style: contour lines of a synthetic terrain that meets the
// outing's recorded altitudes, a river, roads, the outing's footpath, woods, named places and
// the UTM kilometre grid.
#include "LocalFrame.h"
#include "Terrain.h"
#include "TopoPainter.h"

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace roamtrace::gpsutils;

namespace {

constexpr double PI = 3.14159265358979323846;

struct Fix {
    GeoPoint at;
    double altitude = 0; // metres
    int second = 0; // UTC second of the day
};

struct Route {
    int startSecond = 0; // UTC second of the day
    std::vector<int> legEnds; // seconds from the start at which each leg ends
};

bool fail(const std::string& message)
{
    std::fprintf(stderr, "roamtrace-demo-maps: %s\n", message.c_str());
    return false;
}

[[nodiscard]] bool readRoute(const std::string& path, Route& route)
{
    std::ifstream in(path);
    if (!in)
        return fail("cannot read the route " + path);
    std::string line;
    bool haveStart = false;
    int elapsed = 0;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind))
            continue;
        if (kind == "START") {
            double lat, lon, alt;
            std::string when;
            int h, m, s;
            if (!(words >> lat >> lon >> alt >> when) || when.size() < 19 ||
                std::sscanf(when.c_str() + 11, "%d:%d:%d", &h, &m, &s) != 3)
                return fail(path + ": START needs LAT LON ALT YYYY-MM-DDTHH:MM:SS");
            route.startSecond = h * 3600 + m * 60 + s;
            haveStart = true;
        } else if (kind == "LEG") {
            int seconds = 0;
            if (!(words >> seconds) || seconds <= 0)
                return fail(path + ": a LEG needs its duration in seconds");
            elapsed += seconds;
            route.legEnds.push_back(elapsed);
        } else {
            return fail(path + ": unknown line \"" + kind + "\"");
        }
    }
    if (!haveStart || route.legEnds.empty())
        return fail(path + ": no START or no LEG");
    return true;
}

class FixCollector : public ReceiverListener {
public:
    void onEvent(const ReceiverEvent& event) override
    {
        if (event.type != ReceiverEvent::NEWPOINT || event.status != NMEADecoder::STATUS_OK)
            return;
        Fix f;
        f.at = GeoPoint(event.point.lat, event.point.lon, 0.0);
        f.altitude = event.point.altSeaLevel;
        const int hhmmss = static_cast<int>(event.point.time);
        f.second = hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
        fixes.push_back(f);
    }
    std::vector<Fix> fixes;
};

[[nodiscard]] bool readRecording(const std::string& path, std::vector<Fix>& fixes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read the recording " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::atomic<GpsStatus> status{ NMEADecoder::STATUS_GPSLOST }; // data is arriving
    NMEADecoder decoder(status, nullptr);
    FixCollector collector;
    decoder.setListener(&collector);
    decoder.parseNMEAContent(text.data(), text.size());
    fixes = std::move(collector.fixes);
    if (fixes.size() < 2)
        return fail(path + ": fewer than two fixes");
    return true;
}

// Writes one PNG and its reference file: its top-left and bottom-right pixels tied to their
// positions, as the map tiler does.
[[nodiscard]] bool writeMap(const QImage& image, const QString& dir, const QString& base, const MapSheet& sheet,
    QRect area, const LocalFrame& frame)
{
    const QString png = dir + QLatin1Char('/') + base + QStringLiteral(".png");
    if (!image.copy(area).save(png, "PNG"))
        return fail("cannot write " + png.toStdString());
    GeoPoint a = frame.toGeo(sheet.west + area.left() / sheet.scale, sheet.north - area.top() / sheet.scale);
    GeoPoint b = frame.toGeo(sheet.west + area.right() / sheet.scale, sheet.north - area.bottom() / sheet.scale);
    roamtrace::gpsutils::MapReferenceFile mpr;
    mpr.imageName = (base + QStringLiteral(".png")).toStdString();
    mpr.width = area.width();
    mpr.height = area.height();
    mpr.idxRP1 = 1; // the pair the map finds when it reads the file
    mpr.idxRP2 = 0;
    mpr.points.emplace_back(a.lat, a.lon, 0, 0);
    mpr.points.emplace_back(b.lat, b.lon, area.width() - 1, area.height() - 1);
    const std::string path = (dir + QLatin1Char('/') + base + QStringLiteral(".mpr")).toStdString();
    if (const auto written = mpr.write(path); !written)
        return fail("cannot write " + path + ": " + written.problem().text());
    return true;
}

[[nodiscard]] bool writeTiles(const QImage& image, const QString& dir, const QString& name, const MapSheet& sheet,
    int tile, const LocalFrame& frame)
{
    for (int j = 0; j * tile < sheet.height; ++j) {
        for (int i = 0; i * tile < sheet.width; ++i) {
            const QRect area(
                i * tile, j * tile, std::min(tile, sheet.width - i * tile), std::min(tile, sheet.height - j * tile));
            if (!writeMap(image, dir, QStringLiteral("%1_%2_%3").arg(name).arg(i).arg(j), sheet, area, frame))
                return false;
        }
    }
    return true;
}

MapSheet sheetOver(QRectF area, double scale)
{
    MapSheet s;
    s.west = area.left();
    s.north = area.bottom();
    s.scale = scale;
    s.width = static_cast<int>(std::ceil(area.width() * scale));
    s.height = static_cast<int>(std::ceil(area.height() * scale));
    return s;
}

// A closed, lobed outline around a centre, for a wood.
QPolygonF blob(QPointF centre, double radius, double phase)
{
    QPolygonF p;
    for (int k = 0; k < 48; ++k) {
        const double a = 2 * PI * k / 48;
        const double r = radius * (1 + 0.22 * std::sin(3 * a + phase) + 0.12 * std::cos(5 * a + 2 * phase));
        p << centre + QPointF(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

// Index of the last fix at or before a second from the start (the first fix when none).
std::size_t fixAt(const std::vector<Fix>& fixes, int second)
{
    std::size_t found = 0;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (fixes[i].second <= second)
            found = i;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: roamtrace-demo-maps RECORDING ROUTE OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts without a display
    QGuiApplication app(argc, argv);

    Route route;
    std::vector<Fix> fixes;
    if (!readRoute(argv[2], route) || !readRecording(argv[1], fixes))
        return 1;
    const QString outDir = QString::fromLocal8Bit(argv[3]);
    const QString mapDir = outDir + QStringLiteral("/demo-maps");
    if (!QDir().mkpath(mapDir))
        return fail("cannot create " + mapDir.toStdString()), 1;
    // Maps of an earlier run with other tile sizes would otherwise stay in the set.
    QDir previous(mapDir, QString(), QDir::Name, QDir::Files);
    for (const QString& old :
        previous.entryList({ QStringLiteral("detail_*"), QStringLiteral("medium_*"), QStringLiteral("overview.*") })) {
        if (!previous.remove(old))
            return fail("cannot remove the old map " + previous.filePath(old).toStdString()), 1;
    }

    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const Fix& f : fixes) {
        minLat = std::min(minLat, f.at.lat);
        maxLat = std::max(maxLat, f.at.lat);
        minLon = std::min(minLon, f.at.lon);
        maxLon = std::max(maxLon, f.at.lon);
    }
    const LocalFrame frame((minLat + maxLat) / 2, (minLon + maxLon) / 2);

    std::vector<Terrain::Sample> samples;
    MapFeatures features;
    QRectF extent;
    for (Fix& f : fixes) {
        const QPointF p = frame.toLocal(f.at);
        samples.push_back({ p, f.altitude });
        if (features.trail.empty() ||
            std::hypot(p.x() - features.trail.back().x(), p.y() - features.trail.back().y()) > 8)
            features.trail.push_back(p);
        extent = extent.isNull() ? QRectF(p, QSizeF(0.001, 0.001)) : extent.united(QRectF(p, QSizeF(0.001, 0.001)));
    }
    const QRectF detailArea = extent.adjusted(-800, -800, 800, 800);
    const QRectF overviewArea = extent.adjusted(-2200, -2200, 2200, 2200);

    // The valley runs through the village at the start and the bridge at the end.
    const QPointF village = samples.front().at;
    const QPointF bridge = samples.back().at;
    QPointF along = bridge - village;
    along /= std::hypot(along.x(), along.y());
    const QPointF across(-along.y(), along.x());
    for (double t = -3500; t <= 3500 + std::hypot((bridge - village).x(), (bridge - village).y()); t += 40)
        features.river.push_back(village + along * t + across * (35 * std::sin(t / 310.0)));
    features.roads.push_back({ village - along * 3500 + across * 140, village + across * 140, bridge + across * 140,
        bridge + along * 3500 + across * 140 });
    features.roads.push_back({ village + across * 140, village + across * 700 + along * 250,
        village + across * 1400 + along * 150, village + across * 2600 + along * 400 });

    // Places at the route's stops and turns: legs 2 and 3 end at the viewpoint, leg 4 is the
    // wood without a fix.
    const auto atLeg = [&](std::size_t leg) {
        return samples[fixAt(fixes, route.startSecond + route.legEnds[std::min(leg, route.legEnds.size() - 1)])].at;
    };
    const QPointF lookout = atLeg(1);
    const QPointF wood = (atLeg(2) + atLeg(3)) / 2;
    features.woods.push_back(blob(wood, 260, 0.7));
    features.woods.push_back(blob(lookout - across * 900 + along * 500, 380, 2.1));
    features.woods.push_back(blob(bridge + across * 600 + along * 800, 300, 4.0));
    features.places = { { QStringLiteral("Roamfeld"), village, true }, { QStringLiteral("Lookout"), lookout, false },
        { QStringLiteral("Old Bridge"), bridge, false },
        { QStringLiteral("Upper Farm"), village + across * 1400 + along * 150, true } };

    const Terrain terrain(samples, village - along * 4000, bridge + along * 4000, overviewArea, 10.0);
    const TopoPainter painter(terrain, features, frame);

    struct Level {
        const char* name;
        double scale;
        QRectF area;
        double contourInterval;
        int tile; // 0: one sheet
    };
    const Level levels[] = { { "detail", 1.0, detailArea, 10, 640 }, { "medium", 0.5, detailArea, 10, 640 },
        { "overview", 0.25, overviewArea, 20, 0 } };
    int maps = 0;
    for (const Level& level : levels) {
        const MapSheet sheet = sheetOver(level.area, level.scale);
        const QImage image = painter.paint(sheet, level.contourInterval);
        const QString name = QString::fromLatin1(level.name);
        const bool ok = level.tile > 0 ? writeTiles(image, mapDir, name, sheet, level.tile, frame)
                                       : writeMap(image, mapDir, name, sheet, image.rect(), frame);
        if (!ok)
            return 1;
        maps += level.tile > 0
            ? ((sheet.width + level.tile - 1) / level.tile) * ((sheet.height + level.tile - 1) / level.tile)
            : 1;
    }

    // The waypoints: the start and the end of every leg, without repeats where the outing stood.
    TrackRecord waypoints;
    std::vector<std::size_t> picks{ 0 };
    for (int end : route.legEnds)
        picks.push_back(fixAt(fixes, route.startSecond + end));
    double length = 0;
    for (std::size_t k : picks) {
        Fix& f = fixes[k];
        if (!waypoints.empty()) {
            const double d = f.at.distance(waypoints.lastPoint());
            if (d < 30)
                continue;
            length += d;
        }
        TrackPoint& w = waypoints.addTrackPoint();
        w.lat = f.at.lat;
        w.lon = f.at.lon;
        w.altSeaLevel = 0;
        w.computeCartesian();
        w.lengthHere = length;
        w.durationHere = f.second - fixes.front().second;
    }
    waypoints.reCompute();
    const std::string waypointFile = (outDir + QStringLiteral("/demo-waypoints.txt")).toStdString();
    if (const auto written = writeLogFile(waypoints, waypointFile); !written)
        return fail("cannot write " + waypointFile + ": " + written.problem().text()), 1;
    std::printf("roamtrace-demo-maps: %d maps in %s, %zu waypoints in %s\n", maps, qPrintable(mapDir), waypoints.size(),
        waypointFile.c_str());
    return 0;
}
