#include "roamtrace/maputils/view/OverviewBuildStatus.h"

#include "roamtrace/maputils/model/ScanPyramid.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace roamtrace::maputils {

OverviewBuildStatus::OverviewBuildStatus(QObject* parent) : QObject(parent)
{
    myTimer.setInterval(250);
    connect(&myTimer, &QTimer::timeout, this, &OverviewBuildStatus::poll);
    myFailureTimer.setSingleShot(true);
    myFailureTimer.setInterval(FAILURE_MS);
    connect(&myFailureTimer, &QTimer::timeout, this, [this] {
        myFailure.clear();
        emit progressed();
    });
}

void OverviewBuildStatus::watch()
{
    if (myTimer.isActive() || ScanPyramid::buildingScan().isEmpty())
        return;
    myScan = ScanPyramid::buildingScan();
    myTimer.start();
}

QString OverviewBuildStatus::text() const
{
    const QString scan = ScanPyramid::buildingScan();
    if (scan.isEmpty())
        return myFailure;
    return QStringLiteral("Building the overview of %1: %2%")
        .arg(QFileInfo(scan).fileName())
        .arg(std::max(0, ScanPyramid::buildProgress()));
}

void OverviewBuildStatus::draw(QPainter& g, const QRect& area) const
{
    const QString line = text();
    if (line.isEmpty())
        return;
    const QRect inner = area.adjusted(6, 6, -6, -6);
    const QRect box = g.fontMetrics().boundingRect(inner, Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap, line);
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 220));
    g.drawRect(box.adjusted(-6, -3, 6, 3));
    g.setPen(Qt::black);
    g.drawText(inner, Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap, line);
    g.restore();
}

void OverviewBuildStatus::poll()
{
    const QString scan = ScanPyramid::buildingScan();
    if (scan != myScan) {
        // The followed build ended (a queued one may have begun).
        if (const auto failed = ScanPyramid::buildFailure(myScan)) {
            myFailure = QStringLiteral("No overview of %1: %2; the map is drawn without it")
                            .arg(QFileInfo(myScan).fileName(), QString::fromStdString(failed->reason()));
            myFailureTimer.start();
        }
        myScan = scan;
        emit builtOne();
    }
    if (scan.isEmpty()) {
        myTimer.stop();
        return;
    }
    emit progressed();
}

} // namespace roamtrace::maputils
