// Track log speed on a generated log of 1,000,000 track lines (about 145 MB): writing,
// reading as one track, reading separate tracks and splitting them, and as the floor any
// reader pays, a plain line count of the same file. Ratios to the line count are printed as
// counters (targets: reading within 12x, writing within 8x). The ratios set the process's CPU
// time (user + system) against the line count's, so that they measure our code's work and not
// the load of a shared machine or the disk's wait in the final fsync; the wall-time ratios are
// printed beside them.
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using roamtrace::gpsutils::TrackPoint;
using roamtrace::gpsutils::TrackRecord;
namespace fs = std::filesystem;

constexpr int kLines = 1000000;
constexpr int kTrackLength = 5000; // points per recording: 200 tracks in the file

// A plain global, built before gCleanup below and so destroyed after it.
const fs::path gLogPath = fs::temp_directory_path() / ("roamtrace-bench-" + std::to_string(::getpid()) + ".txt");

const fs::path& logPath()
{
    return gLogPath;
}

// A walk with a fix every second, a new recording every kTrackLength points.
TrackRecord& generatedTrack()
{
    static TrackRecord tr = [] {
        TrackRecord r;
        for (int i = 0; i < kLines; ++i) {
            TrackPoint& p = r.addTrackPoint();
            const int inTrack = i % kTrackLength;
            p.lat = 45.0 + i * 0.00001;
            p.lon = 7.0 + (i % 1000) * 0.00001;
            p.altSeaLevel = 500.0 + (i % 300);
            p.computeLatLonToUTMRef();
            p.date = 140305;
            const int seconds = i % 86400;
            p.time = (seconds / 3600) * 10000 + (seconds / 60 % 60) * 100 + seconds % 60;
            p.speed = 4.5;
            p.heading = 12.0;
            p.durationHere = inTrack;
            p.lengthHere = inTrack * 1.1;
        }
        return r;
    }();
    return tr;
}

void ensureLogFile()
{
    if (!fs::exists(logPath())) {
        if (const auto written = roamtrace::gpsutils::writeLogFile(generatedTrack(), logPath()); !written) {
            std::fprintf(stderr, "bench_tracklog: %s\n", written.problem().text().c_str());
            std::exit(1);
        }
    }
}

// The floor: read the file in 1 MiB blocks and count line feeds.
long countLines(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    long lines = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
        const char* p = buf.data();
        const char* end = p + n;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
    }
    ::close(fd);
    return lines;
}

struct Seconds {
    double cpu = 0.0;
    double wall = 0.0;
};

Seconds gLineCount;

double cpuNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void setRatio(benchmark::State& state, Seconds perIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(logPath())));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLines, benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = perIteration.cpu * 1e3;
    if (gLineCount.cpu > 0) {
        state.counters["x_linecount"] = perIteration.cpu / gLineCount.cpu;
    }
    if (gLineCount.wall > 0) {
        state.counters["x_linecount_wall"] = perIteration.wall / gLineCount.wall;
    }
}

template <typename Fn>
Seconds timed(benchmark::State& state, Fn fn)
{
    Seconds total;
    for (auto _ : state) {
        const double cpuStart = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        fn();
        total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total.cpu += cpuNow() - cpuStart;
    }
    const auto n = static_cast<double>(state.iterations());
    return { total.cpu / n, total.wall / n };
}

void BM_LineCount(benchmark::State& state)
{
    ensureLogFile();
    gLineCount = timed(state, [] { benchmark::DoNotOptimize(countLines(logPath())); });
    setRatio(state, gLineCount);
}

void BM_WriteLog(benchmark::State& state)
{
    ensureLogFile();
    TrackRecord& tr = generatedTrack();
    const fs::path out = logPath().string() + ".out";
    const Seconds s = timed(state, [&] { benchmark::DoNotOptimize(roamtrace::gpsutils::writeLogFile(tr, out)); });
    fs::remove(out);
    setRatio(state, s);
}

void BM_ReadSingleTrack(benchmark::State& state)
{
    ensureLogFile();
    TrackRecord tr;
    const Seconds s = timed(state, [&] {
        benchmark::DoNotOptimize(roamtrace::gpsutils::readLogFile(logPath(), tr, TrackRecord::OPTION_SINGLETRACK));
    });
    setRatio(state, s);
}

void BM_ReadSeparateTracksAndSplit(benchmark::State& state)
{
    ensureLogFile();
    TrackRecord tr;
    const Seconds s = timed(state, [&] {
        if (!roamtrace::gpsutils::readLogFile(logPath(), tr, TrackRecord::OPTION_SEPARATETRACK)) {
            state.SkipWithError("cannot read the track log");
            return;
        }
        auto parts = tr.makeSplitTracks();
        benchmark::DoNotOptimize(parts.size());
    });
    setRatio(state, s);
}

void BM_ReadEndTrack(benchmark::State& state)
{
    ensureLogFile();
    TrackRecord tr;
    const Seconds s = timed(state, [&] {
        benchmark::DoNotOptimize(roamtrace::gpsutils::readLogFile(logPath(), tr, TrackRecord::OPTION_ENDTRACK));
    });
    setRatio(state, s);
}

// The line count runs first so that the others can be set against it.
BENCHMARK(BM_LineCount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSingleTrack)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSeparateTracksAndSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadEndTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Cleanup {
    ~Cleanup() { fs::remove(logPath()); }
} gCleanup;

} // namespace

BENCHMARK_MAIN();
