#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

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

    // The size from the file's header, without decoding; invalid when unreadable.
    QSize readSize() const;

    // Draws the source rectangle (image pixels) scaled into target (painter coordinates).
    // sizeHint is the image size the caller knows (from the reference file), used to decide
    // between a whole decode and a region decode without opening the file.
    void draw(QPainter& painter, const QRectF& target, const QRect& source, QSize sizeHint);

    bool isInMemory() const { return !myImage.isNull() || !myRegion.isNull(); }
    qint64 decodedBytes() const { return myImage.sizeInBytes() + myRegion.sizeInBytes(); }
    bool hasFailed() const { return myFailed; }
    // Why the last decode failed, for the user ("cannot decode FILE: reason").
    const QString& errorText() const { return myError; }

private:
    bool decodeWhole();
    bool decodeRegion(const QRect& source, int shift, QSize imageSize);
    // The region through the scan's pyramid or its own tiles; null when there is none yet
    // (the pyramid is then built in the background, once).
    QImage readFromPyramid(const QRect& region, QSize scaled);
    void fail(const QString& reason);

    QString myFile;
    QImage myImage;       // the whole image, or null
    QImage myRegion;      // a region of a large image, reduced by 2^myRegionShift, or null
    QRect myRegionSource; // that region in image pixels
    int myRegionShift = 0;
    bool myFailed = false;
    QString myError;
    std::unique_ptr<ScanPyramid> myPyramid;
    bool myPyramidRequested = false;
};

} // namespace roamtrace::maputils
