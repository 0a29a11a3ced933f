#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <thread>

namespace roamtrace::maputils {

class CalibratedMap;

// Splits a calibrated map into n × n tiles on a thread of its own, so that the window keeps
// repainting meanwhile. Progress and the outcome come back as signals on the thread that owns
// the job. The map must not change until finished() (the panel shows a modal progress box).
class MapTilingJob : public QObject {
    Q_OBJECT
public:
    explicit MapTilingJob(QObject* parent = nullptr);
    ~MapTilingJob() override; // waits for a split still running

    // False when a split is still running.
    bool start(CalibratedMap& map, int n);
    bool isRunning() const { return myThread.joinable(); }

    // The tile that could not be written, and why (after a failed finish).
    const QString& failedTile() const { return myFailedTile; }
    const QString& failureReason() const { return myReason; }

signals:
    void progress(int done, int total);
    void finished(bool ok);

private:
    void done(bool ok, const QString& failedTile, const QString& reason);

    std::thread myThread;
    QString myFailedTile;
    QString myReason;
};

} // namespace roamtrace::maputils
