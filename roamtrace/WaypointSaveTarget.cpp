#include "roamtrace/WaypointSaveTarget.h"

#include "roamtrace/ui/PanelHost.h"
#include "runtime/ProgramDirectory.h"
#include "runtime/Responder.h"

#include <QDir>
#include <QFileInfo>

namespace roamtrace {

namespace {

QString sameFileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

std::optional<QString> WaypointSaveTarget::choose(QWidget* parent, const PanelHost& host)
{
    // Never the track log as a start: Enter in the chooser would replace the recording.
    QString start;
    if (const std::optional<QString> last = host.lastWaypoints()) {
        start = *last;
    } else {
        const QString folder = QFileInfo(host.choices().logFile).absolutePath();
        start = QDir(folder).filePath(QStringLiteral("waypoints.txt"));
        for (int k = 2; QFileInfo::exists(start); ++k)
            start = QDir(folder).filePath(QStringLiteral("waypoints-%1.txt").arg(k));
    }
    const std::optional<QString> chosen =
        ivu::Responder::current().chooseFile(parent, ivu::Responder::FileMode::Save, start, false);
    if (!chosen)
        return std::nullopt;
    const QString target = sameFileKey(*chosen);
    QString refusal;
    if (target == sameFileKey(host.choices().logFile))
        refusal = QStringLiteral(
            "%1 is the track log being written.\nWaypoints are never saved over it: choose another name.");
    else if (target == sameFileKey(ivu::ProgramDirectory::join(host.settingsFileName())))
        refusal = QStringLiteral("%1 is the settings file.\nWaypoints are never saved over it: choose another name.");
    if (!refusal.isEmpty()) {
        ivu::Responder::current().messageBox(
            parent, QStringLiteral("Save waypoints"), refusal.arg(*chosen), ivu::Responder::Buttons::Ok);
        return std::nullopt;
    }
    if (QFileInfo::exists(*chosen) &&
        ivu::Responder::current().messageBox(parent, QStringLiteral("Replace file"),
            QStringLiteral("%1 exists.\nReplace it with the waypoints?").arg(*chosen),
            ivu::Responder::Buttons::YesNo) != ivu::Responder::YES)
        return std::nullopt;
    return chosen;
}

} // namespace roamtrace
