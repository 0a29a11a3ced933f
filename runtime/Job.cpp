#include "runtime/Job.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace ivu {

void Job::Control::setProgress(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return;
    const int permille = static_cast<int>(std::clamp<std::int64_t>(done, 0, total) * 1000 / total);
    // A large file reports far more often than a bar can move.
    if (permille == myLastPermille && done != total)
        return;
    myLastPermille = permille;
    QMetaObject::invokeMethod(&myJob, "postProgress", Qt::QueuedConnection, Q_ARG(qint64, done), Q_ARG(qint64, total));
}

bool Job::Control::isCanceled() const
{
    return myJob.myCanceled.load(std::memory_order_relaxed);
}

Job::Job(QObject* parent) : QObject(parent)
{ }

Job::~Job()
{
    if (myThread.joinable()) {
        myCanceled = true;
        myThread.join();
    }
}

bool Job::start(Work work)
{
    if (myThread.joinable())
        return false;
    myCanceled = false;
    myThread = std::thread([this, work = std::move(work)] {
        Control control(*this);
        work(control);
        // Posted events die with the job, so a job deleted meanwhile is never called.
        QMetaObject::invokeMethod(this, "end", Qt::QueuedConnection);
    });
    return true;
}

void Job::cancel()
{
    if (myThread.joinable())
        myCanceled = true;
}

void Job::postProgress(qint64 done, qint64 total)
{
    emit progress(done, total);
}

void Job::end()
{
    // The worker has posted its last word; joining is immediate.
    if (myThread.joinable())
        myThread.join();
    emit finished();
}

void Job::wait()
{
    if (!myThread.joinable())
        return;
    myThread.join();
    // Delivers, here and in order, the progress and the end the worker posted.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace ivu
