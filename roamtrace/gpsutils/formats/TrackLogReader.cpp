#include "roamtrace/gpsutils/formats/TrackLogReader.h"

#include "roamtrace/gpsutils/formats/TrackLogLayout.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace roamtrace::gpsutils {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

// The sentence names the file itself ("Cannot open FILE: reason").
Problem describeErrno(const char* what, const std::filesystem::path& file, TrackLogReader::FileReport& report)
{
    report.errorNumber = errno;
    return Problem(std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

// Why a reader that finished read no point (the skipped lines are in its report).
Problem noPoint(std::string file)
{
    return Problem(std::move(file), "no point in it");
}

// Whether a line holds an NMEA sentence whose checksum holds.
bool holdsSentence(std::string_view line)
{
    struct Found : NMEASentenceSink {
        bool any = false;
        void analyseNMEAValues(const char*, std::size_t, std::size_t) override { any = true; }
    } found;
    if (line.find('$') == std::string_view::npos) {
        return false;
    }
    NMEALexer::parseNMEAContent(line.data(), line.size(), found);
    return found.any;
}

} // namespace

TrackLogReader::TrackLogReader(TrackRecord& tr, int option, bool strict)
    : myRecord(&tr), myOption(option), isStrict(strict)
{
    myRecord->removeAll();
}

TrackLogReader::TrackLogReader(PointSink sink, bool strict) : mySink(std::move(sink)), isStrict(strict)
{ }

bool TrackLogReader::skip(std::string_view line)
{
    if (isStrict) {
        if (myRecord != nullptr)
            myRecord->removeAll();
        return false;
    }
    if (mySkipped.size() < SKIPPED_SHOWN)
        mySkipped.push_back(myLineNumber);
    ++mySkippedCount;
    if (isClassifying) {
        (holdsSentence(line) ? mySentenceLines : myUnreadableLines).add(myLineNumber);
    }
    return true;
}

bool TrackLogReader::addOverlongLine()
{
    ++myLineNumber;
    return skip();
}

std::string TrackLogReader::describeLines(const std::vector<std::size_t>& first, std::size_t count)
{
    std::string list;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i > 0)
            list += i + 1 == first.size() && count == first.size() ? " and " : ", ";
        list += std::to_string(first[i]);
    }
    if (count == 1)
        return "line " + list;
    if (count == first.size())
        return "lines " + list;
    return std::to_string(count) + " lines (the first " + list + ")";
}

bool TrackLogReader::addLine(std::string_view line, bool terminated)
{
    ++myLineNumber;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // A blank line holds no point (read as one it would be a point at 0, 0).
    if (line.empty()) {
        return true;
    }
    // The field reader would take a NUL or a carriage return for a digit and shift the value
    // (6.000000 read as 5.999520); lines ended by carriage returns alone would run together
    // into one bogus point. The system never writes either: the line is unreadable, except a
    // last line without its line feed that holds NULs, the tail a crash leaves, which is torn.
    const bool hasNul = line.find('\0') != std::string_view::npos;
    if (line.find('\r') != std::string_view::npos || (hasNul && terminated)) {
        return skip(line);
    }
    if (hasNul) {
        return true;
    }
    // A last line without its line feed may have been cut off while being written; after
    // track lines it can only be a track line.
    const bool trackLine = TrackRecord::isValidTrackLog(line) || (!terminated && myLastWasTrackLine);
    // Only a whole line of the log's layout is read: junk, an image, a receiver's sentences
    // would otherwise be read as numbers and give points that were never recorded. A torn
    // last line is dropped without a word, as the crash that tore it is no fault of the file.
    if (!(trackLine ? TrackLogLayout::isTrackLine(line) : TrackLogLayout::isPointLine(line))) {
        return !terminated && TrackLogLayout::isTornLine(line) ? true : skip(line);
    }
    myLastWasTrackLine = trackLine;
    if (trackLine) {
        if (!myScratchTrack.readFromLogLine(line)) {
            return skip(line);
        }
        ++myPointCount;
        myPointLines.add(myLineNumber);
        const double written = myScratchTrack.durationHere;
        restoreFirstSecond(myScratchTrack);
        if (myRecord == nullptr) {
            mySink(myScratchTrack);
        } else {
            if (myOption == TrackRecord::OPTION_ENDTRACK && written < myPrevDuration) {
                // A new recording: the earlier ones are dropped and their storage reused.
                myRecord->removeAll();
            }
            myRecord->addTrackPoint(myScratchTrack);
        }
        myPrevDuration = written;
    } else {
        myScratchPoint.initialise();
        if (!myScratchPoint.readFromLogLine(line)) {
            return skip(line);
        }
        myAllTrackLines = false;
        ++myPointCount;
        myPointLines.add(myLineNumber);
        if (myRecord == nullptr) {
            mySink(myScratchPoint);
        } else {
            myRecord->addGeoPoint(myScratchPoint);
        }
    }
    return true;
}

// The duration field holds whole seconds, so every fix of a track's first second reads 0, as
// the track's start does, and would start a recording of its own: a 10 Hz receiver's first
// second would be ten tracks. Such a fix is told by its time, less than a second after the
// start; its duration is then that time. Exactly a second after the start counts too when
// the track has length: earlier versions wrote 0.9999999 s there, summed from tenths.
void TrackLogReader::restoreFirstSecond(TrackPoint& p)
{
    if (p.durationHere != 0.0) {
        return;
    }
    if (hasTrackStart) {
        const double sinceStart = static_cast<double>((p.measureTime - myTrackStart).count()) / 1000.0;
        if (sinceStart > 0.0 && (sinceStart < 1.0 || (sinceStart == 1.0 && p.lengthHere > 0.0))) {
            p.durationHere = sinceStart;
            return;
        }
    }
    hasTrackStart = true;
    myTrackStart = p.measureTime;
}

bool TrackLogReader::finish()
{
    if (myRecord == nullptr) {
        return myPointCount > 0;
    }
    if (myAllTrackLines && myOption == TrackRecord::OPTION_SINGLETRACK) {
        myRecord->makeOneTrack();
    }
    return !myRecord->empty();
}

Result<void> TrackLogReader::readText(std::string_view text, TrackRecord& tr, int option)
{
    TrackLogReader reader(tr, option);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const bool terminated = lf != std::string_view::npos;
        const std::size_t stop = terminated ? lf : text.size();
        // Not strict: every line is taken or skipped.
        static_cast<void>(reader.addLine(text.substr(start, stop - start), terminated));
        start = stop + 1;
    }
    if (!reader.finish()) {
        return noPoint(std::string());
    }
    return {};
}

Result<void> TrackLogReader::readFile(const std::filesystem::path& file, TrackRecord& tr, int option)
{
    FileReport report;
    return readFile(file, tr, option, report);
}

Result<void> TrackLogReader::readFile(
    const std::filesystem::path& file, TrackRecord& tr, int option, FileReport& report)
{
    TrackLogReader reader(tr, option);
    Result<void> read = readFile(file, reader, report);
    if (!read) {
        tr.removeAll();
    }
    return read;
}

Result<void> TrackLogReader::readFile(const std::filesystem::path& file, TrackLogReader& reader, FileReport& report)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return describeErrno("Cannot open", file, report);
    }
    // Lines are cut from one block buffer. A log line is a few hundred bytes at most: bytes
    // that fill the whole buffer without a line feed are no log line, and are skipped up to
    // the next line feed, so that memory stays bounded whatever the file holds. Not zeroed:
    // only what read() fills is looked at, and a short log touches only its own pages.
    const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    std::size_t filled = 0;
    bool overlong = false; // inside a line too long to keep
    std::uint64_t bytesRead = 0;
    bool ok = true;
    std::optional<Problem> readFailure;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get() + filled, kBlockSize - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            readFailure = describeErrno("Cannot read", file, report);
            ok = false;
            break;
        }
        if (got == 0) {
            if (overlong) {
                ok = reader.addOverlongLine();
            } else if (filled > 0) {
                ok = reader.addLine(std::string_view(buffer.get(), filled), false);
            }
            break;
        }
        const char* const begin = buffer.get();
        const char* const end = begin + filled + static_cast<std::size_t>(got);
        const char* lineStart = begin;
        const char* scanFrom = begin + filled;
        while (const char* lf =
                   static_cast<const char*>(std::memchr(scanFrom, '\n', static_cast<std::size_t>(end - scanFrom)))) {
            if (overlong) {
                overlong = false;
                ok = reader.addOverlongLine();
            } else {
                ok = reader.addLine(std::string_view(lineStart, static_cast<std::size_t>(lf - lineStart)), true);
            }
            if (!ok) {
                break;
            }
            lineStart = lf + 1;
            scanFrom = lineStart;
        }
        if (!ok) {
            break;
        }
        filled = static_cast<std::size_t>(end - lineStart);
        if (filled == kBlockSize) {
            overlong = true; // a block without a line feed
            filled = 0;
        } else if (overlong) {
            filled = 0;
        } else {
            std::memmove(buffer.get(), lineStart, filled);
        }
        bytesRead += static_cast<std::uint64_t>(got);
        if (report.onBlock && !report.onBlock(bytesRead)) {
            report.stopped = true;
            ::close(fd);
            return Problem(file.string(), "reading stopped");
        }
    }
    ::close(fd);
    report.firstSkippedLines = reader.firstSkippedLines();
    report.skippedCount = reader.skippedCount();
    report.sentenceLines = reader.sentenceLines();
    report.unreadableLines = reader.unreadableLines();
    report.pointLines = reader.pointLines();
    if (readFailure) {
        return *readFailure;
    }
    if (!ok) {
        report.refusedLine = reader.lineCount();
        return Problem(file.string(), static_cast<int>(report.refusedLine),
            "cannot be read: a field is no number, or out of range");
    }
    if (!reader.finish()) {
        return noPoint(file.string());
    }
    return {};
}

Result<LineRanges> TrackLogReader::findLogLines(const std::filesystem::path& file)
{
    TrackLogReader reader([](GeoPoint&) {});
    reader.isClassifying = false;
    FileReport report;
    if (Result<void> read = readFile(file, reader, report); !read && report.errorNumber != 0) {
        return read.problem(); // a problem otherwise only says that no line is a point
    }
    return report.pointLines;
}

} // namespace roamtrace::gpsutils
