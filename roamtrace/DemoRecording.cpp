/*
 * Locates the demo recording and the demo maps by trying candidate folders in a fixed order and
 * taking the first that passes a test. Both lookups share that search and differ in the test they
 * hand it, so a folder lacking the wanted files is passed over and the search goes on. An empty
 * string reports failure.
 */
#include "roamtrace/DemoRecording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>

namespace roamtrace {

namespace {

// The first samples folder, in the order find() documents, in which found(folder) holds.
QString findSamples(const QString& executableDir, const std::function<bool(const QString&)>& found)
{
    const QString samples = QString::fromLatin1(DemoRecording::SAMPLESDIR);
    const QString fromEnvironment = qEnvironmentVariable(DemoRecording::ENVIRONMENT);
    if (!fromEnvironment.isEmpty() && found(fromEnvironment))
        return QFileInfo(fromEnvironment).absoluteFilePath();
    QDir dir(executableDir);
    // From /a/b/c this tries /a/b/c/samples, /a/b/samples, /a/samples and /samples, then stops
    // early because the root has no parent.
    for (int up = 0; up <= 4; ++up) {
        const QString candidate = dir.filePath(samples);
        if (found(candidate))
            return QFileInfo(candidate).absoluteFilePath();
        if (!dir.cdUp())
            break;
    }
    // Starts from executableDir again because cdUp() has moved dir.
    const QString installed = QDir(executableDir).filePath(QStringLiteral("../share/roamtrace/samples"));
    if (found(installed))
        return QFileInfo(installed).absoluteFilePath();
    return {};
}

bool isReadableFile(const QString& path)
{
    return QFileInfo(path).isFile() && QFileInfo(path).isReadable();
}

} // namespace

QString DemoRecording::find(const QString& executableDir)
{
    const QString name = QString::fromLatin1(FILENAME);
    const QString fromEnvironment = qEnvironmentVariable(ENVIRONMENT);
    // Handles a variable that names the recording itself; a folder fails isFile() and is left to
    // findSamples().
    if (!fromEnvironment.isEmpty() && isReadableFile(fromEnvironment))
        return QFileInfo(fromEnvironment).absoluteFilePath();
    const QString folder =
        findSamples(executableDir, [&name](const QString& dir) { return isReadableFile(QDir(dir).filePath(name)); });
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString DemoRecording::findMaps(const QString& executableDir)
{
    return findSamples(executableDir, [](const QString& dir) {
        return QFileInfo(QDir(dir).filePath(QString::fromLatin1(MAPSDIR))).isDir() &&
            isReadableFile(QDir(dir).filePath(QString::fromLatin1(WAYPOINTS)));
    });
}

QString DemoRecording::copyWaypoints(const QString& mapsFolder, const QString& homeDir)
{
    const QString copy = QDir(homeDir).filePath(QString::fromLatin1(WAYPOINTS));
    // An existing copy is kept, along with any changes saved in it; the bundled file is copied
    // only when none exists.
    if (!QFileInfo::exists(copy) && !QFile::copy(QDir(mapsFolder).filePath(QString::fromLatin1(WAYPOINTS)), copy)) {
        std::fprintf(stderr, "roamtrace: cannot copy the demo waypoints to %s\n", qPrintable(copy));
        return {};
    }
    return copy;
}

} // namespace roamtrace
