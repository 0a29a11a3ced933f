// The MBTiles importer's reading of a tiles table on any rows: no crash, no undefined
// behaviour, and what it keeps is a tile of its level: levels in zoom order, each once, with
// zooms within 0..24 and rows within the level, and every row either kept or counted corrupt.
#include "roamtrace/maputils/import/MbtilesTileIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

std::int64_t take64(const std::uint8_t*& data, std::size_t& size)
{
    std::int64_t v = 0;
    const std::size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::maputils::MbtilesTileIndex;
    MbtilesTileIndex index;
    int rows = 0;
    int kept = 0;
    while (size > 0) {
        // A row: zoom, column and row (small values half of the time, so that tiles are kept),
        // then the length and bytes of the tile's head.
        const bool small = (data[0] & 1) != 0;
        ++data;
        --size;
        std::int64_t zoom = take64(data, size);
        std::int64_t column = take64(data, size);
        std::int64_t row = take64(data, size);
        if (small) {
            zoom %= 30;
            column %= 1 << 12;
            row %= 1 << 12;
        }
        const int headBytes = size > 0 ? static_cast<int>(data[0] % 17) : 0;
        if (size > 0) {
            ++data;
            --size;
        }
        const int n = static_cast<int>(static_cast<std::size_t>(headBytes) < size ? headBytes : size);
        kept += index.add(zoom, column, row, n > 0 ? data : nullptr, n) ? 1 : 0;
        data += n;
        size -= static_cast<std::size_t>(n);
        ++rows;
    }
    if (kept + index.corruptCount() != rows)
        __builtin_trap();
    int previous = -1;
    for (const auto& level : index.levels()) {
        if (level.zoom <= previous || level.zoom > MbtilesTileIndex::MAXZOOM || level.minRow < 0 ||
            level.minRow > level.maxRow || level.maxRow >= (std::int64_t{ 1 } << level.zoom))
            __builtin_trap();
        previous = level.zoom;
    }
    if (kept == 0 && !index.levels().empty())
        __builtin_trap();
    return 0;
}
