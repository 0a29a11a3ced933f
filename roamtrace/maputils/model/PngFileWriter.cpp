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
        QBuffer buffer(&png);
        QImageWriter writer(&buffer, "png");
        if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)) {
            return gpsutils::Problem("cannot encode " + file.toStdString() + ": " + writer.errorString().toStdString());
        }
    }
    gpsutils::AtomicFileWriter out;
    if (!out.open(file.toStdString()) ||
        !out.write(std::string_view(png.constData(), static_cast<std::size_t>(png.size()))) || !out.commit()) {
        return gpsutils::Problem(out.errorText());
    }
    return {};
}

} // namespace roamtrace::maputils
