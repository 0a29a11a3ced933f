#include "roamtrace/gpsutils/convert/TrackLogInput.h"

#include "roamtrace/gpsutils/formats/TrackLogReader.h"

#include <cstring>
#include <system_error>

namespace roamtrace::gpsutils {

bool TrackLogInput::read(const PointSink& sink, const Progress& progress)
{
    myMessage.clear();
    myRefusedLine = 0;
    const std::string name = myFile.string();
    const double total = progressTotal(myFile);

    TrackLogReader reader(sink, isStrict);
    TrackLogReader::FileReport log;
    if (progress)
        log.onBlock = [&](std::uint64_t bytesRead) { return progress(static_cast<double>(bytesRead) / total); };
    const bool ok = TrackLogReader::readFile(myFile, reader, log).ok(); // the messages below are the converter's
    mySkippedLines = log.firstSkippedLines;
    mySkippedCount = log.skippedCount;
    myOtherKindLines = log.sentenceLines;
    myUnreadableLines = log.unreadableLines;
    if (ok)
        return true;
    if (log.stopped) {
        myMessage = stoppedMessage(myFile);
    } else if (log.errorNumber != 0) {
        myMessage = "Error reading input file " + name + ": " + std::strerror(log.errorNumber);
    } else if (log.refusedLine != 0) {
        myRefusedLine = log.refusedLine;
        myMessage = "Error reading input file " + name + ": line " + std::to_string(log.refusedLine) +
            " cannot be read: a field is no number, or out of range";
    } else if (log.skippedCount != 0) {
        myMessage = "Error reading input file " + name + ": it holds no readable point (" +
            TrackLogReader::describeLines(log.firstSkippedLines, log.skippedCount) + " could not be read)";
    } else {
        myMessage = "Error reading input file " + name + ": it holds no point";
    }
    return false;
}

} // namespace roamtrace::gpsutils
