#include "runtime/ApplicationArchive.h"

#include <cstdio>

#include "packaging/ApplicationResources.h"

namespace ivu {

namespace {

struct State {
    roamtrace::packaging::ApplicationResources resources;
    bool tried = false; // opened, or the fallback has been tried once
    bool open = false;
};

State& state()
{
    static State s;
    return s;
}

[[nodiscard]] bool finish(bool opened, QString& error)
{
    State& s = state();
    s.tried = true;
    s.open = opened;
    error = opened ? QString() : QString::fromStdString(s.resources.error());
    return opened;
}

} // namespace

bool ApplicationArchive::openModule(const void* module, const QString& archiveName, QString& error)
{
    return finish(state().resources.openModule(module, archiveName.toStdString()), error);
}

bool ApplicationArchive::openFile(const QString& path, QString& error)
{
    return finish(state().resources.openFile(path.toStdString()), error);
}

QByteArray ApplicationArchive::entry(const QString& name)
{
    State& s = state();
    if (!s.tried) {
        QString path = qEnvironmentVariable("ROAMTRACE_ARCHIVE");
#ifdef ROAMTRACE_BUILD_ARCHIVE
        if (path.isEmpty())
            path = QStringLiteral(ROAMTRACE_BUILD_ARCHIVE);
#endif
        // Without its archive the program lacks its images and texts: said, not hidden.
        QString error;
        if (!openFile(path, error) && !path.isEmpty())
            std::fprintf(
                stderr, "roamtrace: cannot open the application archive %s: %s\n", qPrintable(path), qPrintable(error));
    }
    if (!s.open)
        return {};
    const auto data = s.resources.entry(name.toStdString());
    if (!data)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()));
}

} // namespace ivu
