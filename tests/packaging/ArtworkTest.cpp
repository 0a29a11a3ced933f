#include "packaging/BigEndian.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using roamtrace::packaging::BigEndian;

namespace {

enum class Format { RGB, RGBA, PALETTE, PALETTE16, BMP24, BMP4 };

struct Image {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    Format format;
};

// Every image of the archive, with the size and format the application and its users rely on.
const Image IMAGES[] = {
    { "SatGPS.png", 18, 50, Format::RGB },
    { "convertsmall.png", 16, 16, Format::RGB },
    { "roamTrace.png", 64, 64, Format::PALETTE },
    { "roamtracesmall.png", 20, 20, Format::RGBA },
    { "hold.png", 32, 32, Format::RGB },
    { "iconcalibsmall.png", 20, 20, Format::RGB },
    { "iconcancel.bmp", 10, 10, Format::BMP24 },
    { "iconkmlearth.png", 20, 20, Format::RGB },
    { "iconnavigate.png", 20, 20, Format::RGBA },
    { "iconok.bmp", 10, 10, Format::BMP24 },
    { "invert.png", 16, 13, Format::RGB },
    { "locklocked.png", 16, 16, Format::RGB },
    { "lockunlocked.png", 16, 16, Format::RGB },
    { "navigateState.png", 16, 16, Format::RGB },
    { "pause.png", 23, 27, Format::PALETTE },
    { "questionmark.png", 18, 16, Format::RGB },
    { "record.png", 23, 23, Format::PALETTE },
    { "reloadsmall.png", 20, 20, Format::RGBA },
    { "scalemax.png", 16, 16, Format::PALETTE16 },
    { "scalemin.png", 16, 16, Format::PALETTE16 },
    { "scaleone.png", 16, 16, Format::RGB },
    { "stop.png", 29, 29, Format::PALETTE },
    { "tiles.png", 16, 16, Format::RGB },
    { "convertsmall.bmp", 20, 20, Format::BMP4 },
    { "convertsmall2.png", 20, 20, Format::PALETTE16 },
    { "iconcalib.bmp", 40, 40, Format::BMP24 },
    { "iconcancel.png", 10, 10, Format::RGB },
    { "iconok.png", 10, 10, Format::RGB },
    { "refpnt.png", 33, 34, Format::RGB },
    { "scaleone1.png", 14, 10, Format::RGB },
    { "tool.png", 32, 32, Format::PALETTE },
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

TEST(Artwork, EveryImageHasItsSizeAndFormat)
{
    const std::filesystem::path res = std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "res";
    std::set<std::string> expected;
    for (const Image& image : IMAGES) {
        expected.insert(image.name);
        const std::vector<std::uint8_t> b = readFile(res / image.name);
        SCOPED_TRACE(image.name);
        ASSERT_GT(b.size(), 60u);
        if (image.format == Format::BMP24 || image.format == Format::BMP4) {
            EXPECT_EQ(b[0], 'B');
            EXPECT_EQ(b[1], 'M');
            EXPECT_EQ(little(b, 2, 4), b.size());
            EXPECT_EQ(little(b, 18, 4), image.width);
            EXPECT_EQ(little(b, 22, 4), image.height);
            EXPECT_EQ(little(b, 28, 2), image.format == Format::BMP24 ? 24u : 4u);
            continue;
        }
        const std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), b.begin()));
        EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
        EXPECT_EQ(BigEndian::read32(b.data() + 16), image.width);
        EXPECT_EQ(BigEndian::read32(b.data() + 20), image.height);
        const int colourType = b[25];
        const int expectedType = image.format == Format::RGB ? 2 : image.format == Format::RGBA ? 6 : 3;
        EXPECT_EQ(colourType, expectedType);
        // The closing chunk is the file's last 12 bytes: nothing may follow it in the archive.
        EXPECT_EQ(std::string(b.end() - 8, b.end() - 4), "IEND");
        if (image.format == Format::PALETTE16) {
            std::size_t at = 8;
            while (at + 8 <= b.size() && std::string(b.begin() + at + 4, b.begin() + at + 8) != "PLTE")
                at += 12 + BigEndian::read32(b.data() + at);
            ASSERT_LE(at + 8, b.size());
            EXPECT_LE(BigEndian::read32(b.data() + at), 16u * 3);
        }
    }
    // Each image drawn again at twice its size for a device pixel ratio of 2, in true colour.
    for (const Image& image : IMAGES) {
        const std::string base(image.name);
        const std::size_t dot = base.rfind('.');
        const std::string name = base.substr(0, dot) + "@2x" + base.substr(dot);
        expected.insert(name);
        const std::vector<std::uint8_t> b = readFile(res / name);
        SCOPED_TRACE(name);
        ASSERT_GT(b.size(), 33u);
        if (image.format == Format::BMP24 || image.format == Format::BMP4) {
            EXPECT_EQ(little(b, 18, 4), 2 * image.width);
            EXPECT_EQ(little(b, 22, 4), 2 * image.height);
            EXPECT_EQ(little(b, 28, 2), 24u);
            continue;
        }
        EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
        EXPECT_EQ(BigEndian::read32(b.data() + 16), 2 * image.width);
        EXPECT_EQ(BigEndian::read32(b.data() + 20), 2 * image.height);
        EXPECT_EQ(b[25], image.format == Format::RGBA ? 6 : 2);
    }
    std::set<std::string> present;
    for (const auto& item : std::filesystem::directory_iterator(res))
        present.insert(item.path().filename().string());
    EXPECT_EQ(present, expected);
}

TEST(Artwork, DesktopIconsAtEveryHicolorSizeAndScalable)
{
    const std::filesystem::path icons = std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "packaging" / "icons" / "hicolor";
    for (const std::uint32_t size : { 16u, 32u, 48u, 64u, 128u, 256u }) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const std::vector<std::uint8_t> b = readFile(icons / dir / "apps" / "roamtrace.png");
        SCOPED_TRACE(dir);
        ASSERT_GT(b.size(), 33u);
        EXPECT_EQ(BigEndian::read32(b.data() + 16), size);
        EXPECT_EQ(BigEndian::read32(b.data() + 20), size);
        EXPECT_EQ(b[25], 6); // with transparency
    }
    const std::vector<std::uint8_t> svg = readFile(icons / "scalable" / "apps" / "roamtrace.svg");
    const std::string text(svg.begin(), svg.end());
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("viewBox=\"0 0 64 64\""), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
}
