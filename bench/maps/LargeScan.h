#pragma once

#include "tests/support/SyntheticMap.h"

#include <QImage>
#include <QImageWriter>
#include <QPoint>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace roamtrace::bench {

// The map benchmarks' 20000 x 20000 baseline JPEG scan with its reference file, in dir (made
// once; later runs find "ready"). Qt encodes whole images, so making it takes about 1.2 GB of
// memory once, in the benchmark's own process. program names the benchmark in a failure.
inline constexpr int LARGESCAN = 20000;

inline void makeLargeScan(const std::filesystem::path& dir, const char* program)
{
    namespace fs = std::filesystem;
    if (fs::exists(dir / "ready")) {
        return;
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    constexpr int n = LARGESCAN;
    QImage scan(n, n, QImage::Format_RGB888);
    std::mt19937 rng(11);
    for (int y = 0; y < n; ++y) {
        auto* line = scan.scanLine(y);
        for (int x = 0; x < n; ++x) {
            const int h = ((x * 3 + y * 5) / 97 + (x ^ y) / 211) & 0xff;
            const int grain = static_cast<int>(rng() & 0x0f);
            const bool grid = x % 512 == 0 || y % 512 == 0;
            line[3 * x] = static_cast<uchar>(grid ? 20 : 180 + (h & 0x3f) - grain);
            line[3 * x + 1] = static_cast<uchar>(grid ? 20 : 200 - ((h >> 2) & 0x3f) + grain);
            line[3 * x + 2] = static_cast<uchar>(grid ? 120 : 150 + ((x / 37 + y / 53) & 0x3f));
        }
    }
    QImageWriter writer(QString::fromStdString((dir / "large.jpg").string()), "jpeg");
    writer.setQuality(80);
    if (!writer.write(scan)) {
        std::fprintf(stderr, "%s: cannot write the large JPEG: %s\n", program, qPrintable(writer.errorString()));
        std::exit(1);
    }
    roamtrace::testsupport::SyntheticMap truth(46.2, 7.3, n, n, 2.0);
    truth.writeReference((dir / "large.mpr").string(), "large.jpg", { QPoint(100, 100), QPoint(19800, 19900) });
    std::ofstream(dir / "ready") << "ok\n";
}

} // namespace roamtrace::bench
