#pragma once

#include <QString>

#include <string>

class QImage;

namespace roamtrace::maputils {

// Writes an image as a PNG file, whole or not at all (an existing file stays on a failure).
// The image is encoded in memory first, so that a failing write says the system's reason ("No
// space left on device", "File too large") rather than the encoder's "Unknown error".
class PngFileWriter {
public:
    // False with error set to "cannot encode FILE: why" or the write's own reason.
    [[nodiscard]] static bool write(const QImage& image, const QString& file, std::string& error);
};

} // namespace roamtrace::maputils
