#include "AppTestSupport.h"

#include "roamtrace/CalibrateForm.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/OptionsForm.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include "roamtrace/SatelliteView.h"
#include "roamtrace/TrackStatisticsDialog.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "roamtrace/maputils/view/PositionQuestion.h"
#include "roamtrace/ui/ElidingLabel.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "roamtrace/maputils/view/TileMapDialog.h"
#include "runtime/DesktopResponder.h"
#include "runtime/PortOptionsEditor.h"

#include <QPushButton>

namespace {

// Every panel and dialog drawn at the screen sizes the product runs on.
class ScreenshotTest : public AppTest { };

// Whether w sits inside a scroll area of panel (its rows scroll on small screens).
bool isInsideScrollArea(QWidget* w, QWidget* panel)
{
    for (QWidget* p = w->parentWidget(); p && p != panel; p = p->parentWidget()) {
        if (qobject_cast<QScrollArea*>(p))
            return true;
    }
    return false;
}

// An open menu as the user sees it: inside the screen (the panel), not larger than it, every
// row a fingertip tall and inside the menu; its picture saved as picture. Then each submenu,
// opened by a tap on its row, likewise.
void checkOpenMenu(QMenu& menu, const QRect& screen, const std::string& what, const QString& picture)
{
    ASSERT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); })) << what << " did not open";
    const QRect r = menu.geometry();
    const std::string where = " at " + std::to_string(r.x() - screen.x()) + "," + std::to_string(r.y() - screen.y()) +
        " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
    EXPECT_LE(menu.sizeHint().height(), screen.height()) << what << " is taller than the screen" << where;
    EXPECT_LE(menu.sizeHint().width(), screen.width()) << what << " is wider than the screen" << where;
    EXPECT_TRUE(screen.contains(r)) << what << " is off the screen" << where;
    EXPECT_TRUE(menu.grab().toImage().save(picture)) << picture.toStdString();
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QRect row = menu.actionGeometry(a);
        const std::string item = what + " row \"" + a->text().toStdString() + "\"";
        EXPECT_TRUE(menu.rect().contains(row)) << item << " is cut off";
        EXPECT_GE(row.height(), ivu::Screen::touchTargetPixels()) << item << " is not a fingertip tall";
    }
    for (QAction* a : menu.actions()) {
        if (a->menu() == nullptr || !a->isVisible() || !a->isEnabled())
            continue;
        const QPoint at = menu.actionGeometry(a).center();
        QTest::mouseMove(&menu, at);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
        QString sub = a->text();
        sub.remove(QLatin1Char('&'));
        sub = sub.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        checkOpenMenu(*a->menu(), screen, what + " > " + sub.toStdString(),
            QString(picture).replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(sub)));
        a->menu()->hide();
    }
}

// Every menu of a panel opened as the user opens it: the bottom pull-downs by their action
// keys, the pen's menus of the map held at its far corner; pictures named after the panel.
void checkPanelMenus(roamtrace::RoamTraceAppForm& form, const char* name, const QString& outDir)
{
    const QSize size = form.size();
    const QRect screen(form.mapToGlobal(QPoint(0, 0)), size);
    const auto picture = [&](const QString& menu) {
        return QStringLiteral("%1/menu-%2-%3-%4x%5%6.png")
            .arg(outDir, QLatin1String(name), menu)
            .arg(size.width())
            .arg(size.height())
            .arg(form.devicePixelRatio() == 1 ? QString() : QStringLiteral("@%1").arg(form.devicePixelRatio()));
    };
    const std::pair<QWidget*, Qt::Key> controls[] = { { form.leftControl(), Qt::Key_F1 },
        { form.rightControl(), Qt::Key_F2 } };
    for (const auto& [control, key] : controls) {
        auto* pd = qobject_cast<roamtrace::PullDownForKey*>(control);
        if (pd == nullptr)
            continue;
        QTest::keyRelease(pd, key);
        const QString title = QString(pd->text()).toLower().remove(QLatin1Char(' '));
        checkOpenMenu(*pd->menu(), screen, std::string(name) + " menu " + pd->text().toStdString(), picture(title));
        pd->closeMenu();
    }
    if (auto* navigate = qobject_cast<roamtrace::NavigateForm*>(&form)) {
        const QPoint corner =
            navigate->tmb->mapToGlobal(QPoint(navigate->tmb->width(), navigate->tmb->height()) - QPoint(1, 1));
        for (QMenu* menu : { navigate->menuWaypointActions, navigate->menuNoWaypointActions }) {
            menu->popup(corner);
            checkOpenMenu(*menu, screen, std::string(name) + " pen menu " + menu->title().toStdString(),
                picture(QStringLiteral("pen-") + menu->title().toLower()));
            menu->hide();
        }
    }
}

// Pictures of every panel for people to look at, and what a user would see cut off or too small.
TEST_F(ScreenshotTest, ScreenshotsOfEveryPanelAtThreeScreenSizes)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : { QSize(480, 640), QSize(240, 320), QSize(800, 480) }) {
        ivu::Screen::setSize(size);
        roamtrace::MainApplication app;
        static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
        const std::pair<const char*, QWidget*> panels[] = {
            { "options", app.getMyOptionsForm() },
            { "distance", app.getMyDistanceForm() },
            { "navigate", app.getMyNavigateForm() },
            { "calibrate", app.getMyCalibForm() },
            { "convert", app.getMyConvertForm() },
        };
        for (const auto& [name, panel] : panels) {
            panel->resize(size);
            panel->show();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents(); // texts set by the first paint are laid out
            const QImage shot = panel->grab().toImage();
            EXPECT_EQ(shot.deviceIndependentSize().toSize(), size) << name;
            const QString file =
                QStringLiteral("%1/%2-%3x%4%5.png")
                    .arg(outDir, QLatin1String(name))
                    .arg(size.width())
                    .arg(size.height())
                    .arg(panel->devicePixelRatio() == 1 ? QString()
                                                        : QStringLiteral("@%1").arg(panel->devicePixelRatio()));
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
            // Both bottom controls stay on screen and are at least a fingertip tall.
            auto* form = static_cast<roamtrace::RoamTraceAppForm*>(panel);
            for (QWidget* b : { form->leftControl(), form->rightControl() }) {
                const QRect r(b->mapTo(panel, QPoint(0, 0)), b->size());
                EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(r)) << name;
                EXPECT_GE(b->height(), ivu::Screen::touchTargetPixels()) << name;
            }
            // Nothing is cut off: every visible widget lies inside the window (across; down,
            // a panel's rows may scroll), at least as wide as its text needs, and every button
            // is a fingertip tall.
            for (QWidget* w : panel->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(panel) || qobject_cast<QMenu*>(w) || w->window() != panel)
                    continue;
                const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
                const std::string what = std::string(name) + " " + w->metaObject()->className() + " " +
                    w->objectName().toStdString() + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                    std::to_string(r.width()) + "x" + std::to_string(r.height());
                EXPECT_GE(r.left(), 0) << what;
                EXPECT_LE(r.right(), size.width() - 1) << what;
                if (!isInsideScrollArea(w, panel)) {
                    EXPECT_LE(r.bottom(), size.height() - 1) << what;
                }
                if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << what;
                }
                // A wrapped line (a header, the guidance line) is as tall as its lines need.
                if (auto* label = qobject_cast<QLabel*>(w);
                    label && label->wordWrap() && !label->text().isEmpty() && !isInsideScrollArea(w, panel)) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what;
                }
                if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                    EXPECT_GE(button->height(), ivu::Screen::touchTargetPixels()) << what;
                    // Its name is not cut: a check box or button as wide as its text needs.
                    if (!button->text().isEmpty()) {
                        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << what;
                    }
                }
            }
            if (QLatin1String(name) == QLatin1String("navigate")) {
                // The guidance line says something from the start, and there is room for it.
                auto* navigate = static_cast<roamtrace::NavigateForm*>(panel);
                EXPECT_FALSE(navigate->lGuide->text().isEmpty());
                EXPECT_TRUE(navigate->lGuide->isVisibleTo(panel));
                EXPECT_GE(navigate->tmb->height(), size.height() / 3);
                // However long the guidance, it takes two lines at most.
                navigate->lGuide->setText(QStringLiteral("Next: Hut 2.4 km 315° 0h52', end 11.8 km 4h05', "
                                                         "off route 120 m: back to the route 045°"));
                QCoreApplication::processEvents();
                EXPECT_LE(navigate->lGuide->height(), 2 * navigate->lGuide->fontMetrics().lineSpacing());
            }
            if (QLatin1String(name) == QLatin1String("distance")) {
                auto* distance = static_cast<roamtrace::DistanceForm*>(panel);
                EXPECT_FALSE(distance->lGpsState->text().isEmpty());
                EXPECT_TRUE(distance->lGpsState->isVisibleTo(panel));
                // Every row at once, the GPS line on one line however long: nothing to scroll to.
                distance->lGpsState->setText(
                    QStringLiteral("No fix, 4 satellites; sends GGA, GSV (no RMC: no date, no speed)"));
                QCoreApplication::processEvents();
                EXPECT_TRUE(distance->lGpsState->isElided() || size.width() > 400);
                EXPECT_EQ(distance->lGpsState->height(), distance->lGpsState->heightForWidth(9999));
                for (QScrollArea* scroll : panel->findChildren<QScrollArea*>()) {
                    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the Distance panel scrolls";
                    EXPECT_LE(scroll->widget()->minimumSizeHint().height(), scroll->viewport()->height())
                        << "the Distance panel's rows need more than the screen";
                }
            }
            checkPanelMenus(*form, name, outDir);
            panel->hide();
        }
    }
}

// The dialogs the panels open, at each screen size: within the screen, nothing cut across,
// every button a fingertip tall; pictures into the build tree.
TEST_F(ScreenshotTest, ScreenshotsOfEveryDialogAtThreeScreenSizes)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : { QSize(480, 640), QSize(240, 320), QSize(800, 480) }) {
        ivu::Screen::setSize(size);
        roamtrace::MainApplication app;
        static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
        QWidget* parent = app.getMyDistanceForm();
        parent->resize(size);
        roamtrace::gpsutils::SerialPortOptions port = roamtrace::gpsutils::SerialPortOptions::defaults();
        // A phone's sources, the long names and a receiver's advice shown.
        port.name = "/dev/rfcomm1";
        auto* ports = new ivu::PortOptionsEditor(port, parent,
            { { QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyACM0 (u-blox AG u-blox 7 - GPS/GNSS Receiver)"),
                  {} },
                { QStringLiteral("/dev/rfcomm1"), QStringLiteral("Garmin GLO (not bound)"),
                    QStringLiteral("Bind it first, as root: rfcomm bind 1 00:1C:88:30:9B:4D") },
                { QStringLiteral("modem://0"), QStringLiteral("modem://0 (QUECTEL Mobile Broadband Module)"), {} } });
        ivu::DesktopResponder::fitToScreen(*ports);
        auto* satellites = new roamtrace::SatelliteView(app, parent);
        auto* tiles = new roamtrace::maputils::TileMapDialog(4000, 3000, parent);
        ivu::DesktopResponder::fitToScreen(*tiles);
        auto* reference = new roamtrace::maputils::MapReferencePointDialog(parent);
        reference->setPosition(roamtrace::gpsutils::GeoPoint(46.505, -7.9));
        reference->updateTracer();
        reference->setDialogFromIndex();
        // A recording of a few minutes: statistics above its profile.
        roamtrace::gpsutils::TrackStatistics stats;
        roamtrace::gpsutils::TrackProfile profile;
        stats.beginTrack();
        for (int i = 0; i < 20; ++i) {
            roamtrace::gpsutils::GeoPoint p(46.5 + i * 0.0004, 7.9 + i * 0.0003, 1034.0 + 3.0 * i);
            stats.addPoint(p);
            profile.add(p, i == 0);
        }
        stats.finish();
        auto* statistics = new roamtrace::TrackStatisticsDialog(
            QStringLiteral("Current recording"), stats, std::move(profile), app.units(), parent);
        statistics->setAttribute(Qt::WA_DeleteOnClose, false);
        int unused = 0;
        const std::unique_ptr<QDialog> point = ivu::DesktopResponder::chooseDialog(parent, QStringLiteral("Point 1"),
            QStringLiteral("Point 1 at x=2048,y=1536\n46 30 18.00 -7 54 0.00"),
            { QStringLiteral("Move"), QStringLiteral("Edit"), QStringLiteral("Delete") }, unused);
        const std::unique_ptr<QDialog> message = ivu::DesktopResponder::messageDialog(parent, QStringLiteral("Error"),
            QStringLiteral("Track log /home/walker/Documents/tracks/2026-07-14-summit-of-the-long-ridge.log\n"
                           "Permission denied\nThe track is kept on screen; later points are still tried."),
            ivu::Responder::Buttons::OkCancel, unused);
        // The typed position question, what it read said back under the field.
        std::optional<QString> typed;
        const roamtrace::maputils::PositionQuestion question(app.coordinateFormat());
        const std::unique_ptr<QDialog> position = ivu::DesktopResponder::textDialog(
            parent, QStringLiteral("Go to position"), roamtrace::maputils::PositionQuestion::PROMPT,
            QStringLiteral("32TMN1234523456"), [&question](const QString& text) { return question.read(text); }, typed);
        const QString here = home.path();
        const std::unique_ptr<QFileDialog> openFile =
            ivu::DesktopResponder::fileDialog(parent, ivu::Responder::FileMode::Open, here, {});
        const std::unique_ptr<QFileDialog> saveFile =
            ivu::DesktopResponder::fileDialog(parent, ivu::Responder::FileMode::Save, here,
                { QStringLiteral("GPX files (*.gpx)"), QStringLiteral("All files (*)") });
        const std::unique_ptr<QFileDialog> folder =
            ivu::DesktopResponder::fileDialog(parent, ivu::Responder::FileMode::Directory, here, {});
        const std::pair<const char*, QWidget*> dialogs[] = { { "port-options", ports }, { "satellites", satellites },
            { "tile-map", tiles }, { "reference-point", reference }, { "track-statistics", statistics },
            { "choose-point", point.get() }, { "message", message.get() }, { "position", position.get() },
            { "open-file", openFile.get() }, { "save-file", saveFile.get() }, { "choose-folder", folder.get() } };
        for (const auto& [name, dialog] : dialogs) {
            dialog->show();
            QCoreApplication::processEvents();
            const QString file =
                QStringLiteral("%1/dialog-%2-%3x%4%5.png")
                    .arg(outDir, QLatin1String(name))
                    .arg(size.width())
                    .arg(size.height())
                    .arg(dialog->devicePixelRatio() == 1 ? QString()
                                                         : QStringLiteral("@%1").arg(dialog->devicePixelRatio()));
            EXPECT_TRUE(dialog->grab().toImage().save(file)) << file.toStdString();
            EXPECT_LE(dialog->width(), size.width()) << name;
            EXPECT_LE(dialog->height(), size.height()) << name;
            // Nothing squeezed below what its contents need: a dialog cut to the screen would
            // hide its buttons.
            if (dialog->layout()) {
                EXPECT_LE(dialog->layout()->minimumSize().width(), dialog->width()) << name << " is cut across";
                EXPECT_LE(dialog->layout()->minimumSize().height(), dialog->height()) << name << " is cut down";
            }
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(dialog) || qobject_cast<QMenu*>(w))
                    continue;
                const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
                const std::string what = std::string(name) + " " + w->metaObject()->className() + " at " +
                    std::to_string(size.width()) + "x" + std::to_string(size.height());
                EXPECT_GE(r.left(), 0) << what;
                EXPECT_LE(r.right(), dialog->width() - 1) << what;
                if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty()) {
                    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << what;
                }
                if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << what;
                }
            }
            dialog->close();
        }
        delete ports;
        delete satellites;
        delete tiles;
        delete reference;
        delete statistics;
    }
}

TEST_F(ScreenshotTest, FileDialogsFitTheSmallestScreen)
{
    ivu::Screen::setSize({ 240, 320 });
    QFileDialog dialog(nullptr, QString(), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ivu::DesktopResponder::fitToScreen(dialog);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_LE(dialog.width(), 240);
    EXPECT_LE(dialog.height(), 320);
    dialog.hide();
}

} // namespace
