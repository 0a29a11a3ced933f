#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include "roamtrace/gpsutils/io/AtomicFileWriter.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/io/NumberField.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace roamtrace::gpsutils {

namespace {

constexpr std::size_t MAXNAMELENGTH = 1024; // bytes of line 1

// Next line of text from pos (without its line feed or a carriage return before it); false
// at the end of the text.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line)
{
    if (pos >= text.size()) {
        return false;
    }
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
        end = text.size();
    }
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    pos = next;
    return true;
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

bool hasControlBytes(std::string_view s)
{
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// The whole numbers of a heading line: exactly out.size() strict numbers of at most nine
// digits; false, with out unchanged in part, for anything else.
[[nodiscard]] bool readIntegers(std::string_view line, std::span<int> out)
{
    std::array<std::string_view, 4> fields;
    if (NumberField::split(line, std::span(fields).first(out.size() + 1)) != out.size()) {
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto v = NumberField::integer(fields[i], -999999999LL, 999999999LL);
        if (!v) {
            return false;
        }
        out[i] = static_cast<int>(*v);
    }
    return true;
}

// "grid,EPSG:32632": the EPSG code, or 0 for a line that is not a grid line.
std::int32_t gridLineCode(std::string_view line)
{
    constexpr std::string_view PREFIX = MapReferenceFile::GRIDLINEPREFIX;
    if (line.size() <= PREFIX.size() || line.size() > PREFIX.size() + 6 || line.substr(0, PREFIX.size()) != PREFIX) {
        return 0;
    }
    std::int32_t code = 0;
    for (const char c : line.substr(PREFIX.size())) {
        if (c < '0' || c > '9') {
            return 0;
        }
        code = code * 10 + (c - '0');
    }
    return code;
}

} // namespace

std::int32_t MapReferenceFile::commonGridCode(std::span<const MapReferencePoint> points)
{
    if (points.empty()) {
        return 0;
    }
    const std::int32_t code = points.front().gridCode;
    for (const MapReferencePoint& p : points) {
        if (p.gridCode != code) {
            return 0;
        }
    }
    return code;
}

std::string MapReferenceFile::referenceFileName(std::string_view imagePath)
{
    const std::size_t slash = imagePath.rfind('/');
    const std::size_t dot = imagePath.rfind('.');
    std::string name(imagePath);
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        name.resize(dot);
    }
    name += REFEXTENSION;
    return name;
}

Result<void> MapReferenceFile::parse(std::string_view text)
{
    // Nothing of an earlier file stays, nor of this one when it is refused (its notice does).
    const auto forget = [this] {
        imageName.clear();
        points.clear();
        pointCount = 0;
        idxRP1 = -1;
        idxRP2 = -1;
        linesRead = 0;
        skippedLines.clear();
        unreadFirst = 0;
        unreadLast = 0;
    };
    forget();
    notice.clear();
    int lineNumber = 0;
    auto refuse = [&](const std::string& why) {
        forget();
        return Result<void>(Problem(std::string(), lineNumber, why));
    };
    std::size_t pos = 0;
    std::string_view line;
    ++lineNumber;
    if (!nextLine(text, pos, line)) {
        return refuse("empty file, not a map reference file");
    }
    const std::string_view name = trimBlanks(line);
    if (name.empty() || name.size() > MAXNAMELENGTH || hasControlBytes(name)) {
        return refuse("no image name: not a map reference file");
    }
    std::array<int, 2> size{ -1, -1 };
    ++lineNumber;
    if (!nextLine(text, pos, line)) {
        return refuse("the file ends before the image size");
    }
    if (!readIntegers(line, size)) {
        return refuse("the image size must be WIDTH,HEIGHT in whole pixels");
    }
    if (size[0] < 1 || size[1] < 1 || size[0] > MAXSIDE || size[1] > MAXSIDE) {
        return refuse("impossible image size " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
    }
    std::array<int, 3> counts{ 0, -1, -1 };
    ++lineNumber;
    if (!nextLine(text, pos, line)) {
        return refuse("the file ends before the number of reference points");
    }
    if (!readIntegers(line, counts)) {
        return refuse("expected COUNT,FIRST,SECOND: the number of reference points and the pair");
    }
    if (counts[0] < 0) {
        return refuse("negative number of reference points");
    }
    const std::int32_t announced = counts[0];
    const std::int32_t wanted = std::min(announced, MAXPOINTS);
    std::vector<MapReferencePoint> read;
    read.reserve(static_cast<std::size_t>(wanted));
    std::int32_t pair1 = counts[1];
    std::int32_t pair2 = counts[2];
    for (std::int32_t k = 0; k < wanted; ++k) {
        ++lineNumber;
        if (!nextLine(text, pos, line)) {
            break;
        }
        MapReferencePoint p;
        if (p.readFromCsvLine(line, size[0], size[1])) {
            read.push_back(p);
            continue;
        }
        // Skipped, not read as a wrong position: the chosen pair keeps naming its points.
        skippedLines.push_back(lineNumber);
        const auto index = static_cast<std::int32_t>(read.size());
        for (std::int32_t* idx : { &pair1, &pair2 }) {
            if (*idx == index) {
                *idx = -1;
            } else if (*idx > index) {
                --*idx;
            }
        }
    }
    // Every announced point line present: the grid line may follow them.
    std::int32_t grid = 0;
    if (wanted == announced && lineNumber == 3 + announced) {
        std::size_t after = pos;
        std::string_view next;
        if (nextLine(text, after, next) && (grid = gridLineCode(next)) != 0) {
            pos = after;
            ++lineNumber;
        }
    }
    // Point lines left after the ones read (past MAXPOINTS, or past line 3's count): a file
    // rewritten from what was read would lose them.
    for (int n = lineNumber + 1; nextLine(text, pos, line); ++n) {
        if (!trimBlanks(line).empty()) {
            unreadFirst = unreadFirst == 0 ? n : unreadFirst;
            unreadLast = n;
        }
    }
    const auto got = static_cast<std::int32_t>(read.size());
    if (announced > MAXPOINTS && got == MAXPOINTS) {
        notice = std::to_string(announced) + " reference points announced; only the first " +
            std::to_string(MAXPOINTS) + " are read, the other " + std::to_string(announced - MAXPOINTS) + " ignored";
    } else if (got + static_cast<std::int32_t>(skippedLines.size()) < announced) {
        notice = std::to_string(announced) + " reference points announced, only " +
            std::to_string(got + static_cast<std::int32_t>(skippedLines.size())) + " present";
    }
    imageName = std::string(name);
    width = size[0];
    height = size[1];
    pointCount = announced;
    idxRP1 = pair1 >= 0 && pair1 < got ? pair1 : -1;
    idxRP2 = pair2 >= 0 && pair2 < got ? pair2 : -1;
    points = std::move(read);
    for (MapReferencePoint& p : points) {
        p.gridCode = grid;
    }
    linesRead = 3;
    return {};
}

Result<void> MapReferenceFile::read(const std::filesystem::path& file)
{
    linesRead = 0;
    points.clear();
    auto fail = [&](const std::string& why) { return Result<void>(Problem(file.string(), why)); };
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) {
        return fail(ec.message());
    }
    if (!std::filesystem::is_regular_file(status)) {
        return fail("not a regular file");
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        return fail(ec.message());
    }
    if (size > MAXFILESIZE) {
        return fail("too large for a map reference file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail(std::strerror(errno));
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return fail("read error");
    }
    if (const Result<void> parsed = parse(text); !parsed) {
        return Problem(file.string(), parsed.problem().line(), parsed.problem().reason());
    }
    return {};
}

std::string MapReferenceFile::describeSkipped() const
{
    if (skippedLines.empty()) {
        return {};
    }
    std::string text = skippedLines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < skippedLines.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(skippedLines[i]);
    }
    return text +
        " skipped: not a reference point (latitude within 90, longitude within 180, "
        "a pixel on the image)";
}

std::string MapReferenceFile::describeUnread() const
{
    std::string text;
    if (!skippedLines.empty()) {
        text = describeSkipped();
    }
    if (unreadFirst > 0) {
        const std::string lines = unreadFirst == unreadLast
            ? "line " + std::to_string(unreadFirst)
            : "lines " + std::to_string(unreadFirst) + " to " + std::to_string(unreadLast);
        const std::string why = pointCount > MAXPOINTS
            ? "past the first " + std::to_string(MAXPOINTS) + " points, the most that are read"
            : "past the " + std::to_string(pointCount) + " points that line 3 announces";
        text += (text.empty() ? "" : "; ") + lines + " not read: " + why;
    }
    return text;
}

std::string MapReferenceFile::format() const
{
    std::string out;
    out.reserve(imageName.size() + 64 + points.size() * MapReferencePoint::LINE_LENGTH);
    out += imageName;
    out += '\n';
    out += std::to_string(width) + "," + std::to_string(height) + "\n";
    out += std::to_string(points.size()) + "," + std::to_string(idxRP1) + "," + std::to_string(idxRP2) + "\n";
    std::array<char, 256> buf{};
    for (const MapReferencePoint& p : points) {
        MapReferencePoint copy(p); // formatting is not const in the point's interface
        const int n = copy.formatInBuffer(buf);
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    if (const std::int32_t grid = commonGridCode(points); grid != 0) {
        out += std::string(GRIDLINEPREFIX) + std::to_string(grid) + "\n";
    }
    return out;
}

Result<void> MapReferenceFile::write(const std::filesystem::path& file) const
{
    // An existing file that cannot be written, or that is no regular file, is left alone.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status)) {
        const bool regular = std::filesystem::is_regular_file(status);
        if (!regular || ::access(file.c_str(), W_OK) != 0) {
            return Problem(
                "cannot write " + file.string() + ": " + (regular ? std::strerror(errno) : "not a regular file"));
        }
    }
    AtomicFileWriter writer;
    if (Result<void> opened = writer.open(file); !opened) {
        return opened;
    }
    static_cast<void>(writer.write(format())); // a failed write is reported by commit()
    return writer.commit();
}

} // namespace roamtrace::gpsutils
