#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/TileSource.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace roamtrace::maputils {

// The tile sources on offer: the built-in ones, then those of the user's file
// "tilesources.ini" in the program directory, one section per source:
//
//   [Hiking club]
//   url=https://tiles.example.org/{z}/{x}/{y}.png
//   zoom=0-17
//   attribution=© Hiking club
//   connections=2
//   bulk=yes
//   limit=5000
//   limitzoom=0
//   subdomains=abc
//   cachedays=7
//
// Only url is needed; the rest default to the polite defaults of TileSource::fromTemplate. A
// source on a host whose rules are known keeps those rules whatever the file says, and a
// source may not take a built-in's name.
class TileSourceList {
public:
    static constexpr const char* FILENAME = "tilesources.ini";

    TileSourceList();

    // Adds the sources of a file; a missing file adds none and is no failure. Sources with a
    // fault are left out and named in problems() with the file, the line and the reason.
    // false when the file exists but cannot be read.
    [[nodiscard]] bool readFile(const QString& path);
    // The same from text in memory (tests, fuzzing); origin names it in problems.
    void readText(const QByteArray& text, const QString& origin);

    const std::vector<TileSource>& sources() const { return mySources; }
    const QStringList& problems() const { return myProblems; }
    // The source of that name (case ignored), or null.
    const TileSource* find(const QString& name) const;
    // A source by name, or else a URL template with the polite defaults; the problem (the
    // sources there are and what the template lacks) when it is neither.
    [[nodiscard]] gpsutils::Result<TileSource> resolve(const QString& nameOrTemplate) const;

private:
    std::vector<TileSource> mySources;
    QStringList myProblems;
};

} // namespace roamtrace::maputils
