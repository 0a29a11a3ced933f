#include "roamtrace/gpsutils/geo/CoordinateFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace roamtrace::gpsutils {

namespace {

using Kind = CoordinateFormat::Kind;

struct Named {
    std::string_view name;
    Kind kind;
    std::string_view label;
};

constexpr std::array<Named, 9> kNames = { {
    { "dms", Kind::DMS, "Degrees, minutes, seconds" },
    { "deg", Kind::Degrees, "Decimal degrees" },
    { "dm", Kind::DegreesMinutes, "Degrees, decimal minutes" },
    { "utm", Kind::UTM, "UTM/UPS" },
    { "mgrs", Kind::MGRS, "MGRS" },
    { "osgb", Kind::OSGB, "British grid" },
    { "osgbnum", Kind::OSGBNumeric, "British grid, metres" },
    { "lv95", Kind::LV95, "Swiss LV95" },
    { "epsg", Kind::EPSG, "EPSG" },
} };

// Precision suffixes: digits 5 .. 1.
constexpr std::array<std::string_view, 5> kSides = { "10km", "1km", "100m", "10m", "" };

const Named& named(Kind kind)
{
    return *std::find_if(kNames.begin(), kNames.end(), [kind](const Named& n) { return n.kind == kind; });
}

bool hasDigits(Kind kind)
{
    return kind == Kind::MGRS || kind == Kind::OSGB;
}

} // namespace

int CoordinateFormat::gridCode() const
{
    switch (kind) {
    case Kind::OSGB:
    case Kind::OSGBNumeric:
        return 27700;
    case Kind::LV95:
        return 2056;
    case Kind::EPSG:
        return epsg;
    default:
        return 0;
    }
}

std::string CoordinateFormat::squareSide(int d)
{
    static constexpr std::array<std::string_view, 5> sides = { "10 km", "1 km", "100 m", "10 m", "1 m" };
    return std::string(sides[static_cast<std::size_t>(std::clamp(d, 1, 5) - 1)]);
}

std::string CoordinateFormat::name() const
{
    if (kind == Kind::EPSG)
        return "EPSG:" + std::to_string(epsg);
    std::string out(named(kind).name);
    if (hasDigits(kind))
        out += kSides[static_cast<std::size_t>(std::clamp(digits, 1, 5) - 1)];
    return out;
}

std::string CoordinateFormat::label() const
{
    if (kind == Kind::EPSG)
        return "EPSG:" + std::to_string(epsg);
    std::string out(named(kind).label);
    if (hasDigits(kind))
        out += " " + squareSide(digits);
    return out;
}

std::optional<CoordinateFormat> CoordinateFormat::fromName(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.starts_with("epsg:")) {
        int code = 0;
        const char* first = lower.data() + 5;
        const char* last = lower.data() + lower.size();
        const auto [end, ec] = std::from_chars(first, last, code);
        if (ec != std::errc() || end != last || first == last || code < 1 || code > 999999)
            return std::nullopt;
        return CoordinateFormat{ Kind::EPSG, 5, code };
    }
    for (const Named& n : kNames) {
        if (n.kind == Kind::EPSG || !lower.starts_with(n.name))
            continue;
        const std::string_view rest = std::string_view(lower).substr(n.name.size());
        if (!hasDigits(n.kind)) {
            if (rest.empty())
                return CoordinateFormat{ n.kind, 5, 0 };
            continue;
        }
        for (std::size_t i = 0; i < kSides.size(); ++i) {
            if (rest == kSides[i])
                return CoordinateFormat{ n.kind, static_cast<int>(i) + 1, 0 };
        }
    }
    return std::nullopt;
}

} // namespace roamtrace::gpsutils
