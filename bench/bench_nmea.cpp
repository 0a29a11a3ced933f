// The NMEA decoder alone: GGA, RMC and three GSV per second of a 1 Hz receiver, fed in chunks of
// the reading buffer's size through the reading loop's stream buffer.

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"
#include "tests/support/NmeaSentence.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using roamtrace::gpsutils::GpsStatus;
using roamtrace::gpsutils::NMEADecoder;
using roamtrace::gpsutils::NMEAStreamBuffer;
using roamtrace::gpsutils::ReceiverEvent;

std::string makeLog(std::size_t bytes)
{
    std::string log;
    char b[160];
    for (int s = 0; log.size() < bytes; ++s) {
        const int t = s % 86400;
        const double lat = 4807.038 + (s % 5000) * 0.0001;
        std::snprintf(b, sizeof b, "GPGGA,%02d%02d%02d.00,%09.4f,N,01131.000,E,1,08,0.9,%.1f,M,46.9,M,,", t / 3600,
            t / 60 % 60, t % 60, lat, 500.0 + s % 100);
        log += roamtrace::testing::nmea(b);
        std::snprintf(b, sizeof b, "GPRMC,%02d%02d%02d.00,A,%09.4f,N,01131.000,E,022.4,084.4,140305,003.1,W", t / 3600,
            t / 60 % 60, t % 60, lat);
        log += roamtrace::testing::nmea(b);
        log += roamtrace::testing::nmea("GPGSV,3,1,10,16,74,173,27,23,42,310,21,31,40,066,23,32,39,218,22");
        log += roamtrace::testing::nmea("GPGSV,3,2,10,20,38,248,21,13,16,310,,06,15,156,,29,15,048,16");
        log += roamtrace::testing::nmea("GPGSV,3,3,10,03,08,171,,14,06,129,");
    }
    return log;
}

struct Count : roamtrace::gpsutils::ReceiverListener {
    long fixes = 0;
    void onEvent(const ReceiverEvent& e) override { fixes += e.type == ReceiverEvent::NEWPOINT ? 1 : 0; }
};

void BM_DecodeNMEA(benchmark::State& state)
{
    static const std::string log = makeLog(8 << 20);
    std::atomic<GpsStatus> status{ NMEADecoder::STATUS_OK };
    NMEADecoder decoder(status, nullptr);
    Count count;
    decoder.setListener(&count);
    NMEAStreamBuffer buffer(1024); // the reading loop's size
    for (auto _ : state) {
        buffer.feed(log, decoder);
        buffer.clear();
        decoder.restart();
    }
    benchmark::DoNotOptimize(count.fixes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_DecodeNMEA)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
