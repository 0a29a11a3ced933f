/*
 * Converts one input file into one output file. convert() checks options and paths, judges from
 * the first 4096 bytes whether the input is a receiver recording or a log, fills a TrackRecord
 * through readNMEA() or readLog(), and passes it to write(), where the format picks the log writer
 * or one of two exporters. The helpers return only true or false and leave the failure text in
 * myMessage, while convert() turns their result into an Outcome. Progress passes through report(),
 * first for reading and then for writing.
 */
#include "roamtrace/gpsutils/TrackConverter.h"

#include "roamtrace/gpsutils/ExporterToGPX.h"
#include "roamtrace/gpsutils/ExporterToKML.h"
#include "roamtrace/gpsutils/NMEADecoder.h"
#include "roamtrace/gpsutils/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/PositionTracer.h"
#include "roamtrace/gpsutils/ReplayFilePort.h"
#include "roamtrace/gpsutils/TrackLogReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace roamtrace::gpsutils {

namespace {

constexpr std::size_t kBlockSize = 1 << 20; // bytes read at once

// Closes a stdio file when the reading ends, however it ends.
struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string lowerExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    // The cast through unsigned char matters because tolower has undefined behaviour for negative
    // values, which a plain char above 127 can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

bool TrackConverter::isNMEARecording(std::string_view head)
{
    std::size_t pos = 0;
    while (pos < head.size() && head[pos] == '#') {
        // A comment line that does not end within head hides whatever follows it, so the input
        // then counts as a log. With "#x", a line feed and "$GP", pos moves to 3 and the "$" there
        // decides for a recording.
        const std::size_t lf = head.find('\n', pos);
        if (lf == std::string_view::npos)
            return false;
        pos = lf + 1;
    }
    if (pos < head.size() && head[pos] == '$')
        return true;
    // The loop ends with pos no greater than head.size(), so the subtraction cannot wrap. Empty
    // input or a head made only of comments leaves 0 bytes and is refused here.
    if (head.size() - pos < 4)
        return false;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const char c = head[i];
        // Lower-case digits do not count: "004A" passes, while "004a" and "12.5" do not.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

int TrackConverter::formatOfExtension(const std::filesystem::path& file)
{
    const std::string ext = lowerExtension(file);
    if (ext == ".gpx")
        return FORMAT_GPX;
    if (ext == ".kml")
        return FORMAT_KML;
    if (ext == ".csv" || ext == ".txt")
        return FORMAT_CSV;
    // This value matches none of the formats, so convert() answers BadOption if it is passed on
    // unchecked.
    return -1;
}

void TrackConverter::report(Stage stage, double fraction) const
{
    if (progress)
        progress(stage, fraction);
}

TrackConverter::Outcome TrackConverter::convert()
{
    // Results of an earlier run are cleared first, so one converter can be used again and an early
    // return leaves zero counts.
    myMessage.clear();
    myRefusedLine = 0;
    myPointCount = 0;
    myTrackCount = 0;

    if (format != FORMAT_GPX && format != FORMAT_CSV && format != FORMAT_KML) {
        myMessage = "Unknown output format " + std::to_string(format);
        return Outcome::BadOption;
    }
    // The data kind matters to KML alone, so an odd value does not stop the other formats. The
    // check relies on the kinds being consecutive from altitude to speed.
    if (format == FORMAT_KML && (dataKind < ExporterToKML::DF_ALTITUDE || dataKind > ExporterToKML::DF_SPEED)) {
        myMessage = "Unknown colour data kind " + std::to_string(dataKind);
        return Outcome::BadOption;
    }
    std::error_code ec;
    if (inputFile.empty() || !std::filesystem::exists(inputFile, ec)) {
        myMessage = "File " + inputFile.string() + " does not exist. Select an existing log file";
        return Outcome::NoInput;
    }
    // Tested before any reading, so a long input is not decoded only to be turned down at the end.
    if (!overwrite && std::filesystem::exists(outputFile, ec)) {
        myMessage = "Output file " + outputFile.string() + " already exists";
        return Outcome::OutputExists;
    }

    // Tell a recording from a log by its first bytes.
    std::string head(4096, '\0');
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(inputFile.c_str(), "rb"));
        if (!f) {
            myMessage = "Error reading input file " + inputFile.string() + ": " + std::strerror(errno);
            return Outcome::ReadFailed;
        }
        // Cuts off the zero padding when the file is shorter than the buffer: a 300-byte file
        // leaves a head of 300 characters.
        head.resize(std::fread(head.data(), 1, head.size(), f.get()));
    }

    TrackRecord record;
    // The single track option reaches only the log reader here; for a recording it takes effect in
    // write(), where it prevents splitting.
    const bool ok = isNMEARecording(head)
                        ? readNMEA(record)
                        : readLog(record, singleTrack ? TrackRecord::OPTION_SINGLETRACK
                                                      : TrackRecord::OPTION_SEPARATETRACK);
    if (!ok)
        return Outcome::ReadFailed;
    myPointCount = record.size();
    return write(record) ? Outcome::Done : Outcome::WriteFailed;
}

bool TrackConverter::readLog(TrackRecord& record, int option)
{
    const std::string name = inputFile.string();
    std::error_code ec;
    const auto size = std::filesystem::file_size(inputFile, ec);
    // An unknown or zero size becomes 1, so the progress fraction never divides by zero.
    const double total = ec || size == 0 ? 1.0 : static_cast<double>(size);

    TrackLogReader::FileReport log;
    log.onBlock = [&](std::uint64_t bytesRead) { report(Stage::Reading, static_cast<double>(bytesRead) / total); };
    if (!TrackLogReader::readFile(inputFile, record, option, log)) {
        // The order separates three causes: a system error, then a refused line, and with neither,
        // a file that gave no point.
        if (!log.error.empty()) {
            myMessage = "Error reading input file " + name + ": " + std::strerror(log.errorNumber);
        } else if (log.refusedLine != 0) {
            myRefusedLine = log.refusedLine;
            myMessage = "Error reading input file " + name + ": line " + std::to_string(log.refusedLine) +
                        " has a position out of range";
        } else {
            myMessage = "Error reading input file " + name + ": it holds no point";
        }
        return false;
    }
    report(Stage::Reading, 1.0);
    return true;
}

bool TrackConverter::readNMEA(TrackRecord& record)
{
    const std::string name = inputFile.string();
    std::error_code ec;
    const auto size = std::filesystem::file_size(inputFile, ec);
    const double total = ec || size == 0 ? 1.0 : static_cast<double>(size);

    // The same decoder and tracer as a live receiver, fed at once from the file: the replay
    // port tells the capture format from plain text. The tracer records without a log file of
    // its own; the record is what this conversion writes.
    ReplayFilePort port(inputFile, true);
    std::string error;
    if (!port.open(error)) {
        myMessage = "Error reading input file " + name + ": " + error;
        return false;
    }
    std::atomic<int> status{NMEADecoder::STATUS_OK}; // the file is open: data arriving
    NMEADecoder decoder(status, nullptr);
    PositionTracer tracer(nullptr, PositionTracer::STATUS_RECORDING, {});
    tracer.minDistance = minDistance;
    decoder.setListener(&tracer);

    NMEAStreamBuffer buffer(kBlockSize);
    std::uint64_t delivered = 0;
    for (;;) {
        std::size_t count = 0;
        const GPSPort::ReadStatus got = port.read(buffer.space(), buffer.spaceLeft(), 0, count, error);
        if (got == GPSPort::ReadStatus::EndOfStream)
            break;
        // An interrupted read counts as a failure, so a partly read recording is never written out
        // as if it were whole.
        if (got == GPSPort::ReadStatus::Failed || got == GPSPort::ReadStatus::Interrupted) {
            port.close();
            myMessage = "Error reading input file " + name + ": " + error;
            return false;
        }
        // A read that brought nothing but is not an end or an error is simply tried again.
        if (got != GPSPort::ReadStatus::Data)
            continue;
        delivered += count;
        // The buffer must learn how many bytes arrived before decode() can use them. What decode()
        // leaves over stays for the next round, since the buffer lives outside the loop.
        buffer.added(count);
        buffer.decode(decoder);
        // Limited to 1 because the size was taken before reading and may be unknown, in which case
        // total is 1.
        report(Stage::Reading, std::min(1.0, static_cast<double>(delivered) / total));
    }
    port.close();
    // Decoding can succeed without a single recorded point, and that is treated as a failed read
    // so no empty output is written.
    if (tracer.myTrack.empty()) {
        myMessage = "Error reading input file " + name + ": it holds no valid fix";
        return false;
    }
    record = tracer.myTrack; // shares the points, which outlive the tracer
    record.reCompute();
    report(Stage::Reading, 1.0);
    return true;
}

bool TrackConverter::write(TrackRecord& record)
{
    const auto onProgress = [this](double f) { report(Stage::Writing, f); };
    if (format == FORMAT_CSV) {
        // The whole record, even when it holds several recordings.
        myTrackCount = 1;
        std::string error;
        if (!record.writeLogFile(outputFile, &error)) {
            myMessage = error;
            return false;
        }
        report(Stage::Writing, 1.0);
        return true;
    }

    // A log of a single recording splits into nothing and is written as one track.
    std::vector<TrackRecord> tracks;
    if (!singleTrack)
        tracks = record.makeSplitTracks();
    // Zero parts stand for one whole track, so the count is 1 both for an unsplit recording and
    // when singleTrack is set.
    myTrackCount = tracks.empty() ? 1 : tracks.size();

    bool ok = false;
    if (format == FORMAT_GPX) {
        std::unique_ptr<ExporterToGPX> writer =
            tracks.empty() ? std::make_unique<ExporterToGPX>(record) : std::make_unique<ExporterToGPX>(tracks);
        writer->setProgressListener(onProgress);
        ok = writer->exportToFile(outputFile.string(), 0);
        myMessage = writer->error();
    } else {
        std::unique_ptr<ExporterToKML> writer =
            tracks.empty() ? std::make_unique<ExporterToKML>(record) : std::make_unique<ExporterToKML>(tracks);
        writer->setProgressListener(onProgress);
        ok = writer->exportToFile(outputFile.string(), dataKind);
        myMessage = writer->error();
    }
    return ok;
}

} // namespace roamtrace::gpsutils
