#include "roamtrace/maputils/model/ScanPyramid.h"

#include "roamtrace/maputils/model/MapFileGuard.h"
#include "roamtrace/maputils/model/PyramidBuilder.h"

#include "runtime/Job.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QThread>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace roamtrace::maputils {

namespace {

// Reading needs only the TIFF driver: registering every driver (and loading their plugins)
// would cost a first opening some 15 ms and 9 MB.
void initGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MapFileGuard::configureGdal();
        GDALRegister_GTiff();
        // GDAL's block cache would otherwise take a share of the machine's memory.
        GDALSetCacheMax64(8LL << 20);
    });
}

// A build reads the scan with MapFileGuard::SCANDRIVERS and writes through GDAL's own
// (VRT, MEM) ones.
void initGdalForBuilds()
{
    initGdal();
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Opens file with the TIFF driver only, without looking for side files (.ovr, .aux.xml,
// .msk) beside it; null when it is no TIFF or no regular file.
GDALDatasetH openTiff(const QString& file)
{
    const gpsutils::Result<void*> opened = MapFileGuard::openRaster(file, MapFileGuard::TIFFDRIVER, false);
    return opened ? static_cast<GDALDatasetH>(*opened) : nullptr;
}

// Builds run one at a time, queued: they are long and use much of the machine. Touched on the
// application's thread only. The job belongs to the application object, which cancels and
// joins it when it goes.
struct BackgroundBuilds {
    ivu::Job* job = nullptr;
    std::deque<QString> queue;
    QString current;
    int percent = -1;
    std::shared_ptr<std::optional<gpsutils::Problem>> error; // the current build's, written by the worker
    QHash<QString, gpsutils::Problem> failures; // scan, why its last build failed
};

bool& backgroundBuildsOn()
{
    static bool on = true;
    return on;
}

BackgroundBuilds& builds()
{
    static BackgroundBuilds b;
    return b;
}

void startNextBuild()
{
    BackgroundBuilds& b = builds();
    b.percent = -1;
    b.current.clear();
    if (b.queue.empty()) {
        return;
    }
    b.current = b.queue.front();
    b.queue.pop_front();
    b.percent = 0;
    b.error = std::make_shared<std::optional<gpsutils::Problem>>();
    static_cast<void>(b.job->start([scan = b.current, failure = b.error](ivu::Job::Control& control) {
        const gpsutils::Result<void> built = ScanPyramid::build(scan, [&control](int p) {
            control.setProgress(p, 100);
            return !control.isCanceled();
        });
        if (!built && !control.isCanceled()) {
            std::fprintf(stderr, "roamtrace: no overview pyramid for %s: %s\n", qPrintable(scan),
                built.problem().reason().c_str());
            *failure = built.problem().reason().empty() ? gpsutils::Problem(scan.toStdString(), "it could not be built")
                                                        : built.problem();
        }
    }));
}

} // namespace

ScanPyramid::~ScanPyramid()
{
    close();
}

QString ScanPyramid::cachePathFor(const QString& scan)
{
    const QFileInfo info(scan);
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.cache");
    }
    QCryptographicHash key(QCryptographicHash::Sha1);
    key.addData(info.absoluteFilePath().toUtf8());
    key.addData(QByteArrayView("\n", 1));
    key.addData(contentKey(scan));
    key.addData(QByteArrayView(PyramidBuilder::LAYOUT));
    const QString hash = QString::fromLatin1(key.result().toHex().left(24));
    return base + QStringLiteral("/roamtrace/pyramids/") + info.completeBaseName() + QLatin1Char('-') + hash +
        QStringLiteral(".tif");
}

QByteArray ScanPyramid::contentKey(const QString& scan)
{
    // A copy that keeps the name, size and time (cp -p, rsync -a, a card's 2 s clock) still
    // changes the change time or its first or last bytes.
    struct stat st { };
    if (::stat(QFile::encodeName(scan).constData(), &st) != 0) {
        return {};
    }
    QByteArray key = QByteArray::number(static_cast<qint64>(st.st_size)) + ' ' +
        QByteArray::number(static_cast<qint64>(st.st_mtim.tv_sec)) + '.' +
        QByteArray::number(static_cast<qint64>(st.st_mtim.tv_nsec)) + ' ' +
        QByteArray::number(static_cast<qint64>(st.st_ctim.tv_sec)) + '.' +
        QByteArray::number(static_cast<qint64>(st.st_ctim.tv_nsec)) + ' ';
    QFile file(scan);
    if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly)) {
        constexpr qint64 kEnds = 64 * 1024;
        QCryptographicHash ends(QCryptographicHash::Sha1);
        ends.addData(file.read(kEnds));
        if (st.st_size > kEnds && file.seek(std::max<qint64>(kEnds, st.st_size - kEnds))) {
            ends.addData(file.read(kEnds));
        }
        key += ends.result().toHex();
    }
    return key;
}

bool ScanPyramid::isTiledTiff(const QString& scan)
{
    const QString suffix = QFileInfo(scan).suffix().toLower();
    if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff")) {
        return false;
    }
    initGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH ds = openTiff(scan);
    bool tiled = false;
    if (ds && GDALGetRasterCount(ds) > 0) {
        int bx = 0;
        int by = 0;
        GDALGetBlockSize(GDALGetRasterBand(ds, 1), &bx, &by);
        tiled = bx < GDALGetRasterXSize(ds) && by > 1;
    }
    if (ds) {
        GDALClose(ds);
    }
    CPLPopErrorHandler();
    return tiled;
}

gpsutils::Result<void> ScanPyramid::build(const QString& scan, const std::function<bool(int)>& progress)
{
    initGdalForBuilds();
    return PyramidBuilder::build(scan, cachePathFor(scan), progress);
}

void ScanPyramid::buildInBackground(const QString& scan)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no thread to hand the end to; a worker's own reads
    // (a map copied for tiling) never start builds.
    if (app == nullptr || QThread::currentThread() != app->thread() || !backgroundBuildsOn()) {
        return;
    }
    BackgroundBuilds& b = builds();
    if (b.job == nullptr) {
        b.job = new ivu::Job(app);
        QObject::connect(b.job, &ivu::Job::progress, b.job,
            [](qint64 done, qint64 total) { builds().percent = static_cast<int>(done * 100 / total); });
        QObject::connect(b.job, &ivu::Job::finished, b.job, [] {
            // The worker has been joined: its error can be read. Views show it.
            BackgroundBuilds& ended = builds();
            if (ended.error && ended.error->has_value())
                ended.failures.insert(ended.current, **ended.error);
            startNextBuild();
        });
        QObject::connect(b.job, &QObject::destroyed, [] { builds() = BackgroundBuilds(); });
    }
    if (isBuildPending(scan)) {
        return;
    }
    b.failures.remove(scan);
    b.queue.push_back(scan);
    if (!b.job->isRunning()) {
        startNextBuild();
    }
}

int ScanPyramid::buildProgress()
{
    return builds().percent;
}

QString ScanPyramid::buildingScan()
{
    return builds().current;
}

void ScanPyramid::setBackgroundBuilds(bool on)
{
    backgroundBuildsOn() = on;
}

std::optional<gpsutils::Problem> ScanPyramid::buildFailure(const QString& scan)
{
    const BackgroundBuilds& b = builds();
    const auto failed = b.failures.constFind(scan);
    if (failed == b.failures.constEnd())
        return std::nullopt;
    return *failed;
}

bool ScanPyramid::isBuildPending(const QString& scan)
{
    const BackgroundBuilds& b = builds();
    return b.current == scan || std::find(b.queue.begin(), b.queue.end(), scan) != b.queue.end();
}

gpsutils::Result<void> ScanPyramid::open(const QString& scan)
{
    close();
    QString file = scan;
    if (!isTiledTiff(scan)) {
        file = cachePathFor(scan);
        if (!QFileInfo::exists(file)) {
            return gpsutils::Problem(scan.toStdString(), "no overview pyramid yet");
        }
    }
    initGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const gpsutils::Result<void*> opened = MapFileGuard::openRaster(file, MapFileGuard::TIFFDRIVER, false);
    CPLPopErrorHandler();
    if (!opened) {
        return opened.problem();
    }
    auto* ds = static_cast<GDALDatasetH>(*opened);
    myDataset = ds;
    myFile = file;
    mySize = QSize(GDALGetRasterXSize(ds), GDALGetRasterYSize(ds));
    myBands = GDALGetRasterCount(ds);
    if (myBands <= 0) {
        close();
        return gpsutils::Problem(file.toStdString(), "holds no raster band");
    }
    // The reductions by 2, 4, 8... that the file holds, each in blocks of its own size.
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALGetBlockSize(band, &myBlockSizes[0].rwidth(), &myBlockSizes[0].rheight());
    myLevels = 1;
    const int overviews = GDALGetOverviewCount(band);
    for (int i = 0; i < overviews && myLevels < kLevels; ++i) {
        GDALRasterBandH ov = GDALGetOverview(band, i);
        const int shift = myLevels;
        const int expected = (mySize.width() + (1 << shift) - 1) >> shift;
        if (ov == nullptr || std::abs(GDALGetRasterBandXSize(ov) - expected) > 1) {
            break;
        }
        GDALGetBlockSize(ov, &myBlockSizes[shift].rwidth(), &myBlockSizes[shift].rheight());
        ++myLevels;
    }
    return {};
}

void ScanPyramid::close()
{
    if (myDataset) {
        GDALClose(static_cast<GDALDatasetH>(myDataset));
        myDataset = nullptr;
    }
}

QRect ScanPyramid::alignToBlocks(const QRect& region, int shift) const
{
    if (!isOpen() || region.isEmpty()) {
        return region;
    }
    // GDAL reads a reduction the file lacks from the nearest finer one it has.
    const int level = std::clamp(shift, 0, myLevels - 1);
    const QSize block = myBlockSizes[static_cast<std::size_t>(level)];
    if (block.isEmpty()) {
        return region;
    }
    const int ux = block.width() << level;
    const int uy = block.height() << level;
    const int left = region.left() / ux * ux;
    const int top = region.top() / uy * uy;
    const int right = std::min(mySize.width(), (region.right() / ux + 1) * ux);
    const int bottom = std::min(mySize.height(), (region.bottom() / uy + 1) * uy);
    return QRect(left, top, right - left, bottom - top);
}

gpsutils::Result<QImage> ScanPyramid::read(const QRect& source, QSize scaled)
{
    if (!myDataset) {
        return gpsutils::Problem("no overview pyramid open");
    }
    if (source.isEmpty() || scaled.isEmpty()) {
        return gpsutils::Problem(myFile.toStdString(), "an empty region");
    }
    auto* ds = static_cast<GDALDatasetH>(myDataset);
    const bool alpha = myBands == 2 || myBands == 4;
    QImage img(scaled, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    img.fill(0xFF000000u);
    // QImage's 32-bit pixels are B, G, R, A in memory on little-endian machines.
    int map[4] = { 3, 2, 1, 4 };
    int count = 3;
    if (myBands == 1 || myBands == 2) {
        map[0] = map[1] = map[2] = 1;
        map[3] = 2;
    }
    if (alpha) {
        count = 4;
    }
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErr err = CE_None;
    if (myBands >= 3) {
        // All bands in one call: block by block, each JPEG block decoded once for its three
        // bands, where reading band after band decodes each block again once the region's
        // blocks outgrow GDAL's block cache.
        err = GDALDatasetRasterIO(ds, GF_Read, source.x(), source.y(), source.width(), source.height(), img.bits(),
            scaled.width(), scaled.height(), GDT_Byte, count, map, 4, static_cast<int>(img.bytesPerLine()), 1);
    } else {
        for (int i = 0; i < count && err == CE_None; ++i) {
            err = GDALRasterIO(GDALGetRasterBand(ds, map[i]), GF_Read, source.x(), source.y(), source.width(),
                source.height(), img.bits() + i, scaled.width(), scaled.height(), GDT_Byte, 4,
                static_cast<int>(img.bytesPerLine()));
        }
    }
    CPLPopErrorHandler();
    if (err != CE_None) {
        const char* msg = CPLGetLastErrorMsg();
        return gpsutils::Problem(myFile.toStdString(), msg && *msg ? msg : "its pixels cannot be read");
    }
    return alpha ? img.convertToFormat(QImage::Format_ARGB32_Premultiplied) : img;
}

} // namespace roamtrace::maputils
