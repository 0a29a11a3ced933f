#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace ivu {

// The one way to run long work (conversion, tiling, statistics, imports, overview pyramids) off
// the UI thread: a worker thread of its own, progress and the end sent back as signals to the
// thread that owns the job, cancel on request, and the worker joined before the job goes, so
// none outlives the application.
//
// The work owns copies of what it reads: nothing the UI thread may change or paint from is
// shared with it. What it produces is read by the owner after finished(), when the worker has
// already been joined.
class Job : public QObject {
    Q_OBJECT
public:
    // What the work sees on the worker.
    class Control {
    public:
        // Safe to call as often as wanted: only a change of the whole per mille, and the last
        // step, cross to the owner's thread.
        void setProgress(std::int64_t done, std::int64_t total);
        // The owner asked to stop; the work ends as soon as it can, leaving nothing half done.
        [[nodiscard]] bool isCanceled() const;

    private:
        friend class Job;
        explicit Control(Job& job) : myJob(job) { }
        Job& myJob;
        int myLastPermille = -1;
    };
    using Work = std::function<void(Control&)>;

    explicit Job(QObject* parent = nullptr);
    ~Job() override; // cancels a work still running and waits for it

    // Runs the work on the worker; false (and nothing run) while a work still runs.
    [[nodiscard]] bool start(Work work);
    // Asks the work to stop; finished() still comes, with wasCanceled() true.
    void cancel();
    [[nodiscard]] bool isRunning() const { return myThread.joinable(); }
    // Whether the last work was asked to stop before it ended.
    [[nodiscard]] bool wasCanceled() const { return myCanceled.load(); }
    // Blocks until the work has ended and finished() was sent: for command-line use and tests.
    void wait();

signals:
    void progress(qint64 done, qint64 total);
    void finished();

private:
    // Called by name through Qt's event queue, so that the worker's hand-over lives in Qt's
    // own code (see tests/sanitizers/tsan.supp).
    Q_INVOKABLE void postProgress(qint64 done, qint64 total);
    Q_INVOKABLE void end();

    std::thread myThread;
    std::atomic<bool> myCanceled{ false };
};

} // namespace ivu
