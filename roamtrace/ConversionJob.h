#pragma once

#include "roamtrace/gpsutils/convert/TrackConverter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

namespace roamtrace {

// Runs one TrackConverter on a thread of its own so that the window keeps repainting during
// a long conversion. Progress and the outcome come back as signals on the thread that owns
// the job (the UI thread); the converter is not touched there until finished().
class ConversionJob : public QObject {
    Q_OBJECT
public:
    explicit ConversionJob(QObject* parent = nullptr);
    ~ConversionJob() override; // waits for a conversion still running

    // Starts converting; false when a conversion is still running.
    bool start(const gpsutils::TrackConverter& converter);
    bool isRunning() const { return myThread.joinable(); }
    // The converter as the last conversion left it (outcome, message, counts).
    const gpsutils::TrackConverter& converter() const { return myConverter; }

signals:
    // Whole percent of the stage done; sent when the percentage changes.
    void progress(gpsutils::TrackConverter::Stage stage, int percent);
    void finished(gpsutils::TrackConverter::Outcome outcome);

private:
    void done(gpsutils::TrackConverter::Outcome outcome);

    gpsutils::TrackConverter myConverter;
    std::thread myThread;
    std::atomic<int> myLastReport{-1}; // stage * 1000 + percent last posted
};

} // namespace roamtrace
