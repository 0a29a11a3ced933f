#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QPainter;
class QRect;

namespace roamtrace::maputils {

// The status line of a map view while an overview pyramid is built on the worker
// ("Building the overview of scan.jpg: 42%"). A view calls watch() when it paints; while a
// build runs, progressed() comes a few times a second (repaint), and builtOne() when a build
// ends, so that the view draws again from the new pyramid. A build that failed is said for
// FAILURE_MS, with its reason: the scan is then drawn without it, more slowly.
class OverviewBuildStatus : public QObject {
    Q_OBJECT
public:
    static constexpr int FAILURE_MS = 15000;

    explicit OverviewBuildStatus(QObject* parent = nullptr);

    // Starts following the build under way, if any.
    void watch();
    // The line to show; empty when no build runs.
    QString text() const;
    // Draws text() along the top of area, over the map.
    void draw(QPainter& g, const QRect& area) const;

signals:
    void progressed();
    void builtOne();

private:
    void poll();

    QTimer myTimer;
    QString myScan; // the build followed
    QString myFailure; // the line of a build that failed, while it is shown
    QTimer myFailureTimer;
};

} // namespace roamtrace::maputils
