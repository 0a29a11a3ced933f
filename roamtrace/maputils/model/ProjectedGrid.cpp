/*
 * Converts positions between WGS 84 degrees and the metres of one projected grid by way of PROJ. A
 * grid comes only from open, which looks the code up, records its name and area of use and then
 * builds the transformation, giving up at the first step that fails. The two conversions can
 * therefore use the transformation without a check, one running it forward and the other inverse.
 * covers asks PROJ nothing and compares with the recorded bounds alone.
 */
#include "roamtrace/maputils/model/ProjectedGrid.h"

#include <proj.h>

#include <cmath>

namespace roamtrace::maputils {

struct ProjectedGrid::Handles {
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr; // WGS 84 (lon, lat) to the grid (easting, northing)
    // Also cleans up when open returns early, with either pointer still null. The transformation
    // goes first because it was created in the context.
    ~Handles()
    {
        if (transform != nullptr)
            proj_destroy(transform);
        if (context != nullptr)
            proj_context_destroy(context);
    }
};

ProjectedGrid::ProjectedGrid(std::unique_ptr<Handles> handles) : myHandles(std::move(handles))
{ }

// Defined here, where Handles is complete, as unique_ptr needs to delete it.
ProjectedGrid::~ProjectedGrid() = default;

gpsutils::Result<std::unique_ptr<ProjectedGrid>> ProjectedGrid::open(int epsg)
{
    auto h = std::make_unique<Handles>();
    h->context = proj_context_create();
    if (h->context == nullptr) {
        return gpsutils::Problem("PROJ could not start");
    }
    // Nothing is fetched from the network: a position must not depend on a connection.
    proj_context_set_enable_network(h->context, 0);
    const std::string code = "EPSG:" + std::to_string(epsg);
    PJ* crs = proj_create(h->context, code.c_str());
    if (crs == nullptr) {
        return gpsutils::Problem(
            code + " is unknown: " + proj_context_errno_string(h->context, proj_context_errno(h->context)));
    }
    const PJ_TYPE type = proj_get_type(crs);
    if (type != PJ_TYPE_PROJECTED_CRS) {
        std::string why = code + " (" + (proj_get_name(crs) ? proj_get_name(crs) : "") + ") is not a projected grid";
        proj_destroy(crs);
        return gpsutils::Problem(std::move(why));
    }
    std::unique_ptr<ProjectedGrid> grid(new ProjectedGrid(std::move(h)));
    Handles& handles = *grid->myHandles;
    grid->myCode = epsg;
    // Copied now, since PROJ's string lives only as long as crs.
    grid->myName = proj_get_name(crs) ? proj_get_name(crs) : code;
    double west = 0, south = 0, east = 0, north = 0;
    const char* area = nullptr;
    // PROJ gives -1000 for unknown bounds; the defaults, the whole world, then stay.
    if (proj_get_area_of_use(handles.context, crs, &west, &south, &east, &north, &area) && west > -1000) {
        grid->myWest = west;
        grid->mySouth = south;
        grid->myEast = east;
        grid->myNorth = north;
        grid->myAreaName = area ? area : "";
    }
    PJ* raw = proj_create_crs_to_crs(handles.context, "EPSG:4326", code.c_str(), nullptr);
    proj_destroy(crs);
    if (raw == nullptr) {
        return gpsutils::Problem("PROJ has no transformation from WGS 84 to " + code);
    }
    // EPSG:4326 itself puts latitude first. The normalised transformation is a new object, so raw
    // is destroyed whether or not this succeeds.
    handles.transform = proj_normalize_for_visualization(handles.context, raw);
    proj_destroy(raw);
    if (handles.transform == nullptr) {
        return gpsutils::Problem("PROJ cannot order the axes of " + code);
    }
    return gpsutils::Result<std::unique_ptr<ProjectedGrid>>(std::move(grid));
}

bool ProjectedGrid::fromLatLon(double lat, double lon, double& easting, double& northing) const
{
    // HUGE_VAL as the time means none is given. PROJ also returns it for a failed point, hence the
    // finite test before the outputs are touched.
    PJ_COORD c = proj_coord(lon, lat, 0, HUGE_VAL);
    c = proj_trans(myHandles->transform, PJ_FWD, c);
    if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y))
        return false;
    easting = c.xy.x;
    northing = c.xy.y;
    return true;
}

bool ProjectedGrid::toLatLon(double easting, double northing, double& lat, double& lon) const
{
    PJ_COORD c = proj_coord(easting, northing, 0, HUGE_VAL);
    c = proj_trans(myHandles->transform, PJ_INV, c);
    if (!std::isfinite(c.lp.lam) || !std::isfinite(c.lp.phi))
        return false;
    lon = c.lp.lam;
    lat = c.lp.phi;
    return true;
}

bool ProjectedGrid::covers(double lat, double lon, double margin) const
{
    if (lat < mySouth - margin || lat > myNorth + margin)
        return false;
    if (myWest <= myEast)
        return lon >= myWest - margin && lon <= myEast + margin;
    // With west 170, east -170 and no margin, 175 passes the first test, -175 the second and 0
    // neither.
    return lon >= myWest - margin || lon <= myEast + margin; // across the antimeridian
}

} // namespace roamtrace::maputils
