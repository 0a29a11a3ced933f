#pragma once

#include <string>

namespace roamtrace::tools {

// roamtrace-map download: the tiles of an area or of a corridor along a GPX track, from a tile
// source, into an MBTiles file, politely (see TileFetcher) and within the source's rules.
struct DownloadCommand {
    std::string source; // a source's name or a URL template
    std::string area; // S,W,N,E
    std::string corridor; // FILE.gpx,METRES
    std::string zoom; // Z1-Z2 or Z
    std::string out;
    std::string sources; // the user's tile source list, when given
    bool planOnly = false;

    // The exit status: 0 done, 1 a tile or file failed, 2 bad command line, 4 refused by the
    // source's rules; messages on stderr, the plan and the result on stdout.
    int run() const;
};

} // namespace roamtrace::tools
