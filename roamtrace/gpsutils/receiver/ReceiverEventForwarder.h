#pragma once

#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"

#include <functional>
#include <utility>

namespace roamtrace::gpsutils {

// Hands each event, by value, to a post function that queues it to the thread owning the
// tracer; in the application the post function wraps QMetaObject::invokeMethod with
// Qt::QueuedConnection. The post function runs on the reading thread.
class ReceiverEventForwarder : public ReceiverListener {
public:
    using Post = std::function<void(const ReceiverEvent&)>;

    explicit ReceiverEventForwarder(Post post) : myPost(std::move(post)) { }

    void onEvent(const ReceiverEvent& event) override
    {
        if (myPost) {
            myPost(event);
        }
    }

private:
    Post myPost;
};

} // namespace roamtrace::gpsutils
