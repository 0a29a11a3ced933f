#pragma once

#include <QString>

#include <memory>

namespace roamtrace::maputils {

// GDAL as the importers use it. While a session lives, GDAL's drivers are registered and its
// messages on this thread are held back, so that its reasons go into our messages (reason())
// and not onto stderr. Handles close themselves; coordinate systems use the traditional GIS
// axis order (longitude, easting first). GDAL's types stay out of this header: handles are
// passed as void*.
class GdalSession {
public:
    struct DatasetCloser {
        void operator()(void* ds) const;
    };
    struct SrsCloser {
        void operator()(void* srs) const;
    };
    struct TransformCloser {
        void operator()(void* transform) const;
    };
    using Dataset = std::unique_ptr<void, DatasetCloser>;
    using Srs = std::unique_ptr<void, SrsCloser>;
    using Transform = std::unique_ptr<void, TransformCloser>;

    GdalSession();
    ~GdalSession();
    GdalSession(const GdalSession&) = delete;
    GdalSession& operator=(const GdalSession&) = delete;

    // GDAL's last message, or fallback when it has none.
    static QString reason(const char* fallback);
    // An empty coordinate system.
    static Srs newSrs();
    // The coordinate system of an EPSG code; null when PROJ does not know it.
    static Srs epsg(int code);
    // srs's name, "unnamed" when it has none.
    static QString srsName(void* srs);
};

} // namespace roamtrace::maputils
