/*
 * Gives fast reads of any part of a large scan at any scale, from a tiled TIFF with reduced copies
 * inside. A scan that is already a tiled TIFF is opened as it stands; for others build makes a
 * pyramid in the user's cache folder, and open returns false until it exists. buildInBackground
 * queues such builds on one job, whose finished signal starts the next. The queue state in
 * builds() belongs to the application's thread, while build itself works on its arguments alone
 * and may run elsewhere. GDAL is set up on first use.
 */
#include "roamtrace/maputils/ScanPyramid.h"

#include "runtime/Job.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace roamtrace::maputils {

namespace {

// Every path that opens a dataset comes through here first; call_once lets the application's
// thread and the job arrive together. With PAM off, GDAL writes no .aux.xml files beside the
// scans.
void initGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        // GDAL's block cache would otherwise take a share of the machine's memory.
        GDALSetCacheMax64(8LL << 20);
    });
}

// data points to a std::function that must outlive the GDAL call. The fraction is cut, not
// rounded: 0.429 is reported as 42. A null pointer or an empty function means that nobody wants to
// stop the work.
int toPercent(double complete, const char*, void* data)
{
    const auto* progress = static_cast<const std::function<bool(int)>*>(data);
    // FALSE makes GDAL stop; the partial pyramid is then removed.
    return progress == nullptr || !*progress || (*progress)(static_cast<int>(complete * 100.0)) ? TRUE : FALSE;
}

// Builds run one at a time, queued: they are long and use much of the machine. Touched on the
// application's thread only. The job belongs to the application object, which cancels and
// joins it when it goes.
struct BackgroundBuilds {
    // Null until the first build is asked for, and again once the job is destroyed.
    ivu::Job* job = nullptr;
    std::deque<QString> queue;
    // Empty, with percent at -1, while nothing is being built.
    QString current;
    int percent = -1;
};

BackgroundBuilds& builds()
{
    static BackgroundBuilds b;
    return b;
}

// Called when a scan is queued while the job is idle, and again from the job's finished signal, so
// the queue drains one scan at a time. An empty queue leaves the idle state set just above the
// test.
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
    // The scan's name is captured by copy, because b.current changes on the application's thread.
    // Both callbacks use control and stay within this call.
    static_cast<void>(b.job->start([scan = b.current](ivu::Job::Control& control) {
        QString error;
        const bool built = ScanPyramid::build(
            scan,
            [&control](int p) {
                control.setProgress(p, 100);
                return !control.isCanceled();
            },
            &error);
        // A canceled build also returns false, but it is no failure to report.
        if (!built && !control.isCanceled()) {
            std::fprintf(stderr, "roamtrace: no overview pyramid for %s: %s\n", qPrintable(scan), qPrintable(error));
        }
    }));
}

} // namespace

ScanPyramid::~ScanPyramid()
{
    close();
}

// The name depends on the scan's absolute path, size and modification time, so an altered scan
// gets a new pyramid instead of a stale one. open and build must both use this function to agree
// on the file. The line feeds keep the parts of the key apart.
QString ScanPyramid::cachePathFor(const QString& scan)
{
    const QFileInfo info(scan);
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.cache");
    }
    const QByteArray key = (info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) +
                            QLatin1Char('\n') +
                            QString::number(info.lastModified().toMSecsSinceEpoch()))
                               .toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(24));
    return base + QStringLiteral("/roamtrace/pyramids/") + info.completeBaseName() + QLatin1Char('-') +
           hash + QStringLiteral(".tif");
}

// The suffix is tested first, which spares opening other formats. A striped TIFF has blocks as
// wide as the image, so 10000 x 16 blocks in a scan 10000 wide are not tiles, while 256 x 256
// blocks are. An image narrower than its tiles counts as untiled and takes the way through the
// cache.
bool ScanPyramid::isTiledTiff(const QString& scan)
{
    const QString suffix = QFileInfo(scan).suffix().toLower();
    if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff")) {
        return false;
    }
    initGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const QByteArray path = scan.toLocal8Bit();
    GDALDatasetH ds = GDALOpen(path.constData(), GA_ReadOnly);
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

bool ScanPyramid::build(const QString& scan, const std::function<bool(int)>& progress, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    const QString target = cachePathFor(scan);
    // The name already covers the scan's size and time, so a file found here is up to date;
    // progress is not called in this case.
    if (QFileInfo::exists(target)) {
        return true;
    }
    if (!QDir().mkpath(QFileInfo(target).path())) {
        return fail(QStringLiteral("cannot make the cache folder %1").arg(QFileInfo(target).path()));
    }
    initGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const QByteArray path = scan.toLocal8Bit();
    GDALDatasetH src = GDALOpen(path.constData(), GA_ReadOnly);
    if (!src) {
        CPLPopErrorHandler();
        return fail(QString::fromUtf8(CPLGetLastErrorMsg()));
    }
    const int bands = GDALGetRasterCount(src);
    // A palette index cannot be averaged or JPEG-compressed sensibly, so a paletted scan is
    // expanded to four bands. Those, like scans with two or four bands, take lossless DEFLATE;
    // plain grey or three-band scans take JPEG.
    const bool paletted = bands == 1 && GDALGetRasterColorTable(GDALGetRasterBand(src, 1));
    const bool opaque = !paletted && (bands == 1 || bands == 3);
    // A tiled copy first: translating reads the scan from top to bottom, which every format
    // (JPEG, PNG, striped TIFF) does in one pass; the reductions are then made from its tiles.
    CPLStringList args;
    for (const char* a : {"-of", "GTiff", "-co", "TILED=YES", "-co", "BLOCKXSIZE=512", "-co",
                          "BLOCKYSIZE=512", "-co", "BIGTIFF=IF_SAFER"}) {
        args.AddString(a);
    }
    if (paletted) {
        args.AddString("-expand");
        args.AddString("rgba");
    }
    args.AddString("-co");
    args.AddString(opaque ? "COMPRESS=JPEG" : "COMPRESS=DEFLATE");
    if (opaque && bands == 3) {
        args.AddString("-co");
        args.AddString("PHOTOMETRIC=YCBCR");
    }
    // Built under a temporary name: only a complete pyramid ever bears the final one.
    const QString part = target + QStringLiteral(".part");
    // A part file left by an interrupted build would otherwise be in the way.
    QFile::remove(part);
    // The copy takes the first 70 percent and the reductions the rest: halfway through the copy
    // shows 35, halfway through the reductions 85.
    std::function<bool(int)> first = [&progress](int p) { return !progress || progress(p * 7 / 10); };
    GDALTranslateOptions* opts = GDALTranslateOptionsNew(args.List(), nullptr);
    GDALTranslateOptionsSetProgress(opts, toPercent, &first);
    // libjpeg refuses a very wide scan under its default working-memory limit ("backing
    // store not supported"); the build reads it once, in one pass.
    CPLSetThreadLocalConfigOption("JPEGMEM", "4000M");
    int usageError = FALSE;
    const QByteArray partName = part.toLocal8Bit();
    // Clears older errors, so that the error type tested below tells of this translation. A
    // dataset can be returned although an error was raised on the way; warnings do not count as
    // failure.
    CPLErrorReset();
    GDALDatasetH out = GDALTranslate(partName.constData(), src, opts, &usageError);
    GDALTranslateOptionsFree(opts);
    CPLSetThreadLocalConfigOption("JPEGMEM", nullptr);
    bool ok = out != nullptr && CPLGetLastErrorType() < CE_Failure;
    if (ok) {
        int levels[6] = {2, 4, 8, 16, 32, 64};
        int count = 0;
        // Adds reductions as long as the longer side keeps at least 256 pixels. For 10000 pixels
        // the factors 2 to 32 are used (10000 / 32 = 312) and 64 is not (156). A scan under 512
        // pixels gets none, and that is a success.
        while (count < 6 && std::max(GDALGetRasterXSize(out), GDALGetRasterYSize(out)) / levels[count] >= 256) {
            ++count;
        }
        std::function<bool(int)> second = [&progress](int p) { return !progress || progress(70 + p * 3 / 10); };
        // These settings hold for this thread and are cleared after the call, so they do not leak
        // into later GDAL work on it.
        CPLSetThreadLocalConfigOption("COMPRESS_OVERVIEW", opaque ? "JPEG" : "DEFLATE");
        CPLSetThreadLocalConfigOption("PHOTOMETRIC_OVERVIEW", opaque && bands == 3 ? "YCBCR" : nullptr);
        ok = count == 0 || GDALBuildOverviews(out, "AVERAGE", count, levels, 0, nullptr, toPercent, &second) == CE_None;
        CPLSetThreadLocalConfigOption("COMPRESS_OVERVIEW", nullptr);
        CPLSetThreadLocalConfigOption("PHOTOMETRIC_OVERVIEW", nullptr);
    }
    // Taken before the datasets are closed, since closing may replace the last message.
    const QString why = QString::fromUtf8(CPLGetLastErrorMsg());
    if (out) {
        GDALClose(out);
    }
    GDALClose(src);
    CPLPopErrorHandler();
    // The rename must follow GDALClose, which writes out what GDAL still holds in memory. After a
    // failure or a cancel the part file is removed, and the next build starts afresh.
    if (!ok || !QFile::rename(part, target)) {
        QFile::remove(part);
        return fail(why.isEmpty() ? QStringLiteral("cannot write %1").arg(target) : why);
    }
    if (progress) {
        static_cast<void>(progress(100)); // complete: nothing left to stop
    }
    return true;
}

void ScanPyramid::buildInBackground(const QString& scan)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no thread to hand the end to; a worker's own reads
    // (a map copied for tiling) never start builds.
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return;
    }
    BackgroundBuilds& b = builds();
    if (b.job == nullptr) {
        b.job = new ivu::Job(app);
        // Builds report p of 100, so the formula gives the same p back.
        QObject::connect(b.job, &ivu::Job::progress, b.job,
                         [](qint64 done, qint64 total) { builds().percent = static_cast<int>(done * 100 / total); });
        QObject::connect(b.job, &ivu::Job::finished, b.job, [] { startNextBuild(); });
        // Resets the whole state, queue included, so that no pointer to the dead job remains.
        QObject::connect(b.job, &QObject::destroyed, [] { builds() = BackgroundBuilds(); });
    }
    // A scan being built or waiting is not queued twice. One finished earlier may come again;
    // build then returns as soon as it finds the file.
    if (b.current == scan || std::find(b.queue.begin(), b.queue.end(), scan) != b.queue.end()) {
        return;
    }
    b.queue.push_back(scan);
    // While the job runs, its finished signal will fetch the new entry.
    if (!b.job->isRunning()) {
        startNextBuild();
    }
}

// -1 while nothing is being built. Like buildingScan, to be called on the application's thread,
// where the state changes.
int ScanPyramid::buildProgress()
{
    return builds().percent;
}

QString ScanPyramid::buildingScan()
{
    return builds().current;
}

bool ScanPyramid::open(const QString& scan)
{
    // Closing first means that a failed open leaves no earlier scan behind to be read by mistake.
    close();
    QString file = scan;
    if (!isTiledTiff(scan)) {
        file = cachePathFor(scan);
        if (!QFileInfo::exists(file)) {
            return false;
        }
    }
    // Needed here as well: isTiledTiff returns before its own set-up when the suffix is not a
    // TIFF's.
    initGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const QByteArray path = file.toLocal8Bit();
    auto* ds = GDALOpen(path.constData(), GA_ReadOnly);
    CPLPopErrorHandler();
    if (!ds) {
        return false;
    }
    myDataset = ds;
    mySize = QSize(GDALGetRasterXSize(ds), GDALGetRasterYSize(ds));
    myBands = GDALGetRasterCount(ds);
    return myBands > 0;
}

// May be called repeatedly; the null pointer also makes read return a null image.
void ScanPyramid::close()
{
    if (myDataset) {
        GDALClose(static_cast<GDALDatasetH>(myDataset));
        myDataset = nullptr;
    }
}

// Fills an image of size scaled from the source rectangle, in full-size pixels. GDAL takes the
// data from a suitable reduction when scaled is smaller: 4096 pixels read into 512 can come from
// the factor 8. Nothing open or an empty size gives a null image with error untouched; a failed
// read gives a null image with GDAL's message.
QImage ScanPyramid::read(const QRect& source, QSize scaled, QString* error)
{
    if (!myDataset || source.isEmpty() || scaled.isEmpty()) {
        return {};
    }
    auto* ds = static_cast<GDALDatasetH>(myDataset);
    const bool alpha = myBands == 2 || myBands == 4;
    QImage img(scaled, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Without an alpha band the fourth byte of each pixel is not written below, and RGB32 expects
    // it to be 0xFF.
    img.fill(0xFF000000u);
    // QImage's 32-bit pixels are B, G, R, A in memory on little-endian machines.
    int map[4] = {3, 2, 1, 4};
    int count = 3;
    // Grey goes into all three colour bytes, and band 2, if there is one, is the alpha.
    if (myBands == 1 || myBands == 2) {
        map[0] = map[1] = map[2] = 1;
        map[3] = 2;
    }
    if (alpha) {
        count = 4;
    }
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErr err = CE_None;
    for (int i = 0; i < count && err == CE_None; ++i) {
        // Each band is written into its own byte of the pixels: it starts at byte i and steps 4
        // bytes per pixel and bytesPerLine per row, which includes any padding.
        err = GDALRasterIO(GDALGetRasterBand(ds, map[i]), GF_Read, source.x(), source.y(), source.width(),
                           source.height(), img.bits() + i, scaled.width(), scaled.height(), GDT_Byte, 4,
                           static_cast<int>(img.bytesPerLine()));
    }
    CPLPopErrorHandler();
    if (err != CE_None) {
        if (error) {
            *error = QString::fromUtf8(CPLGetLastErrorMsg());
        }
        return {};
    }
    return alpha ? img.convertToFormat(QImage::Format_ARGB32_Premultiplied) : img;
}

} // namespace roamtrace::maputils
