/*
 * Sets GDAL up once per process, silences its messages while a session lives and closes its
 * handles through deleters. The constructor pushes an error handler that the destructor pops, and
 * GDAL keeps that stack per thread, so a session must end on the thread that began it, after
 * sessions nested in it.
 */
#include "roamtrace/maputils/import/GdalSession.h"

#include "roamtrace/maputils/model/MapFileGuard.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <mutex>

namespace roamtrace::maputils {

void GdalSession::DatasetCloser::operator()(void* ds) const
{
    GDALClose(static_cast<GDALDatasetH>(ds));
}

void GdalSession::SrsCloser::operator()(void* srs) const
{
    OSRDestroySpatialReference(static_cast<OGRSpatialReferenceH>(srs));
}

void GdalSession::TransformCloser::operator()(void* transform) const
{
    OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(transform));
}

GdalSession::GdalSession()
{
    // configureGdal() runs before the drivers are registered, and later sessions skip both.
    static std::once_flag once;
    std::call_once(once, [] {
        MapFileGuard::configureGdal();
        GDALAllRegister();
    });
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

GdalSession::~GdalSession()
{
    CPLPopErrorHandler();
}

QString GdalSession::reason(const char* fallback)
{
    const char* msg = CPLGetLastErrorMsg();
    // The quiet handler still leaves the last message recorded. CPLErrorReset() before a call
    // keeps an older message from being given as its reason.
    return QString::fromUtf8(msg && *msg ? msg : fallback);
}

GdalSession::Srs GdalSession::newSrs()
{
    Srs s(OSRNewSpatialReference(nullptr));
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(s.get()), OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

GdalSession::Srs GdalSession::epsg(int code)
{
    Srs s = newSrs();
    if (OSRImportFromEPSG(static_cast<OGRSpatialReferenceH>(s.get()), code) != OGRERR_NONE) {
        return nullptr;
    }
    // EPSG 4326 itself puts latitude first; this makes x its longitude.
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(s.get()), OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

QString GdalSession::srsName(void* srs)
{
    const char* name = OSRGetName(static_cast<OGRSpatialReferenceH>(srs));
    return QString::fromUtf8(name ? name : "unnamed");
}

} // namespace roamtrace::maputils
