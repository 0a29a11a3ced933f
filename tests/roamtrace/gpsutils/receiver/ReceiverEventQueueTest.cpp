#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/ReceiverEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using namespace std::chrono_literals;

ReceiverEvent pointAt(double time, ReceiverEvent::Type type = ReceiverEvent::NEWPOINT)
{
    ReceiverEvent e(nullptr, type);
    e.point.time = time;
    return e;
}

TEST(ReceiverEventQueueTest, PopAllKeepsOrderAndOwnCopiesThroughTheRing)
{
    ReceiverEventQueue queue(4);
    std::vector<ReceiverEvent> out;
    // Three events, two taken, then three more: the ring wraps around its end.
    ReceiverEvent e = pointAt(1);
    for (double t : { 1.0, 2.0, 3.0 }) {
        e.point.time = t;
        queue.onEvent(e);
    }
    e.point.time = 99; // the queued copies are the queue's own
    ASSERT_EQ(queue.popAll(out, 0), 3U);
    EXPECT_EQ(out[0].point.time, 1);
    EXPECT_EQ(out[2].point.time, 3);
    for (double t : { 4.0, 5.0, 6.0, 7.0 }) {
        queue.onEvent(pointAt(t));
    }
    out[0].point.time = -1; // and so are the taken ones
    ASSERT_EQ(queue.popAll(out, 0), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].point.time, 4.0 + static_cast<double>(i)) << i;
    }
    EXPECT_EQ(queue.popAll(out, 0), 0U);
}

TEST(ReceiverEventQueueTest, FullRingHoldsTheProducerUntilTheConsumerTakes)
{
    ReceiverEventQueue queue(2);
    queue.onEvent(pointAt(1));
    queue.onEvent(pointAt(2));
    auto producer = std::async(std::launch::async, [&] { queue.onEvent(pointAt(3)); });
    EXPECT_EQ(producer.wait_for(50ms), std::future_status::timeout); // nothing dropped or overwritten
    std::vector<ReceiverEvent> out;
    ASSERT_EQ(queue.popAll(out, 1000), 2U);
    producer.get();
    ASSERT_EQ(queue.popAll(out, 1000), 1U);
    EXPECT_EQ(out[0].point.time, 3);

    // Shutdown frees a producer waiting on a full ring and drops what it brought.
    queue.onEvent(pointAt(4));
    queue.onEvent(pointAt(5));
    auto late = std::async(std::launch::async, [&] { queue.onEvent(pointAt(6)); });
    queue.shutdown();
    late.get();
    EXPECT_EQ(queue.size(), 0U);
}

TEST(ReceiverEventQueueTest, BatchWakesTheConsumerOnAFullBatchOrAStatusChange)
{
    ReceiverEventQueue queue(16, 4);
    std::vector<ReceiverEvent> out;
    std::atomic<bool> waiting{ true };
    auto consumer = std::async(std::launch::async, [&] {
        const std::size_t n = queue.popAll(out, 10000);
        waiting = false;
        return n;
    });
    for (double t : { 1.0, 2.0, 3.0 }) {
        queue.onEvent(pointAt(t));
    }
    std::this_thread::sleep_for(50ms); // time for a wrong hand-over to wake the consumer thread
    EXPECT_TRUE(waiting.load()); // three of a batch of four: no hand-over yet
    queue.onEvent(pointAt(4));
    ASSERT_EQ(consumer.get(), 4U);
    EXPECT_EQ(out[3].point.time, 4);

    // A status change is handed over at once, with the points before it.
    auto second = std::async(std::launch::async, [&] { return queue.popAll(out, 10000); });
    queue.onEvent(pointAt(5));
    queue.onEvent(pointAt(6, ReceiverEvent::STATUSCHANGED));
    ASSERT_EQ(second.get(), 2U);
    EXPECT_EQ(out[1].type, ReceiverEvent::STATUSCHANGED);

    // Short of a batch, the wait ends with what there is.
    queue.onEvent(pointAt(7));
    ASSERT_EQ(queue.popAll(out, 20), 1U);
    EXPECT_EQ(out[0].point.time, 7);
}

} // namespace
} // namespace roamtrace::gpsutils
