// The navigation view over the demo maps (drawn by the build): a position update that only
// repaints the symbols over the kept image, rebuilds of the whole view from decoded tiles at
// two sizes, and a rebuild with a recorded track of 100,000 points over the maps.
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace roamtrace;
using maputils::TiledMapBrowser;

namespace {

const QString kMaps = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps");

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_navigation";
    static char* argv[] = { name, nullptr };
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// A view of the given size at the most detailed scale, its tiles decoded by a first rebuild,
// following a tracer whose receiver stands at view pixel (x, y).
struct Scene {
    Scene(QSize size)
    {
        app();
        view = std::make_unique<TiledMapBrowser>(kMaps);
        view->resize(size);
        view->show();
        view->reScaleMin();
        view->setCurrentTrack(tracer.track());
        view->updateDisplayedImage(nullptr, 0);
        gpsutils::ReceiverEvent ok(nullptr, gpsutils::ReceiverEvent::STATUSCHANGED);
        ok.status = gpsutils::SerialGPSConnection::STATUS_OK;
        tracer.onEvent(ok);
        standAt(size.width() / 2 + 10, size.height() / 2 + 10);
    }
    void standAt(int x, int y)
    {
        gpsutils::GeoPoint at = view->getMap()->getPointFromMap(x, y);
        tracer.placeCurrentForTest(at.lat, at.lon, 30);
    }

    gpsutils::PositionTracer tracer{ nullptr, gpsutils::PositionTracer::STATUS_OFF, {} };
    std::unique_ptr<TiledMapBrowser> view;
};

void BM_PositionUpdateWithoutRecentring(benchmark::State& state)
{
    Scene s({ 480, 640 });
    s.view->setActive(true);
    const int rebuilds = s.view->rebuildCount();
    QImage screen(s.view->size(), QImage::Format_RGB32);
    int step = 0;
    for (auto _ : state) {
        s.standAt(250 + step % 20, 330 + step % 15); // inside the follow circle
        ++step;
        s.view->listenerUpdated(gpsutils::XPositionDisplayer::OPT_TRACKUPDATED, s.tracer);
        s.view->render(&screen); // the paint itself: kept image, symbols, circle, labels
    }
    if (s.view->rebuildCount() != rebuilds)
        state.SkipWithError("a position update inside the circle rebuilt the map");
}
BENCHMARK(BM_PositionUpdateWithoutRecentring)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Rebuild(benchmark::State& state)
{
    Scene s({ static_cast<int>(state.range(0)), static_cast<int>(state.range(1)) });
    for (auto _ : state)
        s.view->updateDisplayedImage(nullptr, 0);
    state.counters["maps_decoded"] = s.view->getMap()->decodedMapCount();
}
BENCHMARK(BM_Rebuild)->Args({ 480, 640 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();

// A long recording winding over the view's area: 100,000 points about 3 m apart.
void BM_RebuildWith100000PointTrack(benchmark::State& state)
{
    Scene s({ 480, 640 });
    gpsutils::TrackRecord& track = s.tracer.track();
    gpsutils::GeoPoint centre = s.view->getMap()->getPointFromMap(240, 320);
    gpsutils::GeoDirection north, east;
    gpsutils::GeoDirection::vectorsNorthEast(centre, north, east);
    for (int i = 0; i < 100000; ++i) {
        const double t = i * 0.0021;
        const double e = 220 * std::sin(t * 1.7) + 60 * std::sin(t * 11.0);
        const double n = 300 * std::cos(t * 1.3) + 40 * std::cos(t * 7.0);
        gpsutils::TrackPoint& p = track.addTrackPoint();
        gpsutils::GeoPoint moved;
        centre.moveBy(true, east, e, north, n, moved);
        p.lat = moved.lat;
        p.lon = moved.lon;
        p.altSeaLevel = 0;
        p.computeCartesian();
    }
    s.view->setCurrentTrack(track);
    for (auto _ : state)
        s.view->updateDisplayedImage(nullptr, 0);
}
BENCHMARK(BM_RebuildWith100000PointTrack)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
