/*
 * Reads and writes the text file that ties an image to the ground: the image's name, its size, a
 * line with the point count and the two chosen points, then one point a line. read checks the file
 * on disk and hands its text to parse, which fills the members; format turns the members back into
 * text and write stores that through AtomicFileWriter. Lines that give no usable point are left
 * out and remembered for describeSkipped. The chosen pair are indexes into points, so parse
 * corrects them when a line is left out.
 */
#include "roamtrace/maputils/MapReferenceFile.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/AtomicFileWriter.h"
#include "roamtrace/gpsutils/NumberField.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace roamtrace::maputils {

using gpsutils::Converters;

namespace {

// Next line of text from pos (without its line feed or a carriage return before it); false
// at the end of the text.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line)
{
    // A line feed at the very end yields no further empty line, while an empty line in the middle
    // comes back as an empty view with true.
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

// The comma-separated whole numbers of a heading line; a field that is no number, or that the
// line does not reach, leaves its slot as it was.
void parseIntegers(std::string_view line, std::span<int> out)
{
    // Three slots fit the longest heading line, so out must have at most three entries: first()
    // may not reach past the array.
    std::array<std::string_view, 3> fields;
    const std::size_t n = gpsutils::NumberField::split(line, std::span(fields).first(out.size()));
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto v = gpsutils::NumberField::integer(fields[i], -2147483647LL, 2147483647LL)) {
            out[i] = static_cast<int>(*v);
        }
    }
}

} // namespace

std::string MapReferenceFile::referenceFileName(std::string_view imagePath)
{
    // A dot counts as the start of an extension only after the last slash: "v1.2/scan.png" is cut
    // to "v1.2/scan", but "v1.2/scan" keeps its whole name.
    const std::size_t slash = imagePath.rfind('/');
    const std::size_t dot = imagePath.rfind('.');
    std::string name(imagePath);
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        name.resize(dot);
    }
    name += REFEXTENSION;
    return name;
}

bool MapReferenceFile::parse(std::string_view text)
{
    // linesRead grows with each heading line obtained, so false with linesRead at 1 means that the
    // text ended after the image name.
    imageName.clear();
    points.clear();
    pointCount = 0;
    idxRP1 = -1;
    idxRP2 = -1;
    linesRead = 0;
    skippedLines.clear();
    std::size_t pos = 0;
    std::string_view line;
    if (!nextLine(text, pos, line)) {
        return false;
    }
    imageName = std::string(trimBlanks(line));
    linesRead = 1;
    if (!nextLine(text, pos, line)) {
        return false;
    }
    // The present size is the default: a line holding just "800" sets the width and keeps the
    // height from before.
    std::array<int, 2> size{width, height};
    parseIntegers(line, size);
    width = size[0];
    height = size[1];
    linesRead = 2;
    if (!nextLine(text, pos, line)) {
        return false;
    }
    std::array<int, 3> counts{0, -1, -1};
    parseIntegers(line, counts);
    pointCount = counts[0];
    idxRP1 = counts[1];
    idxRP2 = counts[2];
    linesRead = 3;
    // A negative count reads no points, and a count larger than the text ends with the text. The
    // size line must come first, because each point is judged against width and height.
    for (std::int32_t k = 0; k < pointCount && nextLine(text, pos, line); ++k) {
        MapReferencePoint p;
        if (p.readFromCsvLine(line, width, height)) {
            points.push_back(p);
            continue;
        }
        // Skipped, not read as a wrong position: the chosen pair keeps naming its points.
        skippedLines.push_back(4 + k);
        // This is the slot the skipped point would have taken. With points 0 and 3 chosen and the
        // second point line skipped, index is 1 and 3 becomes 2; a choice of 1 itself becomes -1,
        // no point. An index of -1 matches neither branch and stays.
        const auto index = static_cast<std::int32_t>(points.size());
        for (std::int32_t* idx : {&idxRP1, &idxRP2}) {
            if (*idx == index) {
                *idx = -1;
            } else if (*idx > index) {
                --*idx;
            }
        }
    }
    return true;
}

bool MapReferenceFile::read(const std::filesystem::path& file, std::string* error)
{
    linesRead = 0;
    points.clear();
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = file.string() + ": " + why;
        }
        return false;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) {
        return fail(ec.message());
    }
    // Tested before opening, since opening a named pipe could block for want of a writer.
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
    // The file may have become shorter since its size was taken; the unread tail of zero bytes is
    // cut off.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return fail("read error");
    }
    // When parse returns false, error is left untouched; linesRead then tells how much of the
    // heading was there.
    return parse(text);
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
    return text + " skipped: not a reference point (latitude within 90, longitude within 180, "
                  "a pixel on or near the image)";
}

std::string MapReferenceFile::format() const
{
    std::string out;
    // The 64 covers the rest of the heading: five numbers of up to 11 characters and six
    // separators make 61.
    out.reserve(imageName.size() + 64 + points.size() * MapReferencePoint::LINE_LENGTH);
    out += imageName;
    out += '\n';
    out += std::to_string(width) + "," + std::to_string(height) + "\n";
    // The count is taken from points, not from pointCount, which keeps the number read from the
    // heading even when lines were skipped.
    out += std::to_string(points.size()) + "," + std::to_string(idxRP1) + "," +
           std::to_string(idxRP2) + "\n";
    std::array<char, 256> buf{};
    for (const MapReferencePoint& p : points) {
        MapReferencePoint copy(p); // formatting is not const in the point's interface
        const int n = copy.formatInBuffer(buf);
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
}

bool MapReferenceFile::write(const std::filesystem::path& file, std::string* error) const
{
    // An existing file that cannot be written, or that is no regular file, is left alone.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status)) {
        const bool regular = std::filesystem::is_regular_file(status);
        if (!regular || ::access(file.c_str(), W_OK) != 0) {
            if (error) {
                *error = "cannot write " + file.string() + ": " +
                         (regular ? std::strerror(errno) : "not a regular file");
            }
            return false;
        }
    }
    gpsutils::AtomicFileWriter writer;
    // The chain stops at the first step that fails, so commit is reached only after the whole text
    // was written.
    if (writer.open(file) && writer.write(format()) && writer.commit()) {
        return true;
    }
    if (error) {
        *error = writer.errorText();
    }
    return false;
}

} // namespace roamtrace::maputils
