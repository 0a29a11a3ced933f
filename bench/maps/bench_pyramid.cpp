// Peak resident memory of a big scan's overview pyramid, on a generated 20000 x 20000 baseline
// JPEG cached between runs in $TMPDIR/roamtrace-bench-pyramid.
//
// Target: 256 MB for each, libraries, Qt and GDAL included. Each is measured in a fresh
// process of its own, so that the peak is its own:
// - BM_PyramidBuild: ScanPyramid::build() from nothing (peak_mb, build_s);
// - BM_FirstOpeningAndBuild: the first frame of the scan drawn at a quarter of its scale with
//   no pyramid yet, then the background build that this opening starts, to its end (peak_mb,
//   first_frame_ms, total_s).
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/ScanPyramid.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/render/MapRenderer.h"

#include "bench/maps/LargeScan.h"
#include "tests/support/SyntheticMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using roamtrace::maputils::MapRenderer;
using roamtrace::maputils::ScanPyramid;
using roamtrace::maputils::TiledMap;

const QSize kView(480, 640);

fs::path dataDir()
{
    return fs::temp_directory_path() / "roamtrace-bench-pyramid";
}

// The large scan and its reference file (roamtrace::bench::makeLargeScan), made once.
const fs::path& scanDir()
{
    static const fs::path dir = [] {
        const fs::path d = dataDir() / "scan";
        roamtrace::bench::makeLargeScan(d, "bench_pyramid");
        return d;
    }();
    return dir;
}

// "VmHWM:" (peak) of this process, kB.
long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// Runs this program again with mode and arg, an empty cache of its own; the child prints
// its figures, which come back as one line.
std::string inChild(const std::string& mode, const fs::path& arg)
{
    const fs::path cache = dataDir() / "cache";
    fs::remove_all(cache);
    const std::string out = (dataDir() / "child.txt").string();
    const std::string command = "XDG_CACHE_HOME='" + cache.string() + "' /proc/" + std::to_string(::getpid()) +
        "/exe " + mode + " '" + arg.string() + "' > '" + out + "'";
    const int rc = std::system(command.c_str());
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return rc == 0 ? line : std::string();
}

void BM_PyramidBuild(benchmark::State& state)
{
    const fs::path scan = scanDir() / "large.jpg";
    for (auto _ : state) {
        std::istringstream figures(inChild("--build", scan));
        double seconds = 0.0;
        double kb = 0.0;
        if (!(figures >> seconds >> kb)) {
            state.SkipWithError("the build failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["build_s"] = seconds;
        state.counters["peak_mb"] = kb / 1024.0;
    }
}
BENCHMARK(BM_PyramidBuild)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_FirstOpeningAndBuild(benchmark::State& state)
{
    for (auto _ : state) {
        std::istringstream figures(inChild("--first-opening", scanDir()));
        double ms = 0.0;
        double seconds = 0.0;
        double kb = 0.0;
        if (!(figures >> ms >> seconds >> kb)) {
            state.SkipWithError("the first opening or its build failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["first_frame_ms"] = ms;
        state.counters["total_s"] = seconds;
        state.counters["peak_mb"] = kb / 1024.0;
    }
}
BENCHMARK(BM_FirstOpeningAndBuild)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int build(const char* scan)
{
    const auto start = std::chrono::steady_clock::now();
    if (const auto built = ScanPyramid::build(QString::fromUtf8(scan)); !built) {
        std::fprintf(stderr, "bench_pyramid: %s\n", built.problem().text().c_str());
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %ld\n", s, peakKb());
    return 0;
}

int firstOpening(const char* dir)
{
    const auto start = std::chrono::steady_clock::now();
    TiledMap set(QString::fromUtf8(dir));
    set.setScale(set.mapAt(0).dScPixelOnMeters / 4.0);
    MapRenderer renderer(&set, kView);
    QImage frame(kView, QImage::Format_RGB32);
    renderer.renderFrame(frame);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const QString scan = QString::fromUtf8(dir) + QStringLiteral("/large.jpg");
    // The build that the opening started runs on its job; its end arrives as an event.
    while (ScanPyramid::isBuildPending(scan)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    if (const auto failed = ScanPyramid::buildFailure(scan)) {
        std::fprintf(stderr, "bench_pyramid: %s\n", failed->text().c_str());
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %f %ld\n", ms, s, peakKb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--build") {
        return build(argv[2]);
    }
    if (argc == 3 && std::string(argv[1]) == "--first-opening") {
        return firstOpening(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
