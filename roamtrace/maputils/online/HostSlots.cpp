#include "roamtrace/maputils/online/HostSlots.h"

namespace roamtrace::maputils {

std::mutex HostSlots::myMutex;
std::map<QString, int> HostSlots::myBusy;
std::set<QString> HostSlots::myUrls;

bool HostSlots::tryAcquire(const QString& host, int limit, const QString& url)
{
    const std::lock_guard lock(myMutex);
    int& busy = myBusy[host];
    if (busy >= limit || myUrls.count(url) != 0) {
        return false;
    }
    ++busy;
    myUrls.insert(url);
    return true;
}

void HostSlots::release(const QString& host, const QString& url)
{
    const std::lock_guard lock(myMutex);
    auto it = myBusy.find(host);
    if (it != myBusy.end() && --it->second <= 0) {
        myBusy.erase(it);
    }
    myUrls.erase(url);
}

} // namespace roamtrace::maputils
