#pragma once

#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <QString>

namespace roamtrace::maputils {

// A calibrated map's tie to its reference file: which file it is, which image that file names
// and what of it was refused or left out when read; and the rule that a save never leaves the
// map's folder. The points and what they mean stay CalibratedMap's.
class MapReferenceLink {
public:
    MapReferenceLink() = default;
    // referenceFile: the reference file the map was opened with (see CalibratedMap).
    explicit MapReferenceLink(const QString& referenceFile);

    const QString& fileName() const { return myReferenceFile; }
    // Why the file could not be read, or what of it was left out; empty when read whole or
    // absent.
    const QString& text() const { return myReferenceText; }
    // The image line 1 names when it is another map's; empty otherwise.
    const QString& namedImage() const { return myNamedImage; }

    // Reads the file: its heading lines and points, as far as read. A file that exists but is
    // refused, or is read only in part, is said on stderr once and in text(). mapFileName is
    // the map's image path; a map opened by its reference file takes the image named there.
    gpsutils::MapReferenceFile read(QString& mapFileName);
    // A problem when fRef lies outside the folder of fileName(), or is fileName() read only in
    // part: its unread lines would be lost.
    [[nodiscard]] gpsutils::Result<void> allows(const QString& fRef) const;
    // Writes file as fRef atomically; after writing fileName() it names this map's image.
    [[nodiscard]] gpsutils::Result<void> write(const QString& fRef, const gpsutils::MapReferenceFile& file);

private:
    QString myReferenceFile;
    QString myReferenceText;
    QString myUnreadLines; // of the file as read: it is then never rewritten
    QString myNamedImage;
};

} // namespace roamtrace::maputils
