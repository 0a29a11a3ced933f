#include "runtime/ProgramDirectory.h"

#include <QDir>
#include <QStandardPaths>

namespace ivu {

QString ProgramDirectory::current;

bool ProgramDirectory::init(const QString& homeOption)
{
    QString dir = homeOption;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ROAMTRACE_HOME");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/RoamTrace");
    setPath(dir);
    return QDir().mkpath(current);
}

QString ProgramDirectory::path()
{
    if (current.isEmpty())
        setPath(QDir::currentPath());
    return current;
}

QString ProgramDirectory::join(const QString& name)
{
    return QDir(path()).filePath(name);
}

void ProgramDirectory::setPath(const QString& dir)
{
    current = QDir::cleanPath(QDir(dir).absolutePath());
}

} // namespace ivu
