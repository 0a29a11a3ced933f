#include "roamtrace/maputils/model/MapImage.h"

#include "roamtrace/maputils/model/MapFileGuard.h"
#include "roamtrace/maputils/model/MbtilesBlock.h"
#include "roamtrace/maputils/model/ScanPyramid.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace roamtrace::maputils {

namespace {

constexpr int kMaxShift = 6; // region decodes go down to 1/64
// A reduction up to this much coarser than the drawing scale still serves it: rounding to
// whole pixels puts 482 view pixels over 1927 scan pixels at a quarter scale, and the next
// finer reduction would decode four times the pixels to draw them 0.05% sharper.
constexpr double kScaleSlack = 1.0 / 64;

// The formats QPainter blits fastest onto the view's image.
QImage forDrawing(QImage img)
{
    if (img.isNull()) {
        return img;
    }
    const QImage::Format wanted = img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (img.format() != wanted) {
        img.convertTo(wanted);
    }
    return img;
}

// Reads with the allocation limit raised to what a map scan may need (the limit is Qt's
// global; it is put back at once).
QImage readImage(QImageReader& reader)
{
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < MapImage::MAXDECODEMEGABYTES) {
        QImageReader::setAllocationLimit(MapImage::MAXDECODEMEGABYTES);
    }
    QImage img = reader.read();
    QImageReader::setAllocationLimit(limit);
    return img;
}

int alignDown(int v, int unit)
{
    return v - v % unit;
}

// What the painter's whole device shows, in source pixels (target and source being the same
// area), with source itself: a strip drawn after a pan decodes around the view, not around
// the strip.
QRect viewInSource(const QPainter& painter, const QRectF& target, const QRect& source)
{
    const QPaintDevice* device = painter.device();
    bool invertible = false;
    // Device pixels (the device pixel ratio included) to the painter's coordinates.
    const QTransform toLogical = painter.deviceTransform().inverted(&invertible);
    if (device == nullptr || !invertible) {
        return source;
    }
    const QRectF view = toLogical.mapRect(QRectF(0, 0, device->width(), device->height()));
    const double sx = source.width() / target.width();
    const double sy = source.height() / target.height();
    const QRectF inSource(source.x() + (view.x() - target.x()) * sx, source.y() + (view.y() - target.y()) * sy,
        view.width() * sx, view.height() * sy);
    return inSource.toAlignedRect() | source;
}

} // namespace

MapImage::MapImage() = default;
MapImage::~MapImage() = default;

void MapImage::setFileName(const QString& file)
{
    free();
    myPyramid.reset();
    myPyramidRequested = false;
    myFile = file;
    myDamageChecked = false;
    myProblem.reset();
    myDamage.clear();
}

bool MapImage::isCutShort(const QString& file)
{
    QFile f(file);
    if (!MapFileGuard::admits(file) || !f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = f.read(8);
    const qint64 size = f.size();
    const qint64 tailSize = std::min<qint64>(size, 64);
    if (!f.seek(size - tailSize)) {
        return false;
    }
    const QByteArray tail = f.read(tailSize);
    if (head.startsWith("\xFF\xD8")) {
        return !tail.contains("\xFF\xD9");
    }
    if (head.startsWith("\x89PNG")) {
        return !tail.contains("IEND");
    }
    return false;
}

QString MapImage::damageOf(const QString& file, const QImage& decoded)
{
    if (!isCutShort(file)) {
        return {};
    }
    int percent = 0;
    if (!decoded.isNull() && decoded.height() > 0) {
        // Rows from the bottom up that are one colour, the colour of the last row.
        const QImage img =
            decoded.format() == QImage::Format_RGB32 || decoded.format() == QImage::Format_ARGB32_Premultiplied
            ? decoded
            : decoded.convertToFormat(QImage::Format_RGB32);
        const QRgb fill = img.pixel(0, img.height() - 1);
        int y = img.height();
        while (y > 0) {
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y - 1));
            bool uniform = true;
            for (int x = 0; x < img.width() && uniform; ++x) {
                uniform = row[x] == fill;
            }
            if (!uniform) {
                break;
            }
            --y;
        }
        percent = static_cast<int>(100LL * y / img.height());
    }
    return QStringLiteral("%1 is damaged: only its upper %2% could be read").arg(file).arg(percent);
}

void MapImage::checkDamage(const QImage& decoded, bool whole)
{
    if (myDamageChecked) {
        return;
    }
    myDamageChecked = true;
    if (!isCutShort(myFile)) {
        return;
    }
    if (whole) {
        myDamage = damageOf(myFile, decoded);
    } else {
        // Measured on a small reduced decode of the whole file.
        QImageReader reader(myFile);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 0) {
            reader.setScaledSize(QSize(std::max(1, size.width() / 8), std::max(1, size.height() / 8)));
        }
        myDamage = damageOf(myFile, readImage(reader));
    }
    std::fprintf(stderr, "roamtrace: %s\n", qPrintable(myDamage));
}

bool MapImage::withinBudget(qint64 w, qint64 h)
{
    if (w * h <= MAXDECODEPIXELS) {
        return true;
    }
    fail(QStringLiteral("%1 x %2 pixels are more than the %3 million pixels one decode may take, "
                        "and this format cannot be read by region; split it into tiles or save it as JPEG")
             .arg(w)
             .arg(h)
             .arg(MAXDECODEPIXELS / (1024 * 1024)));
    return false;
}

void MapImage::free()
{
    myImage = QImage();
    myRegion = QImage();
    myRegionSource = QRect();
}

void MapImage::install(const QImage& img)
{
    free();
    myImage = img;
}

QImage MapImage::take()
{
    QImage img = std::move(myImage);
    myImage = QImage();
    return img;
}

const QImage& MapImage::image()
{
    if (myImage.isNull() && !myProblem) {
        // A failure is kept (myProblem) and the image stays null.
        static_cast<void>(decodeWhole());
    }
    return myImage;
}

gpsutils::Result<void> MapImage::copyRegion(const QRect& area, QSize size, QImage& tile)
{
    const bool byRegion = !isInMemory() && static_cast<qint64>(size.width()) * size.height() > LARGEIMAGEPIXELS;
    const QImage region = byRegion ? readRegion(area) : QImage();
    const QImage& source = byRegion ? region : image();
    const QRect from = byRegion ? QRect(QPoint(0, 0), area.size()) : area;
    if (source.isNull()) {
        if (myProblem)
            return *myProblem;
        return gpsutils::Problem(QStringLiteral("cannot decode %1: no pixels in %2 x %3 at %4, %5")
                                     .arg(myFile)
                                     .arg(area.width())
                                     .arg(area.height())
                                     .arg(area.x())
                                     .arg(area.y())
                                     .toStdString());
    }
    if (tile.size() != area.size() || tile.format() != source.format()) {
        tile = QImage(area.size(), source.format());
    }
    if (!source.rect().contains(from)) {
        tile.fill(Qt::black);
    }
    QPainter painter(&tile);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), source, from);
    return {};
}

QImage MapImage::readRegion(const QRect& r)
{
    if (!myImage.isNull()) {
        return myImage.copy(r);
    }
    if (myProblem || refused()) {
        return {};
    }
    QImageReader reader(myFile);
    if (reader.supportsOption(QImageIOHandler::ClipRect)) {
        if (!withinBudget(r.width(), r.height())) {
            return {};
        }
        reader.setClipRect(r);
        QImage img = readImage(reader);
        if (img.isNull()) {
            fail(reader.errorString());
        } else {
            checkDamage(img, false);
        }
        return forDrawing(std::move(img));
    }
    const QImage& whole = image();
    return whole.isNull() ? QImage() : whole.copy(r);
}

QSize MapImage::readSize() const
{
    MbtilesBlock block;
    if (block.parse(myFile)) {
        return block.size();
    }
    if (!MapFileGuard::admits(myFile)) {
        return {};
    }
    QImageReader reader(myFile);
    return reader.size();
}

bool MapImage::refused()
{
    const gpsutils::Result<void> admitted = MapFileGuard::admits(myFile);
    if (!admitted) {
        fail(QString::fromStdString(admitted.problem().reason()));
    }
    return !admitted;
}

void MapImage::fail(const QString& reason)
{
    // The reason names the file: the sentence reads "cannot decode FILE: reason".
    myProblem = gpsutils::Problem(QStringLiteral("cannot decode %1: %2").arg(myFile, reason).toStdString());
    std::fprintf(stderr, "roamtrace: %s\n", myProblem->text().c_str());
}

bool MapImage::decodeWhole()
{
    MbtilesBlock block;
    QImage img;
    if (block.parse(myFile)) {
        // Tiles come from their database; a broken tile leaves a hole and is named.
        QString warning;
        gpsutils::Result<QImage> read = block.read(&warning);
        if (!read) {
            fail(QString::fromStdString(read.problem().text()));
            return false;
        }
        img = std::move(*read);
        if (!warning.isEmpty()) {
            std::fprintf(stderr, "roamtrace: %s: %s\n", qPrintable(block.pack), qPrintable(warning));
        }
    } else {
        if (refused()) {
            return false;
        }
        QImageReader reader(myFile);
        const QSize size = reader.size();
        if (size.isValid() && !withinBudget(size.width(), size.height())) {
            return false;
        }
        img = readImage(reader);
        if (img.isNull()) {
            fail(reader.errorString());
            return false;
        }
    }
    checkDamage(img, true);
    myRegion = QImage();
    myRegionSource = QRect();
    myImage = forDrawing(std::move(img));
    return true;
}

bool MapImage::decodeRegion(const QRect& view, int shift, QSize imageSize)
{
    if (refused()) {
        return false;
    }
    const int unit = 1 << shift;
    const QRect whole(QPoint(0, 0), imageSize);
    const bool pyramid = openPyramid();
    QRect region;
    if (pyramid) {
        // A pyramid read costs the blocks it touches, and GDAL's block cache keeps them for
        // the next read after a pan: a small margin, grown to the blocks decoded anyway.
        region = myPyramid->alignToBlocks(
            view.adjusted(-view.width() / 8, -view.height() / 8, view.width() / 8, view.height() / 8) & whole, shift);
    } else {
        // Decoding the file by region costs much each time: a margin of half the view on each
        // side lets a pan go on for a while before the next decode.
        region = view.adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2) & whole;
    }
    if (region.isEmpty()) {
        return false;
    }
    const int left = alignDown(region.left(), unit);
    const int top = alignDown(region.top(), unit);
    const int right = std::min(imageSize.width(), alignDown(region.right() + unit, unit));
    const int bottom = std::min(imageSize.height(), alignDown(region.bottom() + unit, unit));
    region = QRect(left, top, right - left, bottom - top);

    myRegion = QImage(); // before decoding the next one, so that both never coexist
    myRegionSource = QRect();
    const QSize scaled(
        std::max(1, (region.width() + unit - 1) / unit), std::max(1, (region.height() + unit - 1) / unit));
    QImage img;
    if (pyramid) {
        // A pyramid that cannot be read is said, and the scan itself read instead.
        if (gpsutils::Result<QImage> read = myPyramid->read(region, scaled); read) {
            img = std::move(*read);
        } else {
            std::fprintf(
                stderr, "roamtrace: %s; reading %s itself\n", read.problem().text().c_str(), qPrintable(myFile));
        }
    }
    if (img.isNull()) {
        QImageReader reader(myFile);
        // Without region decoding the reader decodes the whole image and then cuts it.
        const bool byRegion = reader.supportsOption(QImageIOHandler::ClipRect);
        const qint64 w = byRegion ? region.width() / unit : imageSize.width();
        const qint64 h = byRegion ? region.height() / unit : imageSize.height();
        if (w * h > MAXDECODEPIXELS && ScanPyramid::isBuildPending(myFile)) {
            return false; // drawn from its pyramid once built; the view says so meanwhile
        }
        if (!withinBudget(w, h)) {
            return false;
        }
        reader.setClipRect(region);
        reader.setScaledSize(scaled);
        img = readImage(reader);
        if (img.isNull()) {
            fail(reader.errorString());
            return false;
        }
    }
    checkDamage(img, false);
    myRegion = forDrawing(std::move(img));
    myRegionSource = region;
    myRegionShift = shift;
    return true;
}

bool MapImage::openPyramid()
{
    if (!myPyramid) {
        myPyramid = std::make_unique<ScanPyramid>();
    }
    if (myPyramid->isOpen() || myPyramid->open(myFile)) {
        return true;
    }
    if (!myPyramidRequested) {
        myPyramidRequested = true;
        ScanPyramid::buildInBackground(myFile);
    }
    return false;
}

void MapImage::draw(QPainter& painter, const QRectF& target, const QRect& source, QSize sizeHint)
{
    if (myProblem || source.isEmpty() || target.isEmpty()) {
        return;
    }
    if (myImage.isNull()) {
        QSize size = sizeHint;
        if (size.isEmpty()) {
            size = readSize();
        }
        if (size.isEmpty() || static_cast<qint64>(size.width()) * size.height() <= LARGEIMAGEPIXELS) {
            if (!decodeWhole()) {
                return;
            }
        } else {
            const double f = std::min(target.width() / source.width(), target.height() / source.height());
            int shift = 0;
            while (shift < kMaxShift && f * (1 << (shift + 1)) <= 1.0 + kScaleSlack) {
                ++shift;
            }
            if (myRegion.isNull() || shift != myRegionShift || !myRegionSource.contains(source)) {
                if (!decodeRegion(viewInSource(painter, target, source), shift, size)) {
                    return;
                }
            }
            const double kx = static_cast<double>(myRegion.width()) / myRegionSource.width();
            const double ky = static_cast<double>(myRegion.height()) / myRegionSource.height();
            const QRectF inRegion((source.x() - myRegionSource.x()) * kx, (source.y() - myRegionSource.y()) * ky,
                source.width() * kx, source.height() * ky);
            painter.drawImage(target, myRegion, inRegion);
            return;
        }
    }
    painter.drawImage(target, myImage, QRectF(source));
}

} // namespace roamtrace::maputils
