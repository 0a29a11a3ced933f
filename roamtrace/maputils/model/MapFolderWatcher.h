#pragma once

#include "roamtrace/maputils/model/TiledMap.h"
#include "runtime/Job.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

namespace roamtrace::maputils {

// Keeps a view's map set in step with its maps folder: a map imported, copied in, changed or
// removed is taken without a ReLoad. The folder is listed and the new set read on a job, so
// the UI thread only swaps the finished set in.
class MapFolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit MapFolderWatcher(QObject* parent = nullptr);

    // Watches dir from now on. The set the view shows was read from dir just before: only
    // what changes after this call is taken.
    void watch(const QString& dir);
    const QString& directory() const { return myDir; }
    // The set read after the last change, once mapSetChanged() came; nullptr otherwise.
    [[nodiscard]] std::unique_ptr<TiledMap> takeMapSet() { return std::move(myReady); }
    // Waits for a reading in progress (tests and shutdown).
    void wait() { myJob.wait(); }

    // What identifies the folder's maps: the name, size and modification time (nanoseconds) of
    // every file that is not hidden and not half written. Empty for a folder that is not there.
    static std::string signatureOf(const QString& dir);

signals:
    void mapSetChanged();

private:
    void changed();
    void read(bool buildSet);
    void done();

    QFileSystemWatcher myWatcher;
    QTimer mySettle; // a copy or an import comes as a burst of changes: read once it settles
    ivu::Job myJob;
    QString myDir;
    std::string mySignature; // of the set the view has
    bool myAgain = false; // a change came while reading
    // Written by the worker, read after finished().
    std::string myReadSignature;
    std::unique_ptr<TiledMap> myRead;
    std::unique_ptr<TiledMap> myReady;
};

} // namespace roamtrace::maputils
