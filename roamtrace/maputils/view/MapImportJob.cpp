#include "roamtrace/maputils/view/MapImportJob.h"

#include <QMetaObject>

namespace roamtrace::maputils {

MapImportJob::MapImportJob(QObject* parent) : QObject(parent) {}

MapImportJob::~MapImportJob()
{
    if (myThread.joinable())
        myThread.join();
}

bool MapImportJob::start(const QString& file, const QString& outDir)
{
    if (myThread.joinable())
        return false;
    myThread = std::thread([this, file, outDir] {
        MapImporter importer(outDir);
        importer.setProgress([this](int percent) {
            QMetaObject::invokeMethod(this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
        });
        const MapImporter::Status status = importer.importFile(file);
        QMetaObject::invokeMethod(
            this,
            [this, status, written = importer.written(), skipped = importer.skipped(),
             error = importer.errorText()] {
                myThread.join(); // it has posted its last word
                myStatus = status;
                myWritten = written;
                mySkipped = skipped;
                myError = error;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace roamtrace::maputils
