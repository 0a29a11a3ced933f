#include "roamtrace/maputils/import/WorldFile.h"

#include "roamtrace/gpsutils/io/NumberField.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace roamtrace::maputils {

using gpsutils::NumberField;
using gpsutils::Problem;

QString WorldFile::besideImage(const QString& image)
{
    const QFileInfo info(image);
    const QString ext = info.suffix();
    if (ext.isEmpty()) {
        return {};
    }
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.');
    // GDAL's names: first and last letter of the extension and "w", the extension and "w",
    // "wld"; lower case, then upper case.
    const QString shortName = QString(ext.front()) + ext.back() + QLatin1Char('w');
    for (const QString& e : { shortName, ext + QLatin1Char('w'), QStringLiteral("wld") }) {
        for (const QString& name : { base + e.toLower(), base + e.toUpper() }) {
            if (QFileInfo::exists(name)) {
                return name;
            }
        }
    }
    return {};
}

std::optional<double> WorldFile::number(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    // The mantissa as the strict reader takes a field, the exponent as a whole number.
    const std::size_t e = text.find_first_of("eE");
    const double huge = std::numeric_limits<double>::max();
    if (!NumberField::decimal(text.substr(0, e), -huge, huge)) {
        return std::nullopt;
    }
    if (e != std::string_view::npos && !NumberField::integer(text.substr(e + 1), -330, 330)) {
        return std::nullopt;
    }
    // Checked: now the correctly rounded value of the whole text.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    double value = 0.0;
    const auto [last, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || last != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value + 0.0; // never -0.0
}

gpsutils::Result<std::array<double, 6>> WorldFile::read(const QString& file)
{
    const auto failed = [&file](const std::string& why) { return Problem(file.toStdString(), why); };
    if (auto admitted = MapFileGuard::admits(file); !admitted) {
        return admitted.problem();
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return failed(f.errorString().toStdString());
    }
    // World files are six short lines; more than a few kB is not one.
    constexpr qint64 MAXBYTES = 4096;
    const QByteArray text = f.read(MAXBYTES + 1);
    if (text.size() > MAXBYTES) {
        return failed(QStringLiteral("longer than %1 bytes; a world file is six lines").arg(MAXBYTES).toStdString());
    }
    auto parsed = parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed) {
        return Problem(file.toStdString(), parsed.problem().line(), parsed.problem().reason());
    }
    return parsed;
}

gpsutils::Result<std::array<double, 6>> WorldFile::parse(std::string_view text)
{
    const auto failed = [](const std::string& why, int line = 0) { return Problem({}, line, why); };
    std::array<double, 6> world{};
    int count = 0;
    int lineNumber = 0;
    while (!text.empty() || lineNumber == 0) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end < text.size() ? end + 1 : end);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        if (count == 6) {
            return failed("more than six numbers", lineNumber);
        }
        const std::optional<double> v = number(line);
        if (!v) {
            const QByteArray shown = QByteArray(line.data(), static_cast<qsizetype>(line.size())).trimmed().left(40);
            std::string why(1, '"');
            why.append(shown.constData(), static_cast<std::size_t>(shown.size())).append("\" is not a number");
            return failed(why, lineNumber);
        }
        world[static_cast<std::size_t>(count++)] = *v;
    }
    if (count < 6) {
        return failed(std::to_string(count) + " numbers; a world file has six");
    }
    // Lines: x size, row rotation, column rotation, y size, x and y of the first pixel's centre.
    const double a = world[0], d = world[1], b = world[2], e = world[3], c = world[4], f0 = world[5];
    const std::array<double, 6> gt{ c - 0.5 * a - 0.5 * b, a, b, f0 - 0.5 * d - 0.5 * e, d, e };
    if (!std::all_of(gt.begin(), gt.end(), [](double v) { return std::isfinite(v); })) {
        return failed("numbers too large for a map");
    }
    return gt;
}

} // namespace roamtrace::maputils
