/*
 * Encodes the image to PNG in memory, then hands the finished bytes to an atomic file writer, so
 * the target is not touched until the encoding has succeeded.
 */
#include "roamtrace/maputils/model/PngFileWriter.h"

#include "roamtrace/gpsutils/io/AtomicFileWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <string_view>

namespace roamtrace::maputils {

gpsutils::Result<void> PngFileWriter::write(const QImage& image, const QString& file)
{
    QByteArray png;
    {
        // The buffer writes through a pointer to png; this scope ends both the encoder and the
        // buffer before png is read below.
        QBuffer buffer(&png);
        QImageWriter writer(&buffer, "png");
        if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)) {
            return gpsutils::Problem("cannot encode " + file.toStdString() + ": " + writer.errorString().toStdString());
        }
    }
    gpsutils::AtomicFileWriter out;
    if (gpsutils::Result<void> opened = out.open(file.toStdString()); !opened) {
        return opened;
    }
    // A failed write is reported by commit().
    static_cast<void>(out.write(std::string_view(png.constData(), static_cast<std::size_t>(png.size()))));
    return out.commit();
}

} // namespace roamtrace::maputils
