#include "roamtrace/TrackStatisticsDialog.h"

#include "roamtrace/TrackProfileView.h"
#include "roamtrace/gpsutils/convert/TrackConverter.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "runtime/Job.h"
#include "runtime/Responder.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace roamtrace {

using gpsutils::TrackProfile;

TrackStatisticsDialog::TrackStatisticsDialog(const QString& title, const gpsutils::TrackStatistics& stats,
    TrackProfile profile, const gpsutils::UnitSystem& units, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    const bool timed = profile.hasTime();

    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setWordWrap(true);

    // In the body font, as a table of two columns that fits a narrow screen; the words of
    // the text version, so that what is read here is what the tools print.
    lStats = new QLabel(asTable(QString::fromStdString(stats.text(units))), this);
    lStats->setTextFormat(Qt::RichText);
    lStats->setWordWrap(true);
    lStats->setToolTip(title);
    lStats->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(lStats);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    myView = new TrackProfileView(std::move(profile), this);
    myView->setUnits(units);

    bAxis = new QPushButton(QStringLiteral("By time"), this);
    bAxis->setEnabled(timed);
    auto* bClose = new QPushButton(QStringLiteral("Close"), this);
    bClose->setDefault(true);
    connect(bAxis, &QPushButton::clicked, this, &TrackStatisticsDialog::toggleAxis);
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bAxis, 1);
    buttons->addWidget(bClose, 1);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->addWidget(heading);
    rows->addWidget(scroll, 2);
    rows->addWidget(myView, 3);
    rows->addLayout(buttons);
    if (parent != nullptr) {
        resize(parent->size());
    }
}

QString TrackStatisticsDialog::asTable(const QString& text)
{
    // Titles stand alone; rows are "  label (22 wide) value".
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("  "))) {
            html += QStringLiteral("<tr><td>%1</td><td>&nbsp;%2</td></tr>")
                        .arg(line.mid(2, 22).trimmed().toHtmlEscaped(), line.mid(25).trimmed().toHtmlEscaped());
        } else {
            html += QStringLiteral("<tr><td colspan=\"2\"><b>%1</b></td></tr>").arg(line.trimmed().toHtmlEscaped());
        }
    }
    return html + QStringLiteral("</table>");
}

void TrackStatisticsDialog::toggleAxis()
{
    const bool byTime = myView->axis() == TrackProfile::Axis::Distance;
    myView->setAxis(byTime ? TrackProfile::Axis::Time : TrackProfile::Axis::Distance);
    bAxis->setText(byTime ? QStringLiteral("By distance") : QStringLiteral("By time"));
}

TrackStatisticsDialog* TrackStatisticsDialog::openForTrack(
    const gpsutils::TrackRecord& track, const QString& title, const gpsutils::UnitSystem& units, QWidget* parent)
{
    gpsutils::TrackStatistics stats;
    TrackProfile profile;
    profile.reserve(track.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        const gpsutils::TrackPoint* t = track.trackPointAt(i);
        const bool starts = i == 0 || (t != nullptr && t->durationHere == 0.0);
        if (starts) {
            stats.beginTrack();
        }
        stats.addPoint(track.pointAt(i));
        profile.add(track.pointAt(i), starts);
    }
    stats.finish();
    auto* dialog = new TrackStatisticsDialog(title, stats, std::move(profile), units, parent);
    dialog->open();
    return dialog;
}

ivu::Job* TrackStatisticsDialog::openForFile(
    const QString& file, const gpsutils::UnitSystem& unitsShown, QWidget* parent, const std::function<void(bool)>& busy)
{
    struct Result {
        gpsutils::TrackStatistics stats;
        TrackProfile profile;
        bool ok = false;
        std::string message;
    };
    auto result = std::make_shared<Result>();
    const std::string path = file.toStdString();
    // Owned by the panel: a panel closed meanwhile cancels the reading and waits for it.
    auto* job = new ivu::Job(parent);
    QPointer<QWidget> owner(parent);
    QObject::connect(job, &ivu::Job::finished, job, [job, result, owner, file, busy, units = unitsShown] {
        job->deleteLater();
        if (busy) {
            busy(false);
        }
        if (!owner || job->wasCanceled()) {
            return;
        }
        if (!result->ok) {
            ivu::Responder::current().messageBox(owner, QStringLiteral("Statistics"),
                QString::fromStdString(result->message), ivu::Responder::Buttons::Ok);
            return;
        }
        (new TrackStatisticsDialog(QFileInfo(file).fileName(), result->stats, std::move(result->profile), units, owner))
            ->open();
        // Lines the figures leave out (of another kind, unreadable, junk fields) are told over
        // them: the user reads figures of part of the file.
        if (!result->message.empty()) {
            ivu::Responder::current().messageBox(owner, QStringLiteral("Statistics"),
                QString::fromStdString(result->message), ivu::Responder::Buttons::Ok);
        }
    });
    if (busy) {
        busy(true);
    }
    static_cast<void>(job->start([result, path](ivu::Job::Control& control) {
        gpsutils::TrackConverter reader;
        reader.inputFile = path;
        reader.progress = [&control](gpsutils::TrackConverter::Stage, double fraction) {
            control.setProgress(static_cast<std::int64_t>(fraction * 1000.0), 1000);
        };
        reader.canceled = [&control] { return control.isCanceled(); };
        const gpsutils::Result<void> read = reader.readTracks([&](gpsutils::GeoPoint& p, bool starts) {
            if (starts) {
                result->stats.beginTrack();
            }
            result->stats.addPoint(p);
            result->profile.add(p, starts);
        });
        result->stats.finish();
        result->ok = read.ok();
        result->message = read ? reader.message() : read.problem().text();
    }));
    return job;
}

} // namespace roamtrace
