// The tile source list reader on any bytes: no crash, no undefined behaviour. Every source it
// takes is usable, keeps to the connection limit, and one on OpenStreetMap's host keeps that
// host's rules whatever the file says.
#include "roamtrace/maputils/model/TileSourceList.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::maputils::TileSource;
    roamtrace::maputils::TileSourceList list;
    list.readText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), QStringLiteral("f"));
    for (const TileSource& s : list.sources()) {
        if (!s.problem().isEmpty() || s.connections < 1 || s.connections > TileSource::MAXCONNECTIONS)
            __builtin_trap();
        const QString host = QUrl(s.url({ 1, 0, 0 })).host().toLower();
        if (host.endsWith(QLatin1String("tile.openstreetmap.org")) && (s.bulkDownload || s.tileLimit != 250))
            __builtin_trap();
        static_cast<void>(s.url({ 30, (1LL << 30) - 1, 0 }));
    }
    return 0;
}
