#include "roamtrace/maputils/model/MapReferenceLink.h"

#include <QFileInfo>

#include <cstdio>
#include <filesystem>

namespace roamtrace::maputils {

using gpsutils::MapReferenceFile;

namespace {

std::filesystem::path toPath(const QString& s)
{
    return std::filesystem::path(s.toStdString());
}

} // namespace

MapReferenceLink::MapReferenceLink(const QString& referenceFile) : myReferenceFile(referenceFile)
{ }

MapReferenceFile MapReferenceLink::read(QString& mapFileName)
{
    const QString& refName = myReferenceFile;
    const QString dir = QFileInfo(refName).path();
    myReferenceText.clear();
    myUnreadLines.clear();
    myNamedImage.clear();
    MapReferenceFile file;
    if (const gpsutils::Result<void> read = file.read(toPath(refName)); !read) {
        std::error_code ec;
        if (std::filesystem::exists(toPath(refName), ec)) {
            const std::string error = read.problem().text();
            myReferenceText = QString::fromStdString(error);
            std::fprintf(stderr, "roamtrace: %s\n", error.c_str());
        }
    } else if (!file.notice.empty() || !file.readWhole()) {
        const std::string unread = file.describeUnread();
        myUnreadLines = QString::fromStdString(unread);
        const std::string said = file.notice.empty() ? unread
            : unread.empty()                         ? file.notice
                                                     : file.notice + "; " + unread;
        myReferenceText = QString::fromStdString(refName.toStdString() + ": " + said);
        std::fprintf(stderr, "roamtrace: %s\n", qPrintable(myReferenceText));
    }
    if (file.linesRead >= 1) {
        // Only the name: the image always lies beside its reference file.
        const QString named = dir + '/' + QFileInfo(QString::fromStdString(file.imageName)).fileName();
        const bool opensImage = !mapFileName.endsWith(
            QLatin1String(MapReferenceFile::REFEXTENSION.data(), MapReferenceFile::REFEXTENSION.size()));
        if (QString::fromStdString(MapReferenceFile::referenceFileName(named.toStdString())) != refName)
            myNamedImage = QString::fromStdString(file.imageName);
        // A map opened by its image keeps that image; one opened by its reference file
        // shows the image named there.
        if (!opensImage)
            mapFileName = named;
    }
    return file;
}

gpsutils::Result<void> MapReferenceLink::allows(const QString& fRef) const
{
    // A name taken from a file (line 1, a chooser) never leads a save out of the map's folder.
    const QString folder = QFileInfo(myReferenceFile).absolutePath();
    if (QFileInfo(fRef).absolutePath() != folder)
        return gpsutils::Problem(
            QStringLiteral("cannot write %1: outside the map's folder %2").arg(fRef, folder).toStdString());
    // Lines it could not keep would be lost without a word.
    if (!myUnreadLines.isEmpty() && QFileInfo(fRef).absoluteFilePath() == QFileInfo(myReferenceFile).absoluteFilePath())
        return gpsutils::Problem(
            QStringLiteral("not rewritten: %1 was read only in part, and %2").arg(fRef, myUnreadLines).toStdString());
    return {};
}

gpsutils::Result<void> MapReferenceLink::write(const QString& fRef, const MapReferenceFile& file)
{
    gpsutils::Result<void> written = file.write(toPath(fRef));
    if (written && fRef == myReferenceFile)
        myNamedImage.clear();
    return written;
}

} // namespace roamtrace::maputils
