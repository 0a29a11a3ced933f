#pragma once

#include <QByteArray>
#include <QString>

namespace ivu {

// The application archive, the only source of the application's own images ("res/..."). The
// start opens it from the launcher's module; programs started without the launcher (tests)
// get the archive file named by ROAMTRACE_ARCHIVE, else the one of the build tree, on first use.
// Used from the user-interface thread only.
class ApplicationArchive {
public:
    // archiveName is the command line's archive token ("RoamTraceV2.ivu"). False with error set
    // when the module holds no readable archive of that name.
    [[nodiscard]] static bool openModule(const void* module, const QString& archiveName, QString& error);
    [[nodiscard]] static bool openFile(const QString& path, QString& error);

    // An entry's bytes, or a null array when there is no such entry or no archive.
    static QByteArray entry(const QString& name);
};

} // namespace ivu
