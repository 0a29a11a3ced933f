#include "AppTestSupport.h"

#include "roamtrace/CalibrateForm.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/OptionsForm.h"

#include <QDir>

namespace {

// Pictures of every panel for people to look at; only their existence and size are checked.
TEST_F(AppTest, ScreenshotsOfEveryPanelAtTwoScreenSizes)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : {QSize(480, 640), QSize(240, 320), QSize(800, 480)}) {
        ivu::Screen::setSize(size);
        roamtrace::MainApplication app;
        app.readOptionsFile();
        const std::pair<const char*, QWidget*> panels[] = {
            {"options", app.getMyOptionsForm()},   {"distance", app.getMyDistanceForm()},
            {"navigate", app.getMyNavigateForm()}, {"calibrate", app.getMyCalibForm()},
            {"convert", app.getMyConvertForm()},
        };
        for (const auto& [name, panel] : panels) {
            panel->resize(size);
            panel->show();
            QCoreApplication::processEvents();
            const QImage shot = panel->grab().toImage();
            EXPECT_EQ(shot.size(), size) << name;
            const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(outDir, QLatin1String(name))
                                     .arg(size.width()).arg(size.height());
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
            // Both bottom controls stay on screen and keep at least their text's height.
            auto* form = static_cast<roamtrace::RoamTraceAppForm*>(panel);
            for (QWidget* b : {form->leftControl(), form->rightControl()}) {
                const QRect r(b->mapTo(panel, QPoint(0, 0)), b->size());
                EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(r)) << name;
                EXPECT_GE(b->height(), b->fontMetrics().height()) << name;
            }
            panel->hide();
        }
    }
}

} // namespace
