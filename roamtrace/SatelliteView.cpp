#include "roamtrace/SatelliteView.h"

#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/ui/PanelHost.h"
#include "runtime/DesktopResponder.h"
#include "runtime/Screen.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace roamtrace {

using gpsutils::SatelliteTable;

SatelliteView::SatelliteView(PanelHost& app, QWidget* parent) : QDialog(parent), myApp(app)
{
    setWindowTitle(QStringLiteral("Satellites - RoamTrace"));
    // The connection's state in words, whole: the Distance panel's GPS line may shorten it.
    myState = new QLabel(this);
    myState->setWordWrap(true);
    myState->setTextFormat(Qt::PlainText);
    mySummary = new QLabel(this);
    mySummary->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(myState);
    box->addWidget(mySummary);
    box->addStretch(1); // the plot and the bars are painted here
    box->addWidget(buttons);
    // As large as the screen allows, up to a comfortable size on a desktop.
    const QSize screen = ivu::Screen::size();
    ivu::DesktopResponder::fitToScreen(*this);
    resize(std::min(screen.width(), 480), std::min(screen.height(), 640));
    myTimer = new QTimer(this);
    connect(myTimer, &QTimer::timeout, this, &SatelliteView::refresh);
    myTimer->start(REFRESH_MS);
    refresh();
}

QColor SatelliteView::colourOf(int talker)
{
    switch (talker) {
    case 0:
        return { 0x3a, 0x7b, 0xd5 }; // GPS blue
    case 1:
        return { 0xd2, 0x3c, 0x2c }; // GLONASS red
    case 2:
        return { 0x2e, 0x9e, 0x44 }; // Galileo green
    case 3:
    case 4:
        return { 0xf0, 0xa0, 0x20 }; // BeiDou orange
    case 5:
        return { 0x8e, 0x44, 0xad }; // QZSS purple
    default:
        return { 0x60, 0x60, 0x60 };
    }
}

QString SatelliteView::qualityText(int quality)
{
    switch (quality) {
    case 0:
        return QStringLiteral("no fix");
    case 1:
        return QStringLiteral("GPS fix");
    case 2:
        return QStringLiteral("differential fix");
    case 4:
        return QStringLiteral("RTK fix");
    case 5:
        return QStringLiteral("RTK float");
    case 6:
        return QStringLiteral("estimated (dead reckoning)");
    default:
        return QStringLiteral("fix quality %1").arg(quality);
    }
}

void SatelliteView::refresh()
{
    SatelliteTable t;
    if (gpsutils::SerialGPSConnection* connection = myApp.connection())
        connection->decoder().copySatellites(t);
    gpsutils::PositionTracer* tracer = myApp.tracer();
    myState->setText(QStringLiteral("GPS: ") +
        myApp.gpsStatusText(tracer ? tracer->getGPSStatus() : gpsutils::SerialGPSConnection::STATUS_NOK));
    showTable(t);
}

void SatelliteView::showTable(const SatelliteTable& table)
{
    myTable = table;
    mySummary->setText(summary());
    update();
}

QString SatelliteView::stateText() const
{
    return myState->text();
}

QString SatelliteView::summary() const
{
    return QStringLiteral("%1, %2 used of %3 in view")
        .arg(qualityText(myTable.fixQuality))
        .arg(myTable.satellitesUsed)
        .arg(myTable.inView());
}

void SatelliteView::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int top = mySummary->geometry().bottom() + 4;
    const int bottom = height() - 48;
    if (bottom - top < 40)
        return;
    // The sky plot takes the upper part, the signal bars the rest.
    const int barsHeight = std::max(40, (bottom - top) / 3);
    const int plotSide = std::min(width() - 16, bottom - top - barsHeight - 8);
    const QPointF centre(width() / 2.0, top + plotSide / 2.0);
    const double radius = plotSide / 2.0 - fm.height();
    p.setPen(QPen(Qt::gray, 1));
    for (int elevation : { 0, 30, 60 })
        p.drawEllipse(centre, radius * (90 - elevation) / 90.0, radius * (90 - elevation) / 90.0);
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
    p.setPen(Qt::black);
    p.drawText(QRectF(centre.x() - 20, centre.y() - radius - fm.height(), 40, fm.height()), Qt::AlignCenter,
        QStringLiteral("N"));

    // Every satellite once: the combined (GN) table only when no constellation has its own.
    std::vector<std::pair<int, SatelliteTable::Satellite>> shown;
    for (int t = 0; t < SatelliteTable::TALKERS; ++t) {
        for (const auto& s : myTable.talkers[static_cast<std::size_t>(t)]) {
            if (s.prn >= 0 && (t != 6 || myTable.inView() == 0))
                shown.emplace_back(t, s);
        }
    }
    if (shown.empty()) {
        for (const auto& s : myTable.talkers[6]) {
            if (s.prn >= 0)
                shown.emplace_back(6, s);
        }
    }
    const double dot = std::max(4.0, fm.height() / 2.5);
    for (const auto& [talker, s] : shown) {
        const double r = radius * (90 - std::clamp(s.elevation, 0, 90)) / 90.0;
        const double a = s.azimuth * std::numbers::pi / 180.0;
        const QPointF at(centre.x() + r * std::sin(a), centre.y() - r * std::cos(a));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(s.snr > 0 ? colourOf(talker) : QColor(Qt::white));
        p.drawEllipse(at, dot, dot);
        p.drawText(at + QPointF(dot + 1, fm.ascent() / 2.0), QString::number(s.prn));
    }

    // Signal bars: height by SNR (0..50 dB-Hz), the PRN beneath.
    const int barTop = top + plotSide + 8;
    const int barBottom = bottom - fm.height();
    if (shown.empty() || barBottom <= barTop)
        return;
    const double step = static_cast<double>(width() - 16) / static_cast<double>(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& [talker, s] = shown[i];
        const double h = (barBottom - barTop) * std::clamp(s.snr, 0, 50) / 50.0;
        const QRectF bar(8 + step * static_cast<double>(i) + 1, barBottom - h, std::max(2.0, step - 2), h);
        p.setPen(Qt::NoPen);
        p.setBrush(colourOf(talker));
        p.drawRect(bar);
        p.setPen(Qt::black);
        p.drawText(
            QRectF(bar.left() - 4, barBottom, bar.width() + 8, fm.height()), Qt::AlignCenter, QString::number(s.prn));
    }
}

} // namespace roamtrace
