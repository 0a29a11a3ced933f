/*
 * Turns the head, track and tail steps of writing into calls of the subclass's hooks, with
 * isTrackOpen keeping the end hook from running twice or without a track.
 */
#include "roamtrace/gpsutils/formats/GpxTrackWriter.h"

#include "roamtrace/gpsutils/model/TrackRecord.h"

namespace roamtrace::gpsutils {

GpxTrackWriter::GpxTrackWriter(const TrackRecord& tr) : myTracks{ &tr }
{ }

GpxTrackWriter::GpxTrackWriter(const std::vector<TrackRecord>& tracks)
{
    myTracks.reserve(tracks.size());
    for (const TrackRecord& t : tracks)
        myTracks.push_back(&t);
}

void GpxTrackWriter::writeHead()
{
    // Starting below zero lets beginTrack increment first, so numbering begins at 0 again for each
    // document written.
    myTrackIndex = -1;
    isTrackOpen = false;
    writeDocumentHead();
}

void GpxTrackWriter::endTrack()
{
    if (isTrackOpen) {
        writeTrackEnd();
        isTrackOpen = false;
    }
}

void GpxTrackWriter::beginTrack()
{
    endTrack();
    ++myTrackIndex;
    myPointIndex = 0;
    isTrackOpen = true;
    writeTrackStart(myTrackIndex);
}

void GpxTrackWriter::writeTail()
{
    endTrack();
    writeDocumentEnd();
}

Result<void> GpxTrackWriter::exportToFile(const std::string& file, int /*dataFlag*/)
{
    return writeRecords(file, myTracks, myProgress);
}

} // namespace roamtrace::gpsutils
