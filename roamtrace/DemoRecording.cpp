#include "roamtrace/DemoRecording.h"

#include <QDir>
#include <QFileInfo>

namespace roamtrace {

QString DemoRecording::find(const QString& executableDir)
{
    const QString name = QString::fromLatin1(FILENAME);
    const QString samples = QString::fromLatin1(SAMPLESDIR);
    const auto isRecording = [](const QString& path) { return QFileInfo(path).isFile() && QFileInfo(path).isReadable(); };

    const QString fromEnvironment = qEnvironmentVariable(ENVIRONMENT);
    if (!fromEnvironment.isEmpty()) {
        if (isRecording(fromEnvironment))
            return QFileInfo(fromEnvironment).absoluteFilePath();
        const QString inside = QDir(fromEnvironment).filePath(name);
        if (isRecording(inside))
            return QFileInfo(inside).absoluteFilePath();
    }
    QDir dir(executableDir);
    for (int up = 0; up <= 4; ++up) {
        const QString candidate = dir.filePath(samples + QLatin1Char('/') + name);
        if (isRecording(candidate))
            return QFileInfo(candidate).absoluteFilePath();
        if (!dir.cdUp())
            break;
    }
    const QString installed = QDir(executableDir).filePath(QStringLiteral("../share/roamtrace/samples/") + name);
    if (isRecording(installed))
        return QFileInfo(installed).absoluteFilePath();
    return {};
}

} // namespace roamtrace
