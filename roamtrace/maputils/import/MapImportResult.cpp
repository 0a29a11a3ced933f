#include "roamtrace/maputils/import/MapImportResult.h"

namespace roamtrace::maputils {

MapImportResult::Status MapImportResult::fail(const QString& file, const QString& reason)
{
    error = file + QStringLiteral(": ") + reason;
    return Status::Failed;
}

MapImportResult::Status MapImportResult::exists(const QString& file)
{
    error = file + QStringLiteral(": exists; nothing imported");
    return Status::Exists;
}

} // namespace roamtrace::maputils
