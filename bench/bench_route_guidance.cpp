// Route guidance per fix on a followed route of 100,000 points (target: at most 0.1 ms a fix):
// a winding track of 300 km, a point every 3 m, walked with fixes every 1.5 m and 8 m of noise,
// on route; and the same with a detour of 400 m off the route every 2 km, where the position
// must be found again when it rejoins. Each iteration is one fix: the time per iteration is the time per fix.
#include "roamtrace/gpsutils/model/RouteGuidance.h"

#include <GeographicLib/Geodesic.hpp>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using roamtrace::gpsutils::RouteGuidance;

constexpr int kPoints = 100000;
constexpr double kSpacing = 3.0; // m

struct Fix {
    double lat, lon;
};

struct Setup {
    RouteGuidance guidance;
    std::vector<Fix> fixes;
};

Setup& setup(bool detours)
{
    static Setup plain, detoured;
    Setup& s = detours ? detoured : plain;
    if (!s.fixes.empty())
        return s;
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    std::mt19937 random(7);
    std::normal_distribution<double> turn(0.0, 4.0), noise(0.0, 8.0);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    double lat = 46.6, lon = 8.0, heading = 30.0, azi = 0;
    std::vector<Fix> points;
    s.guidance.line().clear();
    for (int i = 0; i < kPoints; ++i) {
        points.push_back({ lat, lon });
        s.guidance.line().append(lat, lon, 1000.0 + 200.0 * std::sin(i / 3000.0));
        heading += turn(random);
        g.Direct(lat, lon, heading, kSpacing, lat, lon, azi);
    }
    s.guidance.line().finish();
    s.guidance.restart();
    for (int i = 0; i + 1 < kPoints; ++i) {
        for (int half = 0; half < 2; ++half) {
            double flat = points[i].lat, flon = points[i].lon;
            if (half == 1) {
                flat = (flat + points[i + 1].lat) / 2;
                flon = (flon + points[i + 1].lon) / 2;
            }
            // Every 2 km, 400 m of it 400 m away.
            const double along = i * kSpacing;
            const double off = detours && std::fmod(along, 2000.0) > 1600.0 ? 400.0 : 0.0;
            g.Direct(flat, flon, angle(random), std::fabs(noise(random)) + off, flat, flon, azi);
            s.fixes.push_back({ flat, flon });
        }
    }
    return s;
}

void run(benchmark::State& state, bool detours)
{
    Setup& s = setup(detours);
    std::size_t k = 0;
    double second = 0;
    double sum = 0;
    for (auto _ : state) {
        if (k == s.fixes.size()) {
            k = 0;
            s.guidance.restart();
        }
        const Fix& f = s.fixes[k++];
        sum += s.guidance.update(f.lat, f.lon, 4.0, 1.0, second++).toGo;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_RouteGuidanceOnRoute(benchmark::State& state)
{
    run(state, false);
}
void BM_RouteGuidanceWithDetours(benchmark::State& state)
{
    run(state, true);
}

BENCHMARK(BM_RouteGuidanceOnRoute)->Iterations(199998)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteGuidanceWithDetours)->Iterations(199998)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
