#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <set>

namespace roamtrace::maputils {

// The requests on the way to each host, over every fetcher of the process (the view's and a
// download's on its worker thread): a host never gets more than its limit at once, and one
// address is never asked for by two fetchers at the same time.
class HostSlots {
public:
    // Takes a slot for url on host; false when the host is at its limit or url is on the way.
    [[nodiscard]] static bool tryAcquire(const QString& host, int limit, const QString& url);
    static void release(const QString& host, const QString& url);

private:
    static std::mutex myMutex;
    static std::map<QString, int> myBusy;
    static std::set<QString> myUrls;
};

} // namespace roamtrace::maputils
