#include "roamtrace/chart/TrackProfileRenderer.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

namespace roamtrace {

using gpsutils::TrackProfile;

namespace {

// A step of 1, 2 or 5 times a power of ten that cuts span into about `parts` parts.
double niceStep(double span, int parts)
{
    if (!(span > 0.0)) {
        return 1.0;
    }
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : { 1.0, 2.0, 5.0 }) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

// value: metres along the track, or seconds.
QString axisLabel(TrackProfile::Axis axis, double value, const gpsutils::UnitSystem& units)
{
    if (axis == TrackProfile::Axis::Distance) {
        return QString::number(units.distance(value), 'g', 6);
    }
    const auto s = static_cast<long long>(std::llround(value));
    return QStringLiteral("%1:%2").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void TrackProfileRenderer::render(QPainter& painter, const QRectF& area)
{
    painter.save();
    painter.fillRect(area, Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(9, static_cast<int>(area.height() / 45)));
    painter.setFont(font);
    const double gap = QFontMetricsF(font).height() * 0.5;
    const QRectF top(area.left(), area.top(), area.width(), area.height() / 2 - gap / 2);
    const QRectF bottom(
        area.left(), area.top() + area.height() / 2 + gap / 2, area.width(), area.height() / 2 - gap / 2);
    renderChart(painter, top, TrackProfile::Quantity::Altitude);
    renderChart(painter, bottom, TrackProfile::Quantity::Speed);
    painter.restore();
}

void TrackProfileRenderer::renderChart(QPainter& painter, const QRectF& area, TrackProfile::Quantity q)
{
    const QFontMetricsF fm(painter.font());
    const bool altitude = q == TrackProfile::Quantity::Altitude;
    const auto unitText = [](std::string_view u) {
        return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
    };
    const QString title = altitude ? QStringLiteral("Altitude (%1)").arg(unitText(units.heightUnit))
                                   : QStringLiteral("Speed (%1)").arg(unitText(units.speedUnit));
    const QString axisName =
        axis == TrackProfile::Axis::Distance ? unitText(units.distanceUnit) : QStringLiteral("h:mm");
    // Values of the profile (metres, km/h) to the units shown.
    const double factor = altitude ? 1.0 / units.metresPerHeightUnit : 1.0 / units.kmhPerSpeedUnit;
    const double line = fm.height();
    const QRectF plot(area.left() + fm.horizontalAdvance(QStringLiteral("00000")) + 4, area.top() + line * 1.2,
        area.width() - fm.horizontalAdvance(QStringLiteral("00000")) - 4 - fm.horizontalAdvance(axisName) - 6,
        area.height() - line * 2.6);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (plot.width() < 10 || plot.height() < 10) {
        return;
    }
    double lo = 0.0, hi = 0.0;
    const double length = myProfile.axisLength(axis);
    if (!myProfile.range(q, lo, hi) || !(length > 0.0)) {
        painter.drawRect(plot);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No data"));
        return;
    }
    lo *= factor;
    hi *= factor;
    if (!altitude) {
        lo = 0.0;
    }
    if (hi - lo < 1.0) {
        hi = lo + 1.0;
    }
    hi += (hi - lo) * 0.02; // a line at the greatest value stays off the frame
    const double yStep = niceStep(hi - lo, 4);
    lo = std::floor(lo / yStep) * yStep;
    hi = std::ceil(hi / yStep) * yStep;
    const auto yOf = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };

    // Grid and labels.
    painter.setPen(QPen(QColor(220, 220, 220), 0));
    for (double v = lo; v <= hi + yStep / 2; v += yStep) {
        painter.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
    }
    // Distance ticks fall on round numbers of the distance unit.
    const double axisUnit = axis == TrackProfile::Axis::Distance ? units.metresPerDistanceUnit / 1000.0 : 1.0;
    const double xStep = niceStep(length / axisUnit, 5) * axisUnit;
    for (double x = 0; x <= length + xStep / 100; x += xStep) {
        const double px = plot.left() + x / length * plot.width();
        painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }
    painter.setPen(Qt::black);
    for (double v = lo; v <= hi + yStep / 2; v += yStep) {
        painter.drawText(QRectF(area.left(), yOf(v) - line / 2, plot.left() - area.left() - 3, line),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 6));
    }
    for (double x = 0; x <= length + xStep / 100; x += xStep) {
        const double px = plot.left() + x / length * plot.width();
        painter.drawText(
            QRectF(px - 40, plot.bottom() + 2, 80, line), Qt::AlignHCenter | Qt::AlignTop, axisLabel(axis, x, units));
    }
    painter.drawText(QRectF(plot.right() + 4, plot.bottom() + 2, area.right() - plot.right() - 4, line),
        Qt::AlignLeft | Qt::AlignTop, axisName);

    // The values: one column per device pixel, drawn as a zigzag through each column's least
    // and greatest value, and for the altitude filled down to the axis.
    const int width = std::max(1, static_cast<int>(plot.width()));
    myProfile.columns(axis, q, width, myColumns);
    const double dx = plot.width() / width;
    // Flat arrays and a cosmetic pen keep the raster engine on its fast paths.
    myLine.clear();
    myArea.clear();
    for (int i = 0; i < width; ++i) {
        const TrackProfile::Column& c = myColumns[static_cast<std::size_t>(i)];
        if (!c.has) {
            continue; // a column without a point is crossed by the line to the next
        }
        const double x = plot.left() + (i + 0.5) * dx;
        const double yMax = yOf(c.max * factor);
        const double yMin = yOf(c.min * factor);
        if (myArea.isEmpty()) {
            myArea.append(QPointF(x, plot.bottom()));
        }
        myArea.append(QPointF(x, yMax));
        myLine.append(QPointF(x, yMax));
        if (yMin != yMax) {
            myLine.append(QPointF(x, yMin));
        }
    }
    if (altitude && !myArea.isEmpty()) {
        myArea.append(QPointF(myArea.last().x(), plot.bottom()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 170, 230, 110));
        painter.drawPolygon(myArea);
        painter.setBrush(Qt::NoBrush);
    }
    QPen pen(altitude ? QColor(20, 70, 160) : QColor(190, 60, 20));
    pen.setCosmetic(true);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPolyline(myLine);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.drawRect(plot);
}

gpsutils::Result<void> TrackProfileRenderer::save(const QString& file, const QSize& size)
{
    const auto cannotWrite = [&file](const QSaveFile& out) {
        return gpsutils::Problem(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()).toStdString());
    };
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            return cannotWrite(out);
        }
        QSvgGenerator svg;
        svg.setOutputDevice(&out);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Track profile"));
        {
            QPainter painter(&svg);
            render(painter, QRectF(QPointF(0, 0), size));
        }
        if (!out.commit()) {
            return cannotWrite(out);
        }
        return {};
    }
    if (suffix != QLatin1String("png")) {
        return gpsutils::Problem(
            QStringLiteral("Cannot tell the image format of %1: give a name ending in .svg or .png")
                .arg(file)
                .toStdString());
    }
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        render(painter, QRectF(QPointF(0, 0), size));
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        return cannotWrite(out);
    }
    return {};
}

} // namespace roamtrace
