#include "roamtrace/ConversionJob.h"

#include <QMetaObject>

#include <algorithm>

namespace roamtrace {

using gpsutils::TrackConverter;

ConversionJob::ConversionJob(QObject* parent) : QObject(parent) {}

ConversionJob::~ConversionJob()
{
    if (myThread.joinable())
        myThread.join();
}

bool ConversionJob::start(const TrackConverter& converter)
{
    if (myThread.joinable())
        return false;
    myConverter = converter;
    myLastReport = -1;
    myConverter.progress = [this](TrackConverter::Stage stage, double fraction) {
        const int percent = std::clamp(static_cast<int>(fraction * 100.0), 0, 100);
        const int report = static_cast<int>(stage) * 1000 + percent;
        // Only changes cross over: a large log reports far more often than a bar can move.
        if (myLastReport.exchange(report) == report)
            return;
        QMetaObject::invokeMethod(this, [this, stage, percent] { emit progress(stage, percent); },
                                  Qt::QueuedConnection);
    };
    myThread = std::thread([this] {
        const TrackConverter::Outcome outcome = myConverter.convert();
        QMetaObject::invokeMethod(this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void ConversionJob::done(TrackConverter::Outcome outcome)
{
    // The thread has posted its last word; joining is immediate.
    myThread.join();
    emit finished(outcome);
}

} // namespace roamtrace
