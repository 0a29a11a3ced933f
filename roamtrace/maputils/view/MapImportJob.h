#pragma once

#include "roamtrace/maputils/MapImporter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <thread>

namespace roamtrace::maputils {

// Imports one map file (MapImporter) on a thread of its own, so that the window keeps
// repainting through a long conversion or warp. Progress and the outcome come back as signals
// on the thread that owns the job.
class MapImportJob : public QObject {
    Q_OBJECT
public:
    explicit MapImportJob(QObject* parent = nullptr);
    ~MapImportJob() override; // waits for an import still running

    // False when an import is still running.
    bool start(const QString& file, const QString& outDir);

    MapImporter::Status status() const { return myStatus; }
    const QStringList& written() const { return myWritten; }
    const QStringList& skipped() const { return mySkipped; }
    const QString& errorText() const { return myError; }

signals:
    void progress(int percent);
    void finished();

private:
    std::thread myThread;
    MapImporter::Status myStatus = MapImporter::Status::Failed;
    QStringList myWritten;
    QStringList mySkipped;
    QString myError;
};

} // namespace roamtrace::maputils
