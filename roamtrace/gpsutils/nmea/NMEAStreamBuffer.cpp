#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"

#include "roamtrace/gpsutils/nmea/NMEALexer.h"

#include <algorithm>
#include <cstring>

namespace roamtrace::gpsutils {

NMEAStreamBuffer::NMEAStreamBuffer(std::size_t capacity) : myBytes(std::max(capacity, MINCAPACITY))
{ }

void NMEAStreamBuffer::decode(NMEASentenceSink& sink)
{
    const std::size_t consumed = NMEALexer::parseNMEAContent(myBytes.data(), myFill, sink);
    const std::size_t kept = myFill - consumed;
    // The lexer keeps only the last open sentence, so dropping it loses no later "$".
    myFill = kept > MAXHELD ? 0 : kept;
    if (myFill > 0 && consumed > 0)
        std::memmove(myBytes.data(), myBytes.data() + consumed, myFill);
}

void NMEAStreamBuffer::feed(std::string_view bytes, NMEASentenceSink& sink)
{
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), spaceLeft());
        std::memcpy(space(), bytes.data(), n);
        added(n);
        bytes.remove_prefix(n);
        if (spaceLeft() == 0)
            decode(sink);
    }
    decode(sink);
}

} // namespace roamtrace::gpsutils
