#include "roamtrace/gpsutils/NMEALexer.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/NMEASentenceSink.h"

#include <cstring>
#include <span>

namespace roamtrace::gpsutils {

namespace {
constexpr char DOLLAR = '$';
constexpr char STAR = '*';
} // namespace

bool NMEALexer::isCheckSumOK(int computed, const char* b, std::size_t index)
{
    return Converters::valByteHex(std::span<const char>(b + index, 2), 0, 2) == computed;
}

std::size_t NMEALexer::parseNMEAContent(const char* b, std::size_t len, NMEASentenceSink& sink)
{
    std::size_t i = 0;
    while (i < len) {
        // Outside a sentence only "$" matters.
        const void* d = std::memchr(b + i, DOLLAR, len - i);
        if (d == nullptr) {
            return len;
        }
        const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(d) - b);
        unsigned sum = 0;
        std::size_t j = start + 1;
        for (; j < len; ++j) {
            const char c = b[j];
            if (c == DOLLAR || c == STAR) {
                break;
            }
            sum ^= static_cast<unsigned char>(c);
        }
        if (j == len) {
            return start; // still open: keep it from its "$"
        }
        if (b[j] == DOLLAR) {
            i = j; // the open sentence is abandoned for the new one
            continue;
        }
        if (len - j <= 2) {
            return start; // the checksum digits have not arrived yet
        }
        if (j > start + 1 && isCheckSumOK(static_cast<int>(sum), b, j + 1)) {
            sink.analyseNMEAValues(b, start + 1, j - 1);
        }
        i = j + 1;
    }
    return len;
}

} // namespace roamtrace::gpsutils
