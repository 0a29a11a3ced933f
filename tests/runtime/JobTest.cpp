#include "RuntimeTestApp.h"

#include "runtime/Job.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using ivu::Job;

namespace {

// Spins until the owner cancels; a bound keeps a broken cancel from hanging the test.
bool untilCanceled(Job::Control& control)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!control.isCanceled()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(JobTest, ProgressAndTheEndReachTheOwnersThreadInOrder)
{
    runtimeTestApp();
    Job job;
    std::vector<qint64> seen;
    bool endAfterJoin = false;
    QThread* owner = QThread::currentThread();
    bool onOwner = true;
    QObject::connect(&job, &Job::progress, [&](qint64 done, qint64 total) {
        onOwner = onOwner && QThread::currentThread() == owner;
        EXPECT_EQ(total, 1000000);
        seen.push_back(done);
    });
    auto result = std::make_shared<long long>(0);
    QObject::connect(&job, &Job::finished, [&] {
        onOwner = onOwner && QThread::currentThread() == owner;
        endAfterJoin = !job.isRunning() && *result == 499999500000LL;
    });
    QSignalSpy finished(&job, &Job::finished);
    ASSERT_TRUE(job.start([result](Job::Control& control) {
        for (long long i = 0; i < 1000000; ++i) {
            *result += i;
            control.setProgress(i + 1, 1000000);
        }
    }));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(onOwner);
    EXPECT_TRUE(endAfterJoin);
    EXPECT_FALSE(job.wasCanceled());
    // A million reports, but only changes of the per mille cross over.
    ASSERT_FALSE(seen.empty());
    EXPECT_LE(seen.size(), 1001u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1000000);
}

TEST(JobTest, CancelStopsTheWorkAndTheEndStillComes)
{
    runtimeTestApp();
    Job job;
    std::atomic<bool> sawCancel{ false };
    ASSERT_TRUE(job.start([&](Job::Control& control) { sawCancel = untilCanceled(control); }));
    EXPECT_TRUE(job.isRunning());
    EXPECT_FALSE(job.start([](Job::Control&) {})) << "one work at a time";
    QSignalSpy finished(&job, &Job::finished);
    job.cancel();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(job.wasCanceled());
    EXPECT_FALSE(job.isRunning());
    // The job runs again after its end, not canceled this time.
    ASSERT_TRUE(job.start([](Job::Control& control) { control.setProgress(1, 1); }));
    job.wait();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(job.wasCanceled());
}

TEST(JobTest, AJobThatGoesCancelsItsWorkAndWaitsForIt)
{
    runtimeTestApp();
    std::atomic<bool> ended{ false };
    bool finishedSent = false;
    {
        auto* parent = new QObject;
        auto* job = new Job(parent);
        QObject::connect(job, &Job::finished, [&] { finishedSent = true; });
        ASSERT_TRUE(job->start([&](Job::Control& control) {
            static_cast<void>(untilCanceled(control));
            ended = true;
        }));
        delete parent; // as the application object goes at shutdown
    }
    EXPECT_TRUE(ended) << "the worker was joined before the job went";
    QCoreApplication::processEvents();
    EXPECT_FALSE(finishedSent) << "nothing reaches a job that is gone";
}

TEST(JobTest, WaitDeliversTheProgressAndTheEndOnce)
{
    runtimeTestApp();
    Job job;
    std::vector<qint64> seen;
    int ends = 0;
    QObject::connect(&job, &Job::progress, [&](qint64 done, qint64) { seen.push_back(done); });
    QObject::connect(&job, &Job::finished, [&] {
        ++ends;
        EXPECT_EQ(seen.size(), 2u) << "every progress before the end";
    });
    ASSERT_TRUE(job.start([](Job::Control& control) {
        control.setProgress(1, 2);
        control.setProgress(2, 2);
    }));
    job.wait();
    EXPECT_EQ(ends, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    job.wait(); // nothing running: returns at once
    EXPECT_EQ(ends, 1);
}

} // namespace
