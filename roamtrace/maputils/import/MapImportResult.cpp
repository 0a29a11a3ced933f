#include "roamtrace/maputils/import/MapImportResult.h"

namespace roamtrace::maputils {

MapImportResult::Status MapImportResult::fail(const QString& file, const QString& reason)
{
    problem = gpsutils::Problem(file.toStdString(), reason.toStdString());
    return Status::Failed;
}

MapImportResult::Status MapImportResult::exists(const QString& file)
{
    problem = gpsutils::Problem(file.toStdString(), "exists; nothing imported");
    return Status::Exists;
}

} // namespace roamtrace::maputils
