#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace roamtrace::gpsutils {

// Replays a recorded receiver stream. Two formats are recognised at open, by their content
// (StreamKindDetector); anything else is refused with the reason:
// - the capture file: chunks of 4 upper-case hexadecimal digits n, then n bytes as received;
// - plain NMEA text, sentences anywhere in its lines (among junk and binary frames); "#"
//   comment lines are skipped and every 8 lines make one chunk.
// Paced, one chunk comes every chunkIntervalMs; the end of the file is a failure, so that the
// connection starts over from the beginning, unless the replay is made not to loop. Fast,
// chunks come at once. Fast or not looping, the end of the file ends the stream.
class ReplayFilePort : public GPSPort {
public:
    static constexpr int CHUNK_INTERVAL_MS = 1000;
    static constexpr int LINES_PER_CHUNK = 8;

    ReplayFilePort(std::filesystem::path file, bool fast, int chunkIntervalMs = CHUNK_INTERVAL_MS, bool loops = true);
    ~ReplayFilePort() override;

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override;
    std::string describe() const override { return myFile.string(); }
    bool deliversChunks() const override { return true; }

    bool failedAtItsEnd() const override { return isAtEnd; }

    bool isTextFormat() const { return isText; }

    bool isRecording() const override { return true; }
    // Reads the file ahead, apart from the replay, to its first date (once per port).
    std::optional<std::chrono::sys_days> firstDay() override;

private:
    bool isAtEnd = false;
    [[nodiscard]] ReadStatus endOfFile(std::string& error, const char* what);
    bool refill(); // false at the end of the file
    std::size_t readBytes(char* b, std::size_t n);
    std::size_t readText(char* b, std::size_t capacity);

    std::filesystem::path myFile;
    bool isFast;
    bool isLooping;
    int myInterval;
    std::FILE* myStream = nullptr;
    bool isText = false;
    bool atLineStart = true;
    long pending = 0; // bytes still to read of the current capture chunk
    static constexpr std::size_t BLOCK = std::size_t{ 64 } * 1024;
    char myBlock[BLOCK];
    std::size_t myPos = 0;
    std::size_t myEnd = 0;

    bool hasReadAhead = false;
    std::optional<std::chrono::sys_days> myFirstDay;

    std::mutex myMutex;
    std::condition_variable myWake;
    std::atomic<bool> isInterrupted{ false };
};

} // namespace roamtrace::gpsutils
