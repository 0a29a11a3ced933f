#include "roamtrace/maputils/model/PyramidBuilder.h"

#include "roamtrace/maputils/model/MapFileGuard.h"

#include "runtime/PartFileRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::maputils {

namespace {

constexpr int kReductions[6] = { 2, 4, 8, 16, 32, 64 };

int reductionsFor(int width, int height)
{
    int count = 0;
    while (count < 6 && std::max(width, height) / kReductions[count] >= PyramidBuilder::BLOCK) {
        ++count;
    }
    return count;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The first failure GDAL reports on this thread while it is pushed, closing included.
class GdalErrors {
public:
    GdalErrors() { CPLPushErrorHandlerEx(collect, this); }
    ~GdalErrors() { CPLPopErrorHandler(); }
    GdalErrors(const GdalErrors&) = delete;
    GdalErrors& operator=(const GdalErrors&) = delete;
    const QString& first() const { return myFirst; }

private:
    static void CPL_STDCALL collect(CPLErr cls, CPLErrorNum, const char* message)
    {
        auto* self = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
        if (self && cls >= CE_Failure && self->myFirst.isEmpty()) {
            self->myFirst = QString::fromUtf8(message);
        }
    }
    QString myFirst;
};

// A file descriptor closed when it goes (a lock file's closing releases its lock).
class Descriptor {
public:
    explicit Descriptor(int fd) : myFd(fd) { }
    ~Descriptor()
    {
        if (myFd >= 0) {
            ::close(myFd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return myFd; }

private:
    int myFd;
};

// Flushes file (or a folder) to the disk; empty or why not.
QString syncPath(const QString& path, bool folder)
{
    const Descriptor fd(::open(path.toLocal8Bit().constData(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        return QStringLiteral("cannot sync %1: %2").arg(path, systemError(errno));
    }
    return {};
}

struct Progress {
    const std::function<bool(int)>* user = nullptr;
    int from = 0;
    int span = 100;
    bool stopped = false;
};

int toPercent(double complete, const char*, void* data)
{
    auto* p = static_cast<Progress*>(data);
    if (p->stopped) {
        return FALSE;
    }
    if (p->user && *p->user && !(*p->user)(p->from + static_cast<int>(complete * p->span))) {
        // GDAL does not always pass a stop on: the build looks at this flag itself.
        p->stopped = true;
        return FALSE;
    }
    return TRUE;
}

// The GDAL block of band at (bx, by) lies within a file of fileSize bytes; empty or why not.
QString blockPresent(GDALRasterBandH band, int bx, int by, long long fileSize)
{
    char key[64];
    std::snprintf(key, sizeof key, "BLOCK_OFFSET_%d_%d", bx, by);
    const char* offset = GDALGetMetadataItem(band, key, "TIFF");
    std::snprintf(key, sizeof key, "BLOCK_SIZE_%d_%d", bx, by);
    const char* size = GDALGetMetadataItem(band, key, "TIFF");
    const long long o = offset ? std::atoll(offset) : 0;
    const long long s = size ? std::atoll(size) : 0;
    if (o <= 0 || s <= 0 || o + s > fileSize) {
        return QStringLiteral("block %1, %2 is missing or lies past the end of the file").arg(bx).arg(by);
    }
    return {};
}

// Removes the temporary files that builders of target killed before they could (they never
// hold target's lock any more: whoever holds it now is the only builder).
void removeStaleParts(const QString& target)
{
    const QFileInfo info(target);
    const QDir dir = info.dir();
    for (const QString& name :
        dir.entryList({ info.fileName() + QStringLiteral(".*.part") }, QDir::Files | QDir::Hidden)) {
        QFile::remove(dir.filePath(name));
    }
}

// Copies src into the tiled TIFF out by strips of one row of blocks, read from the top down:
// every format (JPEG, PNG, striped TIFF) reads that in one pass, and no more than a strip and a
// row of blocks is held. A paletted scan is expanded to RGBA. Empty or why not.
QString copyByStrips(GDALDatasetH src, GDALDatasetH out, const GdalErrors& errors, Progress& progress)
{
    const int width = GDALGetRasterXSize(src);
    const int height = GDALGetRasterYSize(src);
    const int bands = GDALGetRasterCount(src);
    const int outBands = GDALGetRasterCount(out);
    GDALColorTableH palette = bands == 1 ? GDALGetRasterColorTable(GDALGetRasterBand(src, 1)) : nullptr;
    std::array<std::array<unsigned char, 4>, 256> colours{};
    if (palette) {
        for (int i = 0; i < std::min(256, GDALGetColorEntryCount(palette)); ++i) {
            const GDALColorEntry* e = GDALGetColorEntry(palette, i);
            colours[static_cast<std::size_t>(i)] = { static_cast<unsigned char>(e->c1),
                static_cast<unsigned char>(e->c2), static_cast<unsigned char>(e->c3),
                static_cast<unsigned char>(e->c4) };
        }
    }
    const auto stripPixels = static_cast<std::size_t>(width) * PyramidBuilder::BLOCK;
    std::vector<unsigned char> strip(stripPixels * static_cast<std::size_t>(outBands));
    std::vector<unsigned char> indexes(palette ? stripPixels : 0);
    const GSpacing pixel = outBands;
    const GSpacing line = static_cast<GSpacing>(width) * outBands;
    for (int y = 0; y < height; y += PyramidBuilder::BLOCK) {
        const int rows = std::min(PyramidBuilder::BLOCK, height - y);
        CPLErr err = CE_None;
        if (palette) {
            err = GDALRasterIO(
                GDALGetRasterBand(src, 1), GF_Read, 0, y, width, rows, indexes.data(), width, rows, GDT_Byte, 0, 0);
            for (std::size_t i = 0; err == CE_None && i < static_cast<std::size_t>(width) * rows; ++i) {
                std::copy_n(colours[indexes[i]].begin(), 4, strip.begin() + static_cast<std::ptrdiff_t>(i * 4));
            }
        } else {
            err = GDALDatasetRasterIOEx(src, GF_Read, 0, y, width, rows, strip.data(), width, rows, GDT_Byte, outBands,
                nullptr, pixel, line, 1, nullptr);
        }
        if (err != CE_None) {
            return QStringLiteral("cannot read rows %1 to %2 of the scan: %3")
                .arg(y)
                .arg(y + rows - 1)
                .arg(errors.first());
        }
        if (GDALDatasetRasterIOEx(out, GF_Write, 0, y, width, rows, strip.data(), width, rows, GDT_Byte, outBands,
                nullptr, pixel, line, 1, nullptr) != CE_None ||
            !errors.first().isEmpty()) {
            return QStringLiteral("write failed");
        }
        if (!toPercent(static_cast<double>(y + rows) / height, nullptr, &progress)) {
            return QStringLiteral("stopped");
        }
    }
    return {};
}

// Writes the pyramid of src into part; empty or why not.
QString writePyramid(GDALDatasetH src, const QString& part, const std::function<bool(int)>& progress)
{
    const int bands = GDALGetRasterCount(src);
    const bool paletted = bands == 1 && GDALGetRasterColorTable(GDALGetRasterBand(src, 1));
    const bool opaque = !paletted && (bands == 1 || bands == 3);
    // Small blocks keep what a frame decodes close to what it draws (a 480 x 640 view touches
    // 12 to 16 blocks of 256 px, twice the pixels of its own at most).
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", QByteArray::number(PyramidBuilder::BLOCK).constData());
    options.SetNameValue("BLOCKYSIZE", QByteArray::number(PyramidBuilder::BLOCK).constData());
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    options.SetNameValue("INTERLEAVE", "PIXEL");
    options.SetNameValue("COMPRESS", opaque ? "JPEG" : "DEFLATE");
    if (opaque && bands == 3) {
        options.SetNameValue("PHOTOMETRIC", "YCBCR");
    }
    if (opaque) {
        // GDAL's default quality, named: without it a JPEG scan's DCT blocks are copied as they
        // stand, which reads the whole scan's coefficients into memory (1.2 GB for 20000 x
        // 20000 px) and puts blocks of another size than 256 px in the pyramid.
        options.SetNameValue("JPEG_QUALITY", "75");
    }
    GdalErrors errors;
    const QByteArray partName = part.toLocal8Bit();
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    Progress first{ &progress, 0, 70, false };
    QString why;
    GDALDatasetH out = nullptr;
    if (paletted) {
        out = GDALCreate(
            gtiff, partName.constData(), GDALGetRasterXSize(src), GDALGetRasterYSize(src), 4, GDT_Byte, options.List());
        why = out ? copyByStrips(src, out, errors, first) : QStringLiteral("write failed");
    } else {
        // Swaths of whole rows of blocks: the scan is read in one pass from the top down (a
        // JPEG read by narrower windows is decoded whole into memory) and no block is
        // written twice. The copy (not a creation and a write) pads the blocks at the right
        // and bottom edges as JPEG needs, without a seam of dark pixels.
        const QByteArray swath =
            QByteArray::number(static_cast<qint64>(GDALGetRasterXSize(src)) * PyramidBuilder::BLOCK * bands);
        CPLSetThreadLocalConfigOption("GDAL_SWATH_SIZE", swath.constData());
        out = GDALCreateCopy(gtiff, partName.constData(), src, FALSE, options.List(), toPercent, &first);
        CPLSetThreadLocalConfigOption("GDAL_SWATH_SIZE", nullptr);
        if (!out) {
            why = QStringLiteral("write failed");
        }
    }
    Progress second{ &progress, 70, 25, false };
    if (why.isEmpty()) {
        const int count = reductionsFor(GDALGetRasterXSize(out), GDALGetRasterYSize(out));
        int levels[6];
        std::copy(std::begin(kReductions), std::end(kReductions), levels);
        CPLSetThreadLocalConfigOption("COMPRESS_OVERVIEW", opaque ? "JPEG" : "DEFLATE");
        CPLSetThreadLocalConfigOption("PHOTOMETRIC_OVERVIEW", opaque && bands == 3 ? "YCBCR" : nullptr);
        if (count > 0 && GDALBuildOverviews(out, "AVERAGE", count, levels, 0, nullptr, toPercent, &second) != CE_None) {
            why = QStringLiteral("write failed");
        }
        CPLSetThreadLocalConfigOption("COMPRESS_OVERVIEW", nullptr);
        CPLSetThreadLocalConfigOption("PHOTOMETRIC_OVERVIEW", nullptr);
    }
    if (out) {
        // Writes what is left (the last blocks, the directories): its failures count too.
        GDALClose(out);
    }
    if (first.stopped || second.stopped) {
        return QStringLiteral("stopped");
    }
    if (!errors.first().isEmpty()) {
        return QStringLiteral("cannot write %1: %2").arg(part, errors.first());
    }
    if (!why.isEmpty()) {
        return why.startsWith(QStringLiteral("cannot read")) ? why : QStringLiteral("cannot write %1").arg(part);
    }
    return {};
}

} // namespace

gpsutils::Result<void> PyramidBuilder::check(const QString& target, int width, int height, int levels)
{
    const auto fail = [&target](
                          const QString& why) { return gpsutils::Problem(target.toStdString(), why.toStdString()); };
    GdalErrors errors;
    const gpsutils::Result<void*> opened = MapFileGuard::openRaster(target, MapFileGuard::TIFFDRIVER, false);
    if (!opened) {
        return fail(QStringLiteral("cannot read it back: %1").arg(errors.first()));
    }
    auto* ds = static_cast<GDALDatasetH>(*opened);
    const long long fileSize = QFileInfo(target).size();
    QString why;
    GDALRasterBandH base = GDALGetRasterBand(ds, 1);
    if (GDALGetRasterXSize(ds) != width || GDALGetRasterYSize(ds) != height || base == nullptr) {
        why = QStringLiteral("it is not of the scan's size");
    } else if (GDALGetOverviewCount(base) != levels) {
        why = QStringLiteral("it holds %1 reductions of %2").arg(GDALGetOverviewCount(base)).arg(levels);
    }
    std::vector<unsigned char> block;
    for (int level = -1; level < levels && why.isEmpty(); ++level) {
        GDALRasterBandH band = level < 0 ? base : GDALGetOverview(base, level);
        int bx = 0;
        int by = 0;
        GDALGetBlockSize(band, &bx, &by);
        if (bx <= 0 || by <= 0) {
            why = QStringLiteral("level %1 has no blocks").arg(level + 1);
            break;
        }
        const int nx = (GDALGetRasterBandXSize(band) + bx - 1) / bx;
        const int ny = (GDALGetRasterBandYSize(band) + by - 1) / by;
        for (int y = 0; y < ny && why.isEmpty(); ++y) {
            for (int x = 0; x < nx && why.isEmpty(); ++x) {
                why = blockPresent(band, x, y, fileSize);
            }
        }
        // The last block written: a write that failed unnoticed shows when it is decoded.
        block.resize(static_cast<std::size_t>(bx) * static_cast<std::size_t>(by) *
            static_cast<std::size_t>(GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band))));
        if (why.isEmpty() && GDALReadBlock(band, nx - 1, ny - 1, block.data()) != CE_None) {
            why = QStringLiteral("its last block cannot be read: %1").arg(errors.first());
        }
        if (!why.isEmpty() && level >= 0) {
            why = QStringLiteral("reduction by %1: %2").arg(kReductions[level]).arg(why);
        }
    }
    GDALClose(ds);
    if (!why.isEmpty()) {
        return fail(why);
    }
    return {};
}

gpsutils::Result<void> PyramidBuilder::build(
    const QString& scan, const QString& target, const std::function<bool(int)>& progress)
{
    auto fail = [&scan](const QString& why) { return gpsutils::Problem(scan.toStdString(), why.toStdString()); };
    if (QFileInfo::exists(target)) {
        return {};
    }
    const QString folder = QFileInfo(target).path();
    if (!QDir().mkpath(folder)) {
        return fail(QStringLiteral("cannot make the cache folder %1").arg(folder));
    }
    const QString lockName = target + QStringLiteral(".lock");
    const Descriptor lock(::open(lockName.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.get() < 0) {
        return fail(QStringLiteral("cannot open %1: %2").arg(lockName, systemError(errno)));
    }
    // Another builder holds the lock: wait for its end, still stoppable.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return fail(QStringLiteral("cannot lock %1: %2").arg(lockName, systemError(errno)));
        }
        if (progress && !progress(0)) {
            return fail(QStringLiteral("stopped"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (QFileInfo::exists(target)) {
        return {}; // the other builder's, whole: it was renamed into place
    }
    removeStaleParts(target);

    const gpsutils::Result<void*> opened = MapFileGuard::openRaster(scan, MapFileGuard::SCANDRIVERS, false);
    if (!opened) {
        return fail(QString::fromStdString(opened.problem().reason()));
    }
    auto* src = static_cast<GDALDatasetH>(*opened);
    const int width = GDALGetRasterXSize(src);
    const int height = GDALGetRasterYSize(src);
    const QString part = QStringLiteral("%1.%2-%3.part")
                             .arg(target)
                             .arg(::getpid())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const ivu::PartFileRegistry::Entry removedOnSignal(part);
    const long long cache = GDALGetCacheMax64();
    GDALSetCacheMax64(std::max(cache, BUILDCACHEBYTES));
    QString why = writePyramid(src, part, progress);
    GDALSetCacheMax64(cache);
    GDALClose(src);
    if (why.isEmpty()) {
        if (const gpsutils::Result<void> whole = check(part, width, height, reductionsFor(width, height)); !whole) {
            why = QStringLiteral("the pyramid written to %1 is damaged: %2")
                      .arg(part, QString::fromStdString(whole.problem().reason()));
        }
    }
    if (why.isEmpty()) {
        why = syncPath(part, false);
    }
    if (why.isEmpty() && ::rename(part.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0) {
        why = QStringLiteral("cannot rename %1 to %2: %3").arg(part, target, systemError(errno));
    }
    if (!why.isEmpty()) {
        QFile::remove(part);
        return fail(why);
    }
    // The rename itself reaches the disk with the folder.
    if (const QString unsynced = syncPath(folder, true); !unsynced.isEmpty()) {
        return fail(unsynced);
    }
    if (progress) {
        static_cast<void>(progress(100)); // complete: nothing left to stop
    }
    return {};
}

} // namespace roamtrace::maputils
