// The profile of a 1,000,000-point track drawn into an image at the panel sizes: decimation to
// pixel columns and drawing, the work done each time the profile is shown. Budget: 100 ms.
#include "roamtrace/chart/TrackProfileRenderer.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

using roamtrace::gpsutils::MeasuredPoint;
using roamtrace::gpsutils::TrackProfile;

// A 1 Hz walk of a million points wandering north-east over hills.
const TrackProfile& millionPoints()
{
    static TrackProfile profile = [] {
        TrackProfile p;
        p.reserve(1000000);
        MeasuredPoint m;
        m.date = 10123;
        for (int i = 0; i < 1000000; ++i) {
            m.lat = 45.0 + i * 1e-5 + 1e-5 * std::sin(i * 0.01);
            m.lon = 7.0 + i * 1e-5;
            m.altSeaLevel = 1000.0 + 400.0 * std::sin(i * 1e-4) + 3.0 * std::sin(i * 0.7);
            m.speed = 4.0 + 2.0 * std::sin(i * 0.003);
            const int s = i % 86400;
            m.time = (s / 3600) * 10000 + (s / 60 % 60) * 100 + s % 60;
            m.date = 10123 + (i / 86400) * 10000;
            m.computeTime();
            p.add(m, i == 0);
        }
        return p;
    }();
    return profile;
}

void drawProfile(benchmark::State& state, int width, int height, TrackProfile::Axis axis)
{
    const TrackProfile& profile = millionPoints();
    QImage image(width, height, QImage::Format_RGB32);
    roamtrace::TrackProfileRenderer renderer(profile);
    renderer.axis = axis;
    for (auto _ : state) {
        QPainter painter(&image);
        renderer.render(painter, QRectF(0, 0, width, height));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = static_cast<double>(profile.size());
}

void BM_Profile1M_480x640(benchmark::State& state)
{
    drawProfile(state, 480, 640, TrackProfile::Axis::Distance);
}
void BM_Profile1M_240x320(benchmark::State& state)
{
    drawProfile(state, 240, 320, TrackProfile::Axis::Distance);
}
void BM_Profile1M_1920x1080_ByTime(benchmark::State& state)
{
    drawProfile(state, 1920, 1080, TrackProfile::Axis::Time);
}

BENCHMARK(BM_Profile1M_480x640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile1M_240x320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile1M_1920x1080_ByTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv); // fonts for the labels
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
