#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QString>

class QImage;

namespace roamtrace::maputils {

// Writes an image as a PNG file, whole or not at all (an existing file stays on a failure).
// The image is encoded in memory first, so that a failing write says the system's reason ("No
// space left on device", "File too large") rather than the encoder's "Unknown error".
class PngFileWriter {
public:
    // A problem "cannot encode FILE: why", or the write's own ("Cannot create FILE: reason").
    [[nodiscard]] static gpsutils::Result<void> write(const QImage& image, const QString& file);
};

} // namespace roamtrace::maputils
