#include "AppTestSupport.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/TrackProfileView.h"
#include "roamtrace/TrackStatisticsDialog.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QFontInfo>
#include <QPushButton>

using roamtrace::MainApplication;
using roamtrace::TrackStatisticsDialog;
using roamtrace::gpsutils::GpsStatus;
using roamtrace::gpsutils::ReceiverEvent;
using roamtrace::gpsutils::SerialGPSConnection;

namespace {

class TrackStatisticsDialogTest : public AppTest { };

// Pictures of the dialog at both handheld sizes, into the build tree.
void screenshots(TrackStatisticsDialog* dialog, const QString& name)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : { QSize(480, 640), QSize(240, 320), QSize(800, 480) }) {
        dialog->resize(size);
        QCoreApplication::processEvents();
        const QImage shot = dialog->grab().toImage();
        EXPECT_EQ(shot.size(), size);
        const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(outDir, name).arg(size.width()).arg(size.height());
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        // The profile keeps a useful share of the screen.
        EXPECT_GE(dialog->profileView()->height(), size.height() / 4) << name.toStdString();
        // The figures in the body font, and nothing of them beyond the right edge.
        EXPECT_GE(QFontInfo(dialog->statisticsLabel()->font()).pixelSize(), QFontInfo(dialog->font()).pixelSize());
        EXPECT_LE(
            dialog->statisticsLabel()->mapTo(dialog, QPoint(dialog->statisticsLabel()->width(), 0)).x(), size.width())
            << name.toStdString() << " at " << size.width();
    }
}

TEST_F(TrackStatisticsDialogTest, ConvertPanelShowsTheChosenInputsStatisticsAndProfile)
{
    MainApplication app;
    roamtrace::ConvertForm* form = app.getMyConvertForm();
    form->show();
    QCoreApplication::processEvents();

    form->mInputFile->setText(QStringLiteral(ROAMTRACE_SOURCE_DIR "/tests/fixtures/gpx/extensions11.gpx"));
    QTest::mouseClick(form->bStatistics, Qt::LeftButton);
    TrackStatisticsDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = form->findChild<TrackStatisticsDialog*>()) != nullptr, 10000);
    EXPECT_TRUE(form->bStatistics->isEnabled()); // the panel is usable again
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->statisticsLabel()->text().contains(QStringLiteral("All 3 tracks: 7 points")));
    EXPECT_EQ(dialog->profileView()->profile().size(), 7u);
    screenshots(dialog, QStringLiteral("statistics-gpx"));

    QTest::mouseClick(dialog->axisButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->profileView()->axis(), roamtrace::gpsutils::TrackProfile::Axis::Time);
    EXPECT_EQ(dialog->axisButton()->text(), QStringLiteral("By distance"));
    screenshots(dialog, QStringLiteral("statistics-gpx-by-time"));
    QPointer<TrackStatisticsDialog> closing(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(closing.isNull());

    // A broken file is told, naming its line; no dialog opens.
    QFile broken(home.filePath(QStringLiteral("broken.gpx")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<gpx>\n<wpt lat='1'/>\n</gpx>\n");
    broken.close();
    form->mInputFile->setText(broken.fileName());
    QTest::mouseClick(form->bStatistics, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(responder.boxes.size(), std::size_t(1), 10000);
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("broken.gpx: line 2: <wpt> has no valid lon")))
        << responder.boxes[0].text.toStdString();
    EXPECT_EQ(form->findChild<TrackStatisticsDialog*>(), nullptr);
}

TEST_F(TrackStatisticsDialogTest, DistancePanelShowsTheCurrentRecordingAndStays)
{
    writeSettings("Last=3\nMinDistance=20\n");
    MainApplication app;
    bool ran = false;
    ivu::Form::setShowHook([&](ivu::Form& f) {
        auto* d = qobject_cast<roamtrace::DistanceForm*>(&f);
        ASSERT_NE(d, nullptr);
        if (!ran) {
            ran = true;
            const auto feed = [&](ReceiverEvent::Type type, GpsStatus status, int step, double alt) {
                ReceiverEvent ev(app.connection(), type);
                ev.status = status;
                ev.point.lat = 46.5 + step * 0.001;
                ev.point.lon = 8.0;
                ev.point.altSeaLevel = alt;
                const int s = step * 10; // seconds after noon
                ev.point.time = 120000.0 + (s / 60) * 100 + s % 60;
                ev.point.date = 140626;
                ev.point.speed = 40.0;
                ev.point.heading = 0.0;
                app.tracer()->onEvent(ev);
            };
            feed(ReceiverEvent::STATUSCHANGED, SerialGPSConnection::STATUS_OK, 0, 500);
            feed(ReceiverEvent::NEWPOINT, SerialGPSConnection::STATUS_OK, 0, 500);
            chooseMenuItem(d->pdRecord, Qt::Key_F2, QStringLiteral("R"));
            QCoreApplication::processEvents();
            for (int step = 1; step <= 12; ++step) {
                feed(ReceiverEvent::NEWPOINT, SerialGPSConnection::STATUS_OK, step, 500 + 15 * (step % 5));
            }
            ASSERT_GE(app.tracer()->track().size(), 10u);
            chooseMenuItem(d->pdRecord, Qt::Key_F2, QStringLiteral("S"));
            QCoreApplication::processEvents();
            auto* dialog = d->findChild<TrackStatisticsDialog*>();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isVisible());
            const QString text = dialog->statisticsLabel()->text();
            EXPECT_TRUE(text.contains(QStringLiteral("Track: %1 points").arg(app.tracer()->track().size())))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("<td>Maximum speed</td><td>&nbsp;40.0 km/h</td>")))
                << text.toStdString();
            screenshots(dialog, QStringLiteral("statistics-recording"));
            QPointer<TrackStatisticsDialog> closing(dialog);
            QTest::mouseClick(dialog->findChildren<QPushButton*>().last(), Qt::LeftButton); // Close
            QTRY_VERIFY(closing.isNull());
            EXPECT_TRUE(d->isVisible()); // still on the Distance panel, recording
            EXPECT_EQ(app.tracer()->getStatus(), roamtrace::gpsutils::PositionTracer::STATUS_RECORDING);
        }
        chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
    EXPECT_TRUE(ran);
}

} // namespace
