#include "runtime/SystemPorts.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace ivu {

namespace {

bool isCharacterDevice(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Entries of dir matching pattern that are character devices, in natural order (ttyS2 before ttyS10).
QStringList devices(const QString& dir, const QString& pattern)
{
    QStringList names = QDir(dir).entryList({ pattern }, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    QCollator natural;
    natural.setNumericMode(true);
    std::sort(names.begin(), names.end(),
        [&natural](const QString& a, const QString& b) { return natural.compare(a, b) < 0; });
    QStringList found;
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        if (isCharacterDevice(path))
            found << path;
    }
    return found;
}

} // namespace

QStringList SystemPorts::ports(const QString& devDir)
{
    QStringList all = devices(devDir + QStringLiteral("/serial/by-id"), QStringLiteral("*"));
    for (const char* kind : { "ttyUSB*", "ttyACM*", "rfcomm*", "ttyS*" })
        all << devices(devDir, QString::fromLatin1(kind));
    return all;
}

QString SystemPorts::firstPort(const QString& devDir)
{
    const QStringList all = ports(devDir);
    return all.isEmpty() ? devDir + QStringLiteral("/ttyUSB0") : all.constFirst();
}

} // namespace ivu
