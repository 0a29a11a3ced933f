/*
 * Reads a track through the converter and turns it into statistics on standard output or into a
 * profile image. In both reports readTracks hands each point to a lambda that fills a local
 * collector, and output starts after the read has succeeded, so a failed read prints no figures
 * and draws no image. Messages go to stderr, which keeps the text or JSON on stdout free of them.
 */
#include "TrackReport.h"

#include "roamtrace/chart/TrackProfileRenderer.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"

#include <QGuiApplication>
#include <QSize>

#include <cstdlib>
#include <iostream>

namespace roamtrace::tools {

using gpsutils::GeoPoint;

int printStatistics(gpsutils::TrackConverter& reader, bool json)
{
    gpsutils::TrackStatistics stats;
    // A point flagged as a start opens its track first, so it is counted in the new track and not
    // in the one before.
    const auto read = reader.readTracks([&](GeoPoint& p, bool starts) {
        if (starts)
            stats.beginTrack();
        stats.addPoint(p);
    });
    if (!read) {
        std::cerr << "roamtrace-convert: " << read.problem().text() << "\n";
        return 1;
    }
    if (!reader.message().empty())
        std::cerr << "roamtrace-convert: " << reader.message() << "\n"; // lines left out
    stats.finish();
    std::cout << (json ? stats.json() : stats.text(gpsutils::UnitSystem::of(reader.units)));
    return 0;
}

int writeProfile(gpsutils::TrackConverter& reader, const std::string& image, bool byTime, int width, int height)
{
    gpsutils::TrackProfile profile;
    const auto read = reader.readTracks([&](GeoPoint& p, bool starts) { profile.add(p, starts); });
    if (!read) {
        std::cerr << "roamtrace-convert: " << read.problem().text() << "\n";
        return 1;
    }
    if (!reader.message().empty())
        std::cerr << "roamtrace-convert: " << reader.message() << "\n"; // lines left out
    // Whether the track has times is known once every point has been added, so this test has to
    // follow the read.
    if (byTime && !profile.hasTime()) {
        std::cerr << "roamtrace-convert: " << reader.inputFile.string() << " has no times to draw against\n";
        return 1;
    }
    // Text needs a font database, which needs an application; no screen is used.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv, so these are locals declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "roamtrace-convert";
    char* argv[] = { name, nullptr };
    // Qt's notes about the environment (no runtime directory, say) are not the user's business.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << "roamtrace-convert: " << text.toStdString() << "\n";
    });
    // The platform variable and the message handler are set above because this constructor already
    // reads the one and may write through the other.
    QGuiApplication app(argc, argv);
    TrackProfileRenderer renderer(profile);
    renderer.units = gpsutils::UnitSystem::of(reader.units);
    renderer.axis = byTime ? gpsutils::TrackProfile::Axis::Time : gpsutils::TrackProfile::Axis::Distance;
    if (const auto saved = renderer.save(QString::fromStdString(image), QSize(width, height)); !saved) {
        std::cerr << "roamtrace-convert: " << saved.problem().text() << "\n";
        return 1;
    }
    return 0;
}

} // namespace roamtrace::tools
