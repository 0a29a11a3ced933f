// Map speed and memory on generated data, cached between runs in $TMPDIR/roamtrace-bench-maps:
// a 8192 x 8192 synthetic scan split 8 x 8 into calibrated 1024 x 1024 PNG tiles plus an
// overview at a quarter of the scale (65 maps), and a 20000 x 20000 JPEG scan.
//
// Targets: a 480 x 640 redraw at the tile scale, tiles decoded, 4 ms; a pan of 200 steps of 7
// pixels across tile borders, 4 ms a step, with the decoded maps never more than those on
// screen plus one ring (counter max_decoded against ring_bound); opening the directory 20 ms;
// the best pair of 30 reference points 5 ms; the JPEG at a quarter scale, first frame 2 s with
// a peak memory under 300 MB when it has no overview pyramid yet, and from the second opening
// on, with its pyramid in the cache, 50 ms and 64 MB (BM_LargeJpegFirstFrameFromPyramid;
// build_s is the first opening's build). The first frame is measured in a fresh process:
// first_frame_ms from opening the map directory to the frame drawn; peak_mb the process's
// peak resident memory while it does (libraries, Qt and GDAL included: the high-water mark is
// reset when the frame starts), frame_mb what the frame added to the resident memory it
// started with. Panning that JPEG from its pyramid (BM_LargeJpegPanFromPyramid) has no target
// of its own: it shows what the small margin around a pyramid read costs a pan.
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/render/MapRenderer.h"
#include "roamtrace/maputils/model/MapTileSplitter.h"
#include "roamtrace/maputils/model/ScanPyramid.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include "bench/maps/LargeScan.h"
#include "tests/support/SyntheticMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using roamtrace::gpsutils::GeoPoint;
using roamtrace::gpsutils::MapReferenceFile;
using roamtrace::gpsutils::MapReferencePoint;
using roamtrace::maputils::CalibratedMap;
using roamtrace::maputils::MapRenderer;
using roamtrace::maputils::MapTileSplitter;
using roamtrace::maputils::TiledMap;
using roamtrace::testsupport::SyntheticMap;

constexpr int kScan = 8192;
constexpr int kTile = 1024;
const QSize kView(480, 640);

fs::path dataDir()
{
    return fs::temp_directory_path() / "roamtrace-bench-maps";
}

// Something like a scanned map: smooth colour fields, contour-ish stripes, a grid and grain,
// so that PNG and JPEG decode at realistic speeds.
void paintScanRows(QImage& img, int yOffset, std::mt19937& rng)
{
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const int gy = y + yOffset;
        for (int x = 0; x < img.width(); ++x) {
            const int h = ((x * 3 + gy * 5) / 97 + (x ^ gy) / 211) & 0xff;
            const int grain = static_cast<int>(rng() & 0x0f);
            const bool grid = x % 512 == 0 || gy % 512 == 0;
            const int r = grid ? 20 : 180 + (h & 0x3f) - grain;
            const int g = grid ? 20 : 200 - ((h >> 2) & 0x3f) + grain;
            const int b = grid ? 120 : 150 + ((x / 37 + gy / 53) & 0x3f);
            line[x] = qRgb(r, g, b);
        }
    }
}

// The 65-map directory (built once).
const fs::path& tileDir()
{
    static const fs::path dir = [] {
        const fs::path d = dataDir() / "tiles";
        if (fs::exists(d / "ready")) {
            return d;
        }
        fs::remove_all(d);
        fs::create_directories(d);
        const fs::path work = dataDir() / "work";
        fs::create_directories(work);
        SyntheticMap truth(46.2, 7.3, kScan, kScan, 1.0);
        QImage scan(kScan, kScan, QImage::Format_RGB32);
        std::mt19937 rng(7);
        paintScanRows(scan, 0, rng);
        scan.save(QString::fromStdString((work / "scan.png").string()));
        truth.writeReference(
            (work / "scan.mpr").string(), "scan.png", { QPoint(100, 100), QPoint(8000, 8100), QPoint(4000, 200) });
        CalibratedMap map(QString::fromStdString((work / "scan.png").string()));
        if (const auto split =
                MapTileSplitter::split(map, kScan / kTile, QString::fromStdString((d / "scan").string()));
            !split) {
            std::fprintf(stderr, "bench_maps: %s\n", split.problem().text().c_str());
            std::exit(1);
        }
        map.free();
        // The overview: the whole scan at a quarter of the scale.
        SyntheticMap quarter(46.2, 7.3, kScan / 4, kScan / 4, 0.25);
        scan.scaled(kScan / 4, kScan / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(QString::fromStdString((d / "overview.png").string()));
        quarter.writeReference(
            (d / "overview.mpr").string(), "overview.png", { QPoint(0, 0), QPoint(kScan / 4 - 1, kScan / 4 - 1) });
        fs::remove_all(work);
        std::ofstream(d / "ready") << "ok\n";
        return d;
    }();
    return dir;
}

// The large scan and its reference file (roamtrace::bench::makeLargeScan), made once.
const fs::path& largeDir()
{
    static const fs::path dir = [] {
        const fs::path d = dataDir() / "large";
        roamtrace::bench::makeLargeScan(d, "bench_maps");
        return d;
    }();
    return dir;
}

QString qdir(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

void BM_OpenDirectory(benchmark::State& state)
{
    const QString dir = qdir(tileDir());
    for (auto _ : state) {
        TiledMap set(dir);
        benchmark::DoNotOptimize(set.mapCount());
        if (set.mapCount() != 65) {
            state.SkipWithError("expected 65 maps");
        }
    }
}
BENCHMARK(BM_OpenDirectory)->Unit(benchmark::kMillisecond);

void BM_RedrawTileScale(benchmark::State& state)
{
    TiledMap set(qdir(tileDir()));
    set.setScale(set.findCenterMinScale());
    MapRenderer renderer(&set, kView);
    QImage frame(kView, QImage::Format_RGB32);
    renderer.renderFrame(frame);
    renderer.renderFrame(frame); // tiles decoded and kept
    for (auto _ : state) {
        renderer.renderFrame(frame);
    }
    state.counters["decoded_maps"] = set.decodedMapCount();
}
BENCHMARK(BM_RedrawTileScale)->Unit(benchmark::kMillisecond);

// Tiles (and the overview) touching the view grown by one tile on each side.
int ringBound(TiledMap& set)
{
    const QRect grown(-kTile, -kTile, kView.width() + 2 * kTile, kView.height() + 2 * kTile);
    return static_cast<int>(set.findVisibleTiles(grown, TiledMap::DEFSCALERANGE).size());
}

// 200 steps of 7 pixels from a cold start, the images decoded on the way: range(0) 1 redraws
// only the uncovered strips (as the view does), 0 the whole view at every step.
void BM_Pan200Steps(benchmark::State& state)
{
    const bool strips = state.range(0) == 1;
    int maxDecoded = 0;
    int bound = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        TiledMap set(qdir(tileDir()));
        set.setScale(set.findCenterMinScale());
        MapRenderer renderer(&set, kView);
        QImage frame(kView, QImage::Format_RGB32);
        renderer.renderFrame(frame);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < 200; ++step) {
            // Down and to the right across tile borders, both ways.
            const QPoint drag(step % 2 == 0 ? -7 : -5, -5);
            if (strips) {
                renderer.panFrame(frame, drag);
            } else {
                renderer.pan(drag);
                renderer.renderFrame(frame);
            }
            state.PauseTiming();
            maxDecoded = std::max(maxDecoded, set.decodedMapCount());
            bound = std::max(bound, ringBound(set));
            state.ResumeTiming();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_step"] = seconds * 1000.0 / (200.0 * static_cast<double>(state.iterations()));
    state.counters["max_decoded"] = maxDecoded;
    state.counters["ring_bound"] = bound;
}
BENCHMARK(BM_Pan200Steps)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The best pair among n points clicked a few pixels off (5000 is far past what a reference
// file holds; the search must stay quadratic).
void BM_BestPair(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    const fs::path dir = dataDir() / "pairs";
    fs::create_directories(dir);
    SyntheticMap truth(45.0, 6.0, 4000, 3000, 0.8);
    std::mt19937 rng(3);
    truth.writeReference((dir / "pairs.mpr").string(), "pairs.png", { QPoint(1, 1), QPoint(3998, 2998) });
    CalibratedMap map(qdir(dir / "pairs.png"));
    map.vRefPoints.clear();
    for (int k = 0; k < n; ++k) {
        const int x = static_cast<int>(rng() % 4000);
        const int y = static_cast<int>(rng() % 3000);
        const auto at = truth.positionOf(x, y);
        map.vRefPoints.emplace_back(
            at.lat, at.lon, x + static_cast<int>(rng() % 5) - 2, y + static_cast<int>(rng() % 5) - 2);
    }
    for (auto _ : state) {
        map.findOptimalRefPoint();
        benchmark::DoNotOptimize(map.idxRP1);
    }
}
BENCHMARK(BM_BestPair)->Arg(30)->Arg(400)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The least-squares fit of every point of a rotated scan, alone: linear in the points.
void BM_FitAffine1000(benchmark::State& state)
{
    const fs::path dir = dataDir() / "fit";
    fs::create_directories(dir);
    SyntheticMap truth(45.0, 6.0, 4000, 3000, 0.8, 1.0);
    std::vector<QPoint> pixels;
    std::mt19937 rng(5);
    for (int k = 0; k < 1000; ++k) {
        pixels.emplace_back(static_cast<int>(rng() % 4000), static_cast<int>(rng() % 3000));
    }
    truth.writeReference((dir / "thousand.mpr").string(), "thousand.png", pixels);
    MapReferenceFile file;
    if (const auto read = file.read(dir / "thousand.mpr"); !read) {
        state.SkipWithError(read.problem().text().c_str());
        return;
    }
    CalibratedMap map(qdir(dir / "none.png"));
    map.imgW = 4000;
    map.imgH = 3000;
    map.vRefPoints = file.points;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.fitAffine());
    }
}
BENCHMARK(BM_FitAffine1000)->Unit(benchmark::kMillisecond);

// First frame of the large JPEG at a quarter of its scale, in a fresh process so that its
// peak memory is its own; cache is the XDG_CACHE_HOME it runs with.
void firstFrameInChild(benchmark::State& state, const fs::path& cache)
{
    const fs::path dir = largeDir();
    for (auto _ : state) {
        const std::string out = (dataDir() / "large-frame.txt").string();
        const std::string command = "XDG_CACHE_HOME='" + cache.string() + "' /proc/" + std::to_string(::getpid()) +
            "/exe --first-frame '" + dir.string() + "' > '" + out + "'";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("child failed");
            return;
        }
        std::ifstream in(out);
        double ms = 0.0;
        double peakKb = 0.0;
        double startKb = 0.0;
        in >> ms >> peakKb >> startKb;
        state.SetIterationTime(ms / 1000.0);
        state.counters["first_frame_ms"] = ms;
        state.counters["peak_mb"] = peakKb / 1024.0;
        state.counters["frame_mb"] = (peakKb - startKb) / 1024.0;
    }
}
// The first opening ever: no pyramid (the one it starts building is abandoned at exit).
void BM_LargeJpegFirstFrame(benchmark::State& state)
{
    const fs::path cache = dataDir() / "no-cache";
    fs::remove_all(cache);
    firstFrameInChild(state, cache);
}
BENCHMARK(BM_LargeJpegFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the second opening on: the pyramid the first opening built is in the cache.
void BM_LargeJpegFirstFrameFromPyramid(benchmark::State& state)
{
    const fs::path cache = dataDir() / "cache";
    const QString scan = QString::fromStdString((largeDir() / "large.jpg").string());
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    if (const auto built = roamtrace::maputils::ScanPyramid::build(scan); !built) {
        state.SkipWithError(built.problem().text().c_str());
        return;
    }
    const double buildS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    firstFrameInChild(state, cache);
    state.counters["build_s"] = buildS; // 0 when an earlier run left the pyramid
}
BENCHMARK(BM_LargeJpegFirstFrameFromPyramid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 200 steps of 7 view pixels across the large JPEG at a quarter of its scale, drawn from its
// pyramid (strips only, as the view does): ms_per_step on average, worst_step_ms the slowest
// (a step that leaves the decoded region and reads the next one).
void BM_LargeJpegPanFromPyramid(benchmark::State& state)
{
    const fs::path cache = dataDir() / "cache";
    const QString scan = QString::fromStdString((largeDir() / "large.jpg").string());
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (const auto built = roamtrace::maputils::ScanPyramid::build(scan); !built) {
        state.SkipWithError(built.problem().text().c_str());
        return;
    }
    double seconds = 0.0;
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        TiledMap set(qdir(largeDir()));
        set.setScale(set.mapAt(0).dScPixelOnMeters / 4.0);
        MapRenderer renderer(&set, kView);
        QImage frame(kView, QImage::Format_RGB32);
        renderer.renderFrame(frame);
        state.ResumeTiming();
        for (int step = 0; step < 200; ++step) {
            const auto start = std::chrono::steady_clock::now();
            renderer.panFrame(frame, QPoint(step % 2 == 0 ? -7 : -5, -5));
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += s;
            worst = std::max(worst, s);
        }
    }
    state.counters["ms_per_step"] = seconds * 1000.0 / (200.0 * static_cast<double>(state.iterations()));
    state.counters["worst_step_ms"] = worst * 1000.0;
}
BENCHMARK(BM_LargeJpegPanFromPyramid)->Unit(benchmark::kMillisecond)->Iterations(3);

// "VmHWM:" (peak) or "VmRSS:" (now) of this process, kB.
long statusKb(const std::string& wanted)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == wanted) {
            status >> value;
            return value;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

int firstFrame(const char* dir)
{
    // The peak from here on: what starting the process and Qt took is not the frame's.
    std::ofstream("/proc/self/clear_refs") << "5\n";
    const long startKb = statusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    TiledMap set(QString::fromUtf8(dir));
    set.setScale(set.mapAt(0).dScPixelOnMeters / 4.0);
    MapRenderer renderer(&set, kView);
    QImage frame(kView, QImage::Format_RGB32);
    renderer.renderFrame(frame);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (set.mapAt(0).imageProblem()) {
        return 1;
    }
    std::printf("%f %ld %ld\n", ms, statusKb("VmHWM:"), startKb);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--first-frame") {
        return firstFrame(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
