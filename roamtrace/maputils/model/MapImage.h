#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace roamtrace::maputils {

// The pixels of one map image file, decoded only when drawn and released on demand.
//
// An image of up to LARGEIMAGEPIXELS is decoded whole, once, and kept until free(). A larger
// one (a big scan) is never decoded whole for drawing: only the region around what is drawn,
// at the power-of-two reduction that the drawing scale allows, is decoded (the JPEG reader
// does both without touching the rest of the file; other formats may decode more) and kept
// while later draws fall inside it.
//
// A file that cannot be decoded is reported once on stderr, with its name and the reason, and
// then draws nothing until another file is set.
class ScanPyramid;

class MapImage {
public:
    MapImage();
    ~MapImage();
    MapImage(const MapImage&) = delete;
    MapImage& operator=(const MapImage&) = delete;

    static constexpr qint64 LARGEIMAGEPIXELS = 16LL * 1024 * 1024;
    // Megabytes one decoded image may take; Qt's own default limit (128) refuses ordinary
    // large scans.
    static constexpr int MAXDECODEMEGABYTES = 1024;
    // Pixels one decode may produce (256 MB at 4 bytes a pixel). What the file's size says is
    // no guide: a 1 MB PNG can hold 16000 x 16000 pixels. A larger image is decoded by region
    // and reduced where its format allows it (JPEG), and refused with the reason otherwise.
    static constexpr qint64 MAXDECODEPIXELS = 64LL * 1024 * 1024;
    // Pixels a scan may have: drawn by region and through its overview pyramid (built by
    // strips), whose build time and cache size grow with it; 1 Gpx is a 300 dpi scan of
    // 2.7 m x 2.7 m of paper.
    static constexpr qint64 MAXSCANPIXELS = 1024LL * 1024 * 1024;

    // "FILE is damaged: only its upper N% could be read" when file ends before its image data
    // does (a JPEG without its end marker, a PNG without its end chunk) and decoded is what a
    // reader made of it; empty for a whole file. N counts the rows above the uniform fill
    // that decoders put in place of the missing data.
    static QString damageOf(const QString& file, const QImage& decoded);
    // The file ends before its format's end mark (JPEG and PNG; other formats are not told).
    static bool isCutShort(const QString& file);

    // Releases the pixels and forgets any earlier failure.
    void setFileName(const QString& file);
    const QString& fileName() const { return myFile; }

    // The whole image, decoded first when not in memory; null when it cannot be decoded.
    const QImage& image();
    // Installs img as the whole image (a null image releases it).
    void install(const QImage& img);
    void free();
    // Moves the whole image out without decoding (null when none), so that its buffer can
    // be reused.
    QImage take();

    // The pixels of r (image pixels): from the whole image when in memory, else decoding only
    // r where the format allows it (JPEG), else the whole image. Null when it cannot be
    // decoded.
    QImage readRegion(const QRect& r);
    // The pixels of area copied into tile, whose buffer is reused while its size and format fit;
    // what lies outside the image is black. A large image not in memory (size: its pixels) is
    // read by region. The decode's problem when the pixels cannot be decoded.
    [[nodiscard]] gpsutils::Result<void> copyRegion(const QRect& area, QSize size, QImage& tile);

    // The size from the file's header, without decoding; invalid when unreadable.
    QSize readSize() const;

    // Draws the source rectangle (image pixels) scaled into target (painter coordinates).
    // sizeHint is the image size the caller knows (from the reference file), used to decide
    // between a whole decode and a region decode without opening the file.
    void draw(QPainter& painter, const QRectF& target, const QRect& source, QSize sizeHint);

    bool isInMemory() const { return !myImage.isNull() || !myRegion.isNull(); }
    // The whole image when in memory, without decoding; null otherwise.
    const QImage& wholeImage() const { return myImage; }
    qint64 decodedBytes() const { return myImage.sizeInBytes() + myRegion.sizeInBytes(); }
    bool hasFailed() const { return myProblem.has_value(); }
    // Why the last decode failed, for the user ("cannot decode FILE: reason"); none until one
    // does.
    const std::optional<gpsutils::Problem>& problem() const { return myProblem; }
    // damageOf() of the file, once it was decoded; said once on stderr too.
    const QString& damageText() const { return myDamage; }

private:
    [[nodiscard]] bool decodeWhole();
    // Decodes around view (image pixels) at a reduction by 2^shift.
    [[nodiscard]] bool decodeRegion(const QRect& view, int shift, QSize imageSize);
    // Opens the scan's pyramid or its own tiles; false when there is none yet (the pyramid is
    // then built in the background, once).
    [[nodiscard]] bool openPyramid();
    void fail(const QString& reason);
    // Fails when the file is no regular file: a FIFO or a device would block the reader.
    [[nodiscard]] bool refused();
    // Refuses (fail) a decode of w x h output pixels over the budget; true when within.
    [[nodiscard]] bool withinBudget(qint64 w, qint64 h);
    void checkDamage(const QImage& decoded, bool whole);

    QString myFile;
    QImage myImage; // the whole image, or null
    QImage myRegion; // a region of a large image, reduced by 2^myRegionShift, or null
    QRect myRegionSource; // that region in image pixels
    int myRegionShift = 0;
    bool myDamageChecked = false;
    std::optional<gpsutils::Problem> myProblem;
    QString myDamage;
    std::unique_ptr<ScanPyramid> myPyramid;
    bool myPyramidRequested = false;
};

} // namespace roamtrace::maputils
