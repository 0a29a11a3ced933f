// roamtrace-map: calibrated maps and map sets from the command line. Exit status: 0 done,
// 1 a map or file could not be read or written, 2 bad command line, 3 output exists, 4 a
// download refused by the tile source's rules.

#include "roamtrace/gpsutils/io/AtomicFileWriter.h"
#include "roamtrace/gpsutils/io/ProjectInfo.h"
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/MapFileGuard.h"
#include "roamtrace/maputils/model/MbtilesBlock.h"
#include "roamtrace/maputils/import/MapImporter.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/render/MapRenderer.h"
#include "roamtrace/maputils/model/MapTileSplitter.h"
#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/PngFileWriter.h"
#include "roamtrace/maputils/model/PositionFormatter.h"
#include "roamtrace/maputils/model/PositionParser.h"
#include "roamtrace/maputils/model/ScanPyramid.h"
#include "runtime/PartFileRegistry.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "tools/common/OptionParser.h"
#include "tools/common/ToolRequests.h"
#include "tools/roamtrace-map/DownloadCommand.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using roamtrace::gpsutils::GeoPoint;
using roamtrace::gpsutils::MapReferenceFile;
using roamtrace::gpsutils::MapReferencePoint;
using roamtrace::maputils::CalibratedMap;
using roamtrace::maputils::GeoGraphable;
using roamtrace::maputils::MapImporter;
using roamtrace::maputils::MapRenderer;
using roamtrace::maputils::MapTileSplitter;
using roamtrace::maputils::MapTrack;
using roamtrace::maputils::PngFileWriter;
using roamtrace::maputils::TiledMap;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_EXISTS = 3;

constexpr std::string_view USAGE = "Usage: roamtrace-map info PATH [--grid FORMAT]\n"
                                   "       roamtrace-map position MAP|DIR X Y [--grid FORMAT]\n"
                                   "       roamtrace-map pixel MAP|DIR LAT LON | \"GRID REFERENCE\"\n"
                                   "       roamtrace-map findpair MAP\n"
                                   "       roamtrace-map split MAP N [--out DIR]\n"
                                   "       roamtrace-map import FILE [--out DIR]\n"
                                   "       roamtrace-map render DIR --center LAT,LON --scale PX_PER_M --size WxH\n"
                                   "                     [--track LOG] [--waypoints LOG] -o OUT.png\n"
                                   "       roamtrace-map download SOURCE --area S,W,N,E|--corridor FILE.gpx,METRES\n"
                                   "                     --zoom Z1-Z2 -o FILE.mbtiles [--sources FILE] [--plan]\n";

constexpr std::string_view HELP =
    "Calibrated maps (an image with its \".mpr\" reference file) and map directories.\n"
    "\n"
    "  info PATH            per map (a map, or every map of a directory): image, size, points,\n"
    "                       chosen pair (points numbered from 1), the fit in use, scale in pixels\n"
    "                       per metre, bounds (north west south east); with --grid FORMAT (as\n"
    "                       for position) also each map's centre, and the set's centre in it\n"
    "  position MAP X Y     the position of a pixel, as \"lat lon\" in degrees, or with\n"
    "    [--grid FORMAT]    --grid in dms, deg, dm, utm, mgrs (mgrs10m .. mgrs10km), osgb\n"
    "                       (letters), osgbnum, lv95 or EPSG:N (that grid's easting northing, m)\n"
    "  pixel MAP LAT LON    the pixel of a position, as \"x y\"; the position may be one\n"
    "  pixel MAP \"REF\"      reference in any of those formats (\"32TMN1234523456\", \"TQ 300 800\",\n"
    "                       \"EPSG:2056 2600000 1200000\"), said back on stderr\n"
    "                       With a directory, pixels are those of the map set at its start scale,\n"
    "                       its centre at pixel 0 0.\n"
    "  findpair MAP         chooses the pair of reference points that fits all of them best and,\n"
    "                       with three or more points, fits them all (rotation, skew, scale per\n"
    "                       axis); rewrites the reference file, prints the fit and each point's\n"
    "                       residual in pixels, points numbered from 1; a reference file whose\n"
    "                       line 1 names another image, or that was read only in part, is not\n"
    "                       rewritten\n"
    "  split MAP N          N x N calibrated PNG tiles named BASE_column_row.png beside the image,\n"
    "    [--out DIR]        or in DIR (made when missing); on a failure no tile of the run stays\n"
    "  import FILE          a GeoTIFF, an image with a world file (.tfw .jgw .pgw .wld and\n"
    "    [--out DIR]        .prj), an OziExplorer .map beside its scan, or an MBTiles database,\n"
    "                       as calibrated maps in DIR (made when missing; default: beside\n"
    "                       FILE); prints the files\n"
    "                       written and, for ground control points, each one's residual;\n"
    "                       on stderr the parts left out with the reason\n"
    "  render DIR           the map set, track and waypoints as the navigation view draws them\n"
    "    --center LAT,LON --scale PX_PER_M --size WxH [--track LOG] [--waypoints LOG] -o OUT.png\n"
    "  download SOURCE      the tiles of an area or of a corridor METRES wide each side of a GPX\n"
    "                       track or route, from zoom Z1 to Z2, into FILE.mbtiles for use with no\n"
    "                       network; SOURCE is OpenStreetMap, OpenTopoMap, a source of the list\n"
    "                       --sources FILE (tilesources.ini) or a URL template with {z} {x} {y}\n"
    "                       ({s} sub-domains, {q} quadkey). Prints the tile count and size first;\n"
    "                       --plan stops there. A source's rules (connections, no bulk download,\n"
    "                       tile limits) are kept; a download they forbid is refused before any\n"
    "                       request. Run again after a cancel or a crash, it fetches only the\n"
    "                       tiles still missing.\n"
    "  MAP is the image's path or its reference file's path.\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 a map or file could not be read or written, 2 bad command line,\n"
    "3 an output file exists (nothing written), 4 a download the tile source's rules forbid.\n";

int usageError(const std::string& what)
{
    std::cerr << "roamtrace-map: " << what << "\n" << USAGE;
    return EXIT_USAGE;
}

int failure(const std::string& what)
{
    std::cerr << "roamtrace-map: " << what << "\n";
    return EXIT_FAILED;
}

[[nodiscard]] std::optional<double> parseDouble(std::string_view s)
{
    double v = 0.0;
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

[[nodiscard]] std::optional<int> parseInt(std::string_view s)
{
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

// Two numbers separated by sep ("48.1,2.3", "480x640").
[[nodiscard]] bool parsePair(std::string_view s, char sep, double& a, double& b)
{
    const std::size_t at = s.find(sep);
    if (at == std::string_view::npos) {
        return false;
    }
    const auto x = parseDouble(s.substr(0, at));
    const auto y = parseDouble(s.substr(at + 1));
    if (!x || !y) {
        return false;
    }
    a = *x;
    b = *y;
    return true;
}

std::string fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool isDirectory(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// A map whose reference file can be read; the reason on stderr otherwise.
std::unique_ptr<CalibratedMap> openMap(const std::string& path)
{
    const std::string ref = MapReferenceFile::referenceFileName(path);
    MapReferenceFile file;
    if (const auto read = file.read(ref); !read) {
        std::string error = read.problem().text();
        if (error.empty()) {
            error = ref + ": ends before its third line";
        }
        failure("cannot read map " + error);
        return nullptr;
    }
    if (const std::string skipped = file.describeSkipped(); !skipped.empty()) {
        std::fprintf(stderr, "roamtrace-map: %s: %s\n", ref.c_str(), skipped.c_str());
    }
    return std::make_unique<CalibratedMap>(q(path));
}

// Points are numbered from 1, as the Calibrate panel shows them; 0 names no point.
int pointNumber(std::int32_t index)
{
    return index < 0 ? 0 : index + 1;
}

std::unique_ptr<CalibratedMap> openCalibratedMap(const std::string& path)
{
    auto map = openMap(path);
    if (map && !map->isCalibrated()) {
        failure(map->getReferenceFileName().toStdString() +
            ": not calibrated (no two reference points with distinct pixels and positions)");
        return nullptr;
    }
    return map;
}

int importMap(const std::string& file, std::string outDir)
{
    if (outDir.empty()) {
        outDir = QFileInfo(q(file)).absolutePath().toStdString();
    } else {
        // As split --out does: the folder is made when missing.
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec || !isDirectory(outDir)) {
            return failure(
                "cannot make the directory " + outDir + ": " + (ec ? ec.message() : std::string("not a directory")));
        }
    }
    MapImporter importer(q(outDir));
    const MapImporter::Status status = importer.importFile(q(file));
    for (const QString& s : importer.skipped()) {
        std::cerr << "roamtrace-map: skipped " << s.toStdString() << "\n";
    }
    if (status != MapImporter::Status::Done) {
        std::cerr << "roamtrace-map: " << importer.problem().text() << "\n";
        return status == MapImporter::Status::Exists ? EXIT_EXISTS : EXIT_FAILED;
    }
    for (const QString& f : importer.written()) {
        std::cout << f.toStdString() << "\n";
    }
    if (importer.warped()) {
        std::cout << "warped north up\n";
    }
    for (const QString& line : importer.controlPointLines()) {
        std::cout << line.toStdString() << "\n";
    }
    return EXIT_DONE;
}

// The formatter of --grid FORMAT; none without --grid. False (the usage error said) for a
// name that is no format or a grid that cannot be opened.
[[nodiscard]] bool gridFormatter(const std::string& grid, std::optional<roamtrace::maputils::PositionFormatter>& out)
{
    if (grid.empty())
        return true;
    const auto format = roamtrace::gpsutils::CoordinateFormat::fromName(grid);
    if (!format) {
        usageError("--grid takes dms, deg, dm, utm, mgrs, osgb, osgbnum, lv95 or EPSG:N, not " + grid);
        return false;
    }
    out.emplace(*format);
    if (!out->problem().empty()) {
        usageError("--grid " + grid + ": " + out->problem());
        return false;
    }
    return true;
}

// A position as "lat lon" in degrees, or in the format of --grid; false with the reason when
// it has no reference there.
[[nodiscard]] bool positionText(const std::optional<roamtrace::maputils::PositionFormatter>& formatter,
    const std::string& grid, double lat, double lon, std::string& out)
{
    if (!formatter) {
        out = fixed(lat, 6) + " " + fixed(lon, 6);
        return true;
    }
    const auto lines = formatter->write(lat, lon);
    if (!lines) {
        out = fixed(lat, 6) + " " + fixed(lon, 6) + " has no " + grid + " reference: " + lines.problem().reason();
        return false;
    }
    out = lines->first + " " + lines->second;
    return true;
}

int info(const std::string& path, const std::string& grid)
{
    std::optional<roamtrace::maputils::PositionFormatter> formatter;
    if (!gridFormatter(grid, formatter))
        return EXIT_USAGE;
    std::vector<std::string> refs;
    if (isDirectory(path)) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->path().filename().string().ends_with(".mpr") && it->is_regular_file(typeError)) {
                refs.push_back(it->path().string());
            }
        }
        if (ec) {
            return failure("cannot list " + path + ": " + ec.message());
        }
        std::sort(refs.begin(), refs.end());
    } else {
        refs.push_back(path);
    }
    int status = EXIT_DONE;
    for (const std::string& ref : refs) {
        auto map = openMap(ref);
        if (!map) {
            status = EXIT_FAILED;
            continue;
        }
        std::cout << "map " << MapReferenceFile::referenceFileName(ref) << "\n"
                  << "image " << map->stMapFileName.toStdString() << "\n"
                  << "size " << map->imgW << "x" << map->imgH << "\n"
                  << "points " << map->vRefPoints.size() << "\n"
                  << "pair " << pointNumber(map->idxRP1) << " " << pointNumber(map->idxRP2) << "\n";
        if (map->isCalibrated()) {
            std::cout << "fit " << map->fitDescription().toStdString() << "\n"
                      << "scale " << fixed(map->dScPixelOnMeters, 6) << "\n"
                      << "bounds " << fixed(map->maxLat, 6) << " " << fixed(map->minLon, 6) << " "
                      << fixed(map->minLat, 6) << " " << fixed(map->maxLon, 6) << "\n";
            // The centre in a grid, asked for: the bounds stay degrees, a grid has no such box.
            if (std::string centre; formatter) {
                if (positionText(formatter, grid, map->gpCenter.lat, map->gpCenter.lon, centre)) {
                    std::cout << "centre " << centre << "\n";
                } else {
                    failure(MapReferenceFile::referenceFileName(ref) + ": centre " + centre);
                    status = EXIT_FAILED;
                }
            }
        } else {
            std::cout << "scale none (not calibrated)\n";
        }
        // MBTiles blocks name their database, which QImageReader does not read.
        roamtrace::maputils::MapImage image;
        image.setFileName(map->stMapFileName);
        if (!image.readSize().isValid()) {
            // A FIFO or a device would block the reader: refused by name first.
            QString why;
            if (!roamtrace::maputils::MbtilesBlock().parse(map->stMapFileName)) {
                if (const auto admitted = roamtrace::maputils::MapFileGuard::admits(map->stMapFileName); !admitted)
                    why = QString::fromStdString(admitted.problem().reason());
            }
            if (why.isEmpty()) {
                QImageReader reader(map->stMapFileName);
                reader.size();
                why = reader.errorString();
            }
            failure("cannot read image " + map->stMapFileName.toStdString() + ": " + why.toStdString());
            status = EXIT_FAILED;
        }
        std::cout << "\n";
    }
    if (isDirectory(path)) {
        TiledMap set(q(path));
        std::string centre;
        if (!positionText(formatter, grid, set.gpCenter.lat, set.gpCenter.lon, centre)) {
            failure("the set's centre " + centre);
            centre = "none";
            status = EXIT_FAILED;
        }
        std::cout << "set " << set.mapCount() << " calibrated maps, centre " << centre << ", start scale "
                  << fixed(set.dScPixelOnMeters, 6) << "\n";
    }
    return status;
}

// The map or set that position and pixel convert with.
struct Converter {
    std::unique_ptr<CalibratedMap> map;
    std::unique_ptr<TiledMap> set;
    GeoGraphable* graphable = nullptr;
};

[[nodiscard]] bool openConverter(const std::string& path, Converter& c)
{
    if (isDirectory(path)) {
        c.set = std::make_unique<TiledMap>(q(path));
        c.graphable = c.set.get();
        return true;
    }
    c.map = openCalibratedMap(path);
    c.graphable = c.map.get();
    return c.graphable != nullptr;
}

int position(const std::string& path, std::string_view xs, std::string_view ys, const std::string& grid)
{
    std::optional<roamtrace::maputils::PositionFormatter> formatter;
    if (!gridFormatter(grid, formatter))
        return EXIT_USAGE;
    const auto x = parseInt(xs);
    const auto y = parseInt(ys);
    if (!x || !y) {
        return usageError("X and Y must be whole numbers of pixels");
    }
    Converter c;
    if (!openConverter(path, c)) {
        return EXIT_FAILED;
    }
    GeoPoint p;
    c.graphable->getPointFromMap(*x, *y, p);
    std::string text;
    if (!positionText(formatter, grid, p.lat, p.lon, text))
        return failure(text);
    std::cout << text << "\n";
    return EXIT_DONE;
}

// A pixel of a position typed in any format, said back on stderr before it is used.
int pixelOfReference(const std::string& path, const std::string& reference)
{
    const roamtrace::gpsutils::Result<roamtrace::maputils::ParsedPosition> read =
        roamtrace::maputils::PositionParser(roamtrace::gpsutils::CoordinateFormat()).parse(reference);
    if (!read)
        return usageError(read.problem().reason());
    const roamtrace::maputils::ParsedPosition& parsed = *read;
    std::cerr << "roamtrace-map: " << parsed.understood << "\n";
    Converter c;
    if (!openConverter(path, c)) {
        return EXIT_FAILED;
    }
    GeoPoint p(parsed.lat, parsed.lon, 0.0);
    const QPoint px = c.graphable->getMapPointFromPosition(p);
    std::cout << px.x() << " " << px.y() << "\n";
    return EXIT_DONE;
}

int pixel(const std::string& path, std::string_view lats, std::string_view lons)
{
    const auto lat = parseDouble(lats);
    const auto lon = parseDouble(lons);
    if (!lat || !lon || std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) {
        return usageError("LAT and LON must be degrees (-90..90, -180..180)");
    }
    Converter c;
    if (!openConverter(path, c)) {
        return EXIT_FAILED;
    }
    GeoPoint p(*lat, *lon, 0.0);
    const QPoint px = c.graphable->getMapPointFromPosition(p);
    std::cout << px.x() << " " << px.y() << "\n";
    return EXIT_DONE;
}

int findPair(const std::string& path)
{
    auto map = openMap(path);
    if (!map) {
        return EXIT_FAILED;
    }
    if (map->namesOtherImage()) {
        return failure(map->getReferenceFileName().toStdString() + ": line 1 names " + map->namedImage().toStdString() +
            ", the image of another map; it is not rewritten (put this map's image "
            "name on line 1, or run findpair on that map's own reference file)");
    }
    map->findOptimalRefPoint();
    if (!map->isCalibrated()) {
        return failure(map->getReferenceFileName().toStdString() +
            ": no pair of reference points with distinct pixels and positions");
    }
    if (const auto saved = map->saveReferenceFile(map->getReferenceFileName()); !saved) {
        return failure(saved.problem().text());
    }
    std::cout << "pair " << pointNumber(map->idxRP1) << " " << pointNumber(map->idxRP2) << "\n"
              << "fit " << map->fitDescription().toStdString() << "\n";
    for (std::size_t k = 0; k < map->vRefPoints.size(); ++k) {
        const MapReferencePoint& p = map->vRefPoints[k];
        std::cout << "point " << k + 1 << " " << p.iX << " " << p.iY << " residual " << fixed(map->residual(k), 1)
                  << "\n";
    }
    return EXIT_DONE;
}

int split(const std::string& path, std::string_view ns, const std::string& outDir)
{
    const auto n = parseInt(ns);
    if (!n || *n < 2) {
        return usageError("N must be a whole number of at least 2");
    }
    auto map = openMap(path);
    if (!map) {
        return EXIT_FAILED;
    }
    if (map->vRefPoints.size() < 2 || !map->isCalibrated()) {
        return failure(map->getReferenceFileName().toStdString() + ": missing calibration");
    }
    if (const auto admitted = roamtrace::maputils::MapFileGuard::admits(map->stMapFileName); !admitted) {
        return failure("cannot read image " + map->stMapFileName.toStdString() + ": " + admitted.problem().reason());
    }
    const QSize actual = QImageReader(map->stMapFileName).size();
    if (!actual.isValid()) {
        QImageReader reader(map->stMapFileName);
        reader.size();
        return failure(
            "cannot read image " + map->stMapFileName.toStdString() + ": " + reader.errorString().toStdString());
    }
    if (actual != QSize(map->imgW, map->imgH)) {
        return failure(map->getReferenceFileName().toStdString() + ": declares " + std::to_string(map->imgW) + "x" +
            std::to_string(map->imgH) + " pixels but " + map->stMapFileName.toStdString() + " is " +
            std::to_string(actual.width()) + "x" + std::to_string(actual.height()));
    }
    if (map->imgW / *n < 20 || map->imgH / *n < 20) {
        return usageError("tiles of " + std::to_string(map->imgW / *n) + "x" + std::to_string(map->imgH / *n) +
            " pixels are smaller than 20");
    }
    QString base;
    if (!outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec || !isDirectory(outDir)) {
            return failure(
                "cannot make the directory " + outDir + ": " + (ec ? ec.message() : std::string("not a directory")));
        }
        base = q(outDir) + '/' + QFileInfo(MapTileSplitter::defaultBase(*map)).fileName();
    }
    // The image is read whole first: a damaged one is refused before any tile is written.
    if (map->getImageMap().isNull()) {
        return failure(
            map->imageProblem() ? map->imageProblem()->text() : map->stMapFileName.toStdString() + ": no image");
    }
    if (!map->imageDamageText().isEmpty()) {
        return failure(map->imageDamageText().toStdString() + "; no tile written");
    }
    std::vector<QString> written;
    const auto split =
        MapTileSplitter::split(*map, *n, base, [&written](const QString& tile, int, int) { written.push_back(tile); });
    if (!split) {
        return failure(split.problem().text()); // the tiles of this run are removed again
    }
    for (const QString& tile : written) {
        std::cout << tile.toStdString() << "\n";
    }
    return EXIT_DONE;
}

struct RenderOptions {
    std::string dir;
    double lat = 0.0;
    double lon = 0.0;
    double scale = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::string track;
    std::string waypoints;
    std::string out;
    bool centreGiven = false;
};

int render(const RenderOptions& o)
{
    if (!isDirectory(o.dir)) {
        return failure("not a directory: " + o.dir);
    }
    TiledMap set(q(o.dir));
    const QSize size(static_cast<int>(o.width), static_cast<int>(o.height));
    MapReferencePoint centre(o.lat, o.lon, size.width() / 2, size.height() / 2);
    set.setMapCenter(centre);
    set.setScale(o.scale);
    MapRenderer renderer(&set, size);
    MapTrack track(MapRenderer::PENTRACK, MapRenderer::PENTRACK);
    MapTrack waypoints(MapRenderer::PENVISITEDWP, MapRenderer::PENNONVISITEDWP);
    if (!o.track.empty()) {
        if (const auto loaded = track.loadFromFile(o.track); !loaded)
            return failure("cannot read track " + loaded.problem().text());
    }
    if (!o.waypoints.empty()) {
        if (const auto loaded = waypoints.loadFromFile(o.waypoints); !loaded)
            return failure("cannot read waypoints " + loaded.problem().text());
    }
    std::string error;
    track.setSelectedIndex(-1);
    track.setNextTo(-1);
    renderer.setTracks(o.track.empty() ? nullptr : &track, o.waypoints.empty() ? nullptr : &waypoints);
    QImage image;
    renderer.renderFrame(image);
    for (int k = 0; k < set.mapCount(); ++k) {
        // Already on stderr once; a picture lacking a map, or part of one, must not replace
        // a good one.
        if (const auto& problem = set.mapAt(k).imageProblem()) {
            error = problem->text();
        } else if (!set.mapAt(k).imageDamageText().isEmpty()) {
            error = set.mapAt(k).imageDamageText().toStdString();
        }
    }
    if (!error.empty()) {
        return failure(o.out + " not written: a map could not be drawn");
    }
    if (const auto written = PngFileWriter::write(image, QString::fromStdString(o.out)); !written) {
        return failure(written.problem().text());
    }
    return EXIT_DONE;
}

// The options of render, each checked as it is given.
void declareRenderOptions(roamtrace::tools::OptionParser& options, RenderOptions& o)
{
    options.addValue("--center", 0, [&o](const std::string& v) {
        if (!parsePair(v, ',', o.lat, o.lon) || std::abs(o.lat) > 90 || std::abs(o.lon) > 180) {
            return std::string("--center needs LAT,LON in degrees");
        }
        o.centreGiven = true;
        return std::string();
    });
    options.addValue("--scale", 0, [&o](const std::string& v) {
        const auto s = parseDouble(v);
        if (!s || *s <= 0.0) {
            return std::string("--scale needs a positive number of pixels per metre");
        }
        o.scale = *s;
        return std::string();
    });
    options.addValue("--size", 0, [&o](const std::string& v) {
        if (!parsePair(v, 'x', o.width, o.height) || o.width < 1 || o.height < 1 || o.width > 16384 ||
            o.height > 16384 || o.width != std::floor(o.width) || o.height != std::floor(o.height)) {
            return std::string("--size needs WxH in whole pixels, at most 16384 each");
        }
        return std::string();
    });
    options.addValue("--track", o.track);
    options.addValue("--waypoints", o.waypoints);
    options.addValue("--output", o.out, 'o');
}

} // namespace

int main(int argc, char** argv)
{
    // A file size limit (ulimit -f) fails the write with "File too large", which is then
    // reported, instead of killing the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C or a SIGTERM during an import removes the file it was writing.
    static_cast<void>(ivu::PartFileRegistry::installSignalCleanup()); // fails only for bad signal numbers
    // For the image format plugins; no display is needed.
    QCoreApplication app(argc, argv);
    // Each command draws once and ends: no overview pyramid is built on the side.
    roamtrace::maputils::ScanPyramid::setBackgroundBuilds(false);
    // The command comes first; the options it takes are declared before the parse.
    const std::string command = argc > 1 ? argv[1] : "";
    roamtrace::tools::OptionParser options;
    std::string outDir;
    std::string grid;
    RenderOptions o;
    roamtrace::tools::DownloadCommand download;
    if (command == "position" || command == "info") {
        options.addValue("--grid", grid);
    } else if (command == "split" || command == "import") {
        options.addValue("--out", outDir);
    } else if (command == "render") {
        declareRenderOptions(options, o);
    } else if (command == "download") {
        options.addValue("--area", download.area);
        options.addValue("--corridor", download.corridor);
        options.addValue("--zoom", download.zoom);
        options.addValue("--output", download.out, 'o');
        options.addValue("--sources", download.sources);
        options.addFlag("--plan", download.planOnly);
    }
    if (const auto done =
            roamtrace::tools::ToolRequests::answer(options.parse(argc, argv), "roamtrace-map", USAGE, HELP)) {
        return *done;
    }
    const std::vector<std::string>& args = options.positionals();
    if (args.empty()) {
        return usageError("a command is needed");
    }
    auto expect = [&](std::size_t n) { return args.size() == n + 1; };
    if (args[0] == "info" && expect(1)) {
        return info(args[1], grid);
    }
    if (args[0] == "position" && expect(3)) {
        return position(args[1], args[2], args[3], grid);
    }
    // Two numbers are degrees, as before; anything else one reference in any format.
    const auto degrees = [&](std::size_t i, double most) {
        const auto v = parseDouble(args[i]);
        return v && std::abs(*v) <= most;
    };
    if (args[0] == "pixel" && expect(3) && degrees(2, 90.0) && degrees(3, 180.0)) {
        return pixel(args[1], args[2], args[3]);
    }
    if (args[0] == "pixel" && args.size() >= 3) {
        std::string reference;
        for (std::size_t i = 2; i < args.size(); ++i)
            reference += (i > 2 ? " " : "") + args[i];
        return pixelOfReference(args[1], reference);
    }
    if (args[0] == "findpair" && expect(1)) {
        return findPair(args[1]);
    }
    if (args[0] == "split" && expect(2)) {
        return split(args[1], args[2], outDir);
    }
    if (args[0] == "import" && expect(1)) {
        return importMap(args[1], outDir);
    }
    if (args[0] == "render") {
        if (args.size() > 2) {
            return usageError("unexpected " + args[2]);
        }
        o.dir = args.size() > 1 ? args[1] : "";
        if (o.dir.empty() || !o.centreGiven || o.scale <= 0.0 || o.width < 1 || o.out.empty()) {
            return usageError("render needs DIR, --center, --scale, --size and -o");
        }
        return render(o);
    }
    if (args[0] == "download" && expect(1)) {
        download.source = args[1];
        return download.run();
    }
    if (args[0] == "download" || args[0] == "info" || args[0] == "position" || args[0] == "pixel" ||
        args[0] == "findpair" || args[0] == "split" || args[0] == "import") {
        return usageError("wrong arguments for " + args[0]);
    }
    return usageError("unknown command " + args[0]);
}
