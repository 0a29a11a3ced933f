// roamtrace-artwork: draws the application's images into a directory (res/ of the source tree),
// each also at twice its size (NAME@2x.png) for screens of device pixel ratio 2, and the desktop
// icons into another (packaging/icons: hicolor sizes 16 to 256 and a scalable SVG).
//
//   roamtrace-artwork RESDIR ICONDIR
//
// One style throughout: flat shapes with a dark navy outline, a small shared palette, white
// backgrounds where the images are shown with white as their transparent colour. Shapes are drawn
// at eight times the size and scaled down, which gives clean edges at 10 to 64 pixels.

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgGenerator>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>
#include <functional>
#include <string>

namespace {

const QColor NAVY(0x1f, 0x3a, 0x5f);
const QColor BLUE(0x3a, 0x7b, 0xd5);
const QColor GREEN(0x2e, 0x9e, 0x44);
const QColor RED(0xd2, 0x3c, 0x2c);
const QColor ORANGE(0xf0, 0xa0, 0x20);
const QColor SAND(0xf4, 0xe4, 0xb8);
const QColor GREY(0xc8, 0xd0, 0xd8);
const QColor WHITE(0xff, 0xff, 0xff);
const QColor BLACK(0, 0, 0);

constexpr int SUPERSAMPLE = 8;
using Drawing = std::function<void(QPainter&)>;

// Draws in the final image's pixel units onto a supersampled canvas, then scales down.
// scale draws the same image at that many pixels per unit (2 for the @2x variants).
QImage render(int width, int height, const QColor& background, const Drawing& draw, int scale = 1)
{
    QImage big(width * scale * SUPERSAMPLE, height * scale * SUPERSAMPLE, QImage::Format_ARGB32);
    big.fill(background);
    QPainter painter(&big);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(SUPERSAMPLE * scale, SUPERSAMPLE * scale);
    draw(painter);
    painter.end();
    return big.scaled(width * scale, height * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPen outline(double width = 1.0, const QColor& colour = NAVY)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A small palette: ours plus greys and tints, for the indexed images.
QList<QRgb> palette16()
{
    return { WHITE.rgb(), NAVY.rgb(), BLUE.rgb(), GREEN.rgb(), RED.rgb(), ORANGE.rgb(), SAND.rgb(), GREY.rgb(),
        BLACK.rgb(), qRgb(0x8f, 0x9d, 0xaf), qRgb(0xa8, 0xc6, 0xf0), qRgb(0x9c, 0xd3, 0xa8), qRgb(0xea, 0x9e, 0x95),
        qRgb(0xf8, 0xd3, 0x8f), qRgb(0x5a, 0x6e, 0x8a), qRgb(0xe8, 0xec, 0xf0) };
}

// The 16 colours of our palette, or the image's 256 most frequent colours; every pixel takes the
// nearest colour of the table.
QImage toPalette(const QImage& image, bool sixteen)
{
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (sixteen)
        return opaque.convertToFormat(QImage::Format_Indexed8, palette16(), Qt::ThresholdDither);
    std::map<QRgb, int> counts;
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x)
            ++counts[opaque.pixel(x, y)];
    }
    std::vector<std::pair<int, QRgb>> byFrequency;
    for (const auto& [colour, count] : counts)
        byFrequency.emplace_back(-count, colour);
    std::sort(byFrequency.begin(), byFrequency.end());
    QList<QRgb> table;
    for (std::size_t i = 0; i < byFrequency.size() && i < 256; ++i)
        table.append(byFrequency[i].second);
    return opaque.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

[[nodiscard]] bool writeBmp(const QImage& source, const std::string& path, int bitsPerPixel)
{
    const QImage image = bitsPerPixel == 4
        ? source.convertToFormat(QImage::Format_RGB32)
              .convertToFormat(QImage::Format_Indexed8, palette16(), Qt::ThresholdDither)
        : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = ((width * bitsPerPixel + 31) / 32) * 4;
    const int paletteBytes = bitsPerPixel == 4 ? 16 * 4 : 0;
    const int dataOffset = 14 + 40 + paletteBytes;
    QByteArray out;
    const auto put16 = [&](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto put32 = [&](int v) {
        put16(v & 0xffff);
        put16((v >> 16) & 0xffff);
    };
    out.append("BM");
    put32(dataOffset + rowBytes * height);
    put32(0);
    put32(dataOffset);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(bitsPerPixel);
    put32(0); // no compression
    put32(rowBytes * height);
    put32(2835); // 72 dpi
    put32(2835);
    put32(bitsPerPixel == 4 ? 16 : 0);
    put32(0);
    if (bitsPerPixel == 4) {
        for (QRgb c : image.colorTable())
            out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            if (bitsPerPixel == 4) {
                const int index = image.pixelIndex(x, y);
                row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
            } else {
                const QRgb c = image.pixel(x, y);
                row[3 * x] = char(qBlue(c));
                row[3 * x + 1] = char(qGreen(c));
                row[3 * x + 2] = char(qRed(c));
            }
        }
        out.append(row);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(out.constData(), 1, size_t(out.size()), file) == size_t(out.size());
    return std::fclose(file) == 0 && written;
}

// --- Shapes shared by several images ---

void arrowHead(QPainter& p, QPointF tip, double angleDegrees, double size, const QColor& colour)
{
    p.save();
    p.translate(tip);
    p.rotate(angleDegrees);
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-size, -size * 0.75);
    head.lineTo(-size, size * 0.75);
    head.closeSubpath();
    p.fillPath(head, colour);
    p.restore();
}

// A folded map sheet with a track on it.
void mapSheet(QPainter& p, QRectF r, bool withTrack)
{
    p.setPen(outline(r.width() / 16));
    p.setBrush(SAND);
    p.drawRoundedRect(r, r.width() / 10, r.width() / 10);
    QPainterPath river;
    river.moveTo(r.left(), r.top() + r.height() * 0.7);
    river.cubicTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.5, r.left() + r.width() * 0.6, r.bottom(),
        r.right(), r.top() + r.height() * 0.8);
    p.setPen(QPen(BLUE.lighter(140), r.width() / 14));
    p.setBrush(Qt::NoBrush);
    p.drawPath(river);
    if (withTrack) {
        QPainterPath track;
        track.moveTo(r.left() + r.width() * 0.15, r.bottom() - r.height() * 0.15);
        track.cubicTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.35, r.left() + r.width() * 0.65,
            r.bottom() - r.height() * 0.25, r.right() - r.width() * 0.2, r.top() + r.height() * 0.2);
        QPen pen(RED, r.width() / 12);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(track);
    }
}

void crosshair(QPainter& p, QPointF c, double radius, const QColor& colour, double width)
{
    p.setPen(outline(width, colour));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
    p.drawLine(QPointF(c.x() - radius * 1.5, c.y()), QPointF(c.x() - radius * 0.4, c.y()));
    p.drawLine(QPointF(c.x() + radius * 0.4, c.y()), QPointF(c.x() + radius * 1.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - radius * 1.5), QPointF(c.x(), c.y() - radius * 0.4));
    p.drawLine(QPointF(c.x(), c.y() + radius * 0.4), QPointF(c.x(), c.y() + radius * 1.5));
}

// Page with a turned corner and a green arrow across it: conversion of a log.
void convertSymbol(QPainter& p, double s)
{
    const double u = s / 16;
    QPainterPath page;
    page.moveTo(2 * u, 1 * u);
    page.lineTo(9 * u, 1 * u);
    page.lineTo(12 * u, 4 * u);
    page.lineTo(12 * u, 15 * u);
    page.lineTo(2 * u, 15 * u);
    page.closeSubpath();
    p.setPen(outline(u));
    p.setBrush(GREY.lighter(115));
    p.drawPath(page);
    p.setPen(outline(u * 0.8, NAVY.lighter(180)));
    for (double y : { 6.0, 8.5, 11.0 })
        p.drawLine(QPointF(4 * u, y * u), QPointF(8 * u, y * u));
    p.setPen(QPen(GREEN, 2.2 * u, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(7 * u, 9 * u), QPointF(12 * u, 9 * u));
    arrowHead(p, QPointF(15.5 * u, 9 * u), 0, 4 * u, GREEN);
}

void magnifier(QPainter& p, double s, const std::function<void(QPainter&, QPointF, double)>& mark)
{
    const double u = s / 16;
    const QPointF centre(6.5 * u, 6.5 * u);
    p.setPen(QPen(NAVY, 2.6 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5 * u, 10.5 * u), QPointF(14.5 * u, 14.5 * u));
    p.setPen(outline(1.4 * u));
    p.setBrush(WHITE);
    p.drawEllipse(centre, 5 * u, 5 * u);
    mark(p, centre, u);
}

void plusMark(QPainter& p, QPointF c, double u)
{
    p.setPen(QPen(NAVY, 1.6 * u, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - 2.8 * u, c.y()), QPointF(c.x() + 2.8 * u, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 2.8 * u), QPointF(c.x(), c.y() + 2.8 * u));
}

void minusMark(QPainter& p, QPointF c, double u)
{
    p.setPen(QPen(NAVY, 1.6 * u, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - 2.8 * u, c.y()), QPointF(c.x() + 2.8 * u, c.y()));
}

// The digit one as a path: flag, stem and foot.
void digitOne(QPainter& p, QPointF top, double height, const QColor& colour)
{
    const double w = height * 0.16;
    p.setPen(QPen(colour, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath one;
    one.moveTo(top.x() - height * 0.22, top.y() + height * 0.22);
    one.lineTo(top.x(), top.y() + w / 2);
    one.lineTo(top.x(), top.y() + height);
    p.drawPath(one);
    p.drawLine(QPointF(top.x() - height * 0.25, top.y() + height - w / 2),
        QPointF(top.x() + height * 0.25, top.y() + height - w / 2));
}

void oneMark(QPainter& p, QPointF c, double u)
{
    digitOne(p, QPointF(c.x() + 0.3 * u, c.y() - 3 * u), 6 * u, NAVY);
}

void padlock(QPainter& p, double s, bool locked)
{
    const double u = s / 16;
    p.setPen(QPen(NAVY, 1.6 * u, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    const double shift = locked ? 0 : 4.5 * u;
    shackle.moveTo(4.5 * u + shift, 8 * u);
    shackle.lineTo(4.5 * u + shift, 5 * u);
    shackle.arcTo(QRectF(4.5 * u + shift, 1.2 * u, 7 * u, 7.6 * u), 180, -180);
    shackle.lineTo(11.5 * u + shift, locked ? 8 * u : 5.5 * u);
    p.drawPath(shackle);
    p.setPen(outline(u));
    p.setBrush(locked ? ORANGE : GREY);
    p.drawRoundedRect(QRectF(2.5 * u, 7.5 * u, 11 * u, 7.5 * u), 1.2 * u, 1.2 * u);
    p.setPen(QPen(NAVY, 1.4 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8 * u, 10 * u), QPointF(8 * u, 12.5 * u));
}

void okMark(QPainter& p, double s)
{
    QPainterPath tick;
    tick.moveTo(0.15 * s, 0.55 * s);
    tick.lineTo(0.4 * s, 0.8 * s);
    tick.lineTo(0.87 * s, 0.2 * s);
    p.setPen(QPen(GREEN, 0.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

void cancelMark(QPainter& p, double s)
{
    p.setPen(QPen(RED, 0.2 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0.2 * s, 0.2 * s), QPointF(0.8 * s, 0.8 * s));
    p.drawLine(QPointF(0.8 * s, 0.2 * s), QPointF(0.2 * s, 0.8 * s));
}

void calibrationSymbol(QPainter& p, double s)
{
    mapSheet(p, QRectF(0.05 * s, 0.12 * s, 0.8 * s, 0.8 * s), false);
    crosshair(p, QPointF(0.62 * s, 0.4 * s), 0.2 * s, RED, 0.09 * s);
    p.setBrush(RED);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0.62 * s, 0.4 * s), 0.05 * s, 0.05 * s);
}

void statusDisk(QPainter& p, double s, const QColor& fill)
{
    p.setPen(outline(s / 16));
    p.setBrush(fill);
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
}

void reloadSymbol(QPainter& p, double s)
{
    const double u = s / 20;
    QPen pen(GREEN, 2.6 * u, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3.5 * u, 3.5 * u, 13 * u, 13 * u), 100 * 16, 290 * 16);
    arrowHead(p, QPointF(12.5 * u, 3.6 * u), 15, 4.5 * u, GREEN);
}

void globe(QPainter& p, double s)
{
    const QRectF r(0.08 * s, 0.08 * s, 0.84 * s, 0.84 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(BLUE);
    p.drawEllipse(r);
    QPainterPath clip;
    clip.addEllipse(r);
    p.save();
    p.setClipPath(clip);
    p.setBrush(GREEN);
    QPainterPath land;
    land.moveTo(0.25 * s, 0.15 * s);
    land.cubicTo(0.5 * s, 0.2 * s, 0.5 * s, 0.45 * s, 0.35 * s, 0.55 * s);
    land.cubicTo(0.3 * s, 0.7 * s, 0.2 * s, 0.75 * s, 0.05 * s, 0.6 * s);
    land.lineTo(0.05 * s, 0.2 * s);
    land.closeSubpath();
    p.drawPath(land);
    QPainterPath east;
    east.moveTo(0.62 * s, 0.45 * s);
    east.cubicTo(0.85 * s, 0.4 * s, 0.95 * s, 0.6 * s, 0.75 * s, 0.9 * s);
    east.cubicTo(0.6 * s, 0.8 * s, 0.55 * s, 0.6 * s, 0.62 * s, 0.45 * s);
    p.drawPath(east);
    p.restore();
    p.setPen(QPen(WHITE, s / 20));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
}

void tilesSymbol(QPainter& p, double s)
{
    const double u = s / 16;
    const QColor fills[4] = { SAND, GREEN.lighter(160), BLUE.lighter(170), SAND.darker(108) };
    for (int i = 0; i < 4; ++i) {
        p.setPen(outline(u));
        p.setBrush(fills[i]);
        p.drawRect(QRectF((1 + (i % 2) * 7.2) * u, (1 + (i / 2) * 7.2) * u, 6.6 * u, 6.6 * u));
    }
}

void questionMark(QPainter& p, double w, double h)
{
    const double u = h / 16;
    const double cx = w / 2;
    QPainterPath hook;
    hook.moveTo(cx - 3.6 * u, 5 * u);
    hook.arcTo(QRectF(cx - 3.6 * u, 1.2 * u, 7.2 * u, 7 * u), 180, -200);
    hook.quadTo(QPointF(cx, 8.5 * u), QPointF(cx, 10.5 * u));
    p.setPen(QPen(BLUE, 2.3 * u, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(BLUE);
    p.drawEllipse(QPointF(cx, 13.8 * u), 1.5 * u, 1.5 * u);
}

void satelliteSymbol(QPainter& p)
{
    // 18 x 50: satellite at the top, signal waves, receiver with antenna below.
    p.save();
    p.translate(9, 9);
    p.rotate(-30);
    p.setPen(outline(0.8));
    p.setBrush(BLUE);
    p.drawRect(QRectF(-8.5, -2.2, 5.5, 4.4));
    p.drawRect(QRectF(3, -2.2, 5.5, 4.4));
    p.setBrush(GREY);
    p.drawRoundedRect(QRectF(-3, -3.2, 6, 6.4), 1, 1);
    p.restore();
    p.setPen(QPen(ORANGE, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 3.0 + 3.2 * i;
        p.drawArc(QRectF(9 - r, 33 - r, 2 * r, 2 * r), 60 * 16, 60 * 16);
    }
    p.setPen(QPen(NAVY, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 34), QPointF(9, 40));
    p.setPen(outline(0.9));
    p.setBrush(NAVY.lighter(160));
    p.drawRoundedRect(QRectF(3, 40, 12, 8.5), 1.5, 1.5);
    p.setBrush(GREEN.lighter(150));
    p.drawRect(QRectF(5, 42, 8, 3));
}

void wrench(QPainter& p, double s)
{
    const double u = s / 32;
    p.save();
    p.translate(16 * u, 16 * u);
    p.rotate(45);
    p.setPen(outline(1.4 * u));
    p.setBrush(GREY);
    QPainterPath tool;
    tool.addRoundedRect(QRectF(-2.6 * u, -4 * u, 5.2 * u, 17 * u), 2 * u, 2 * u);
    tool.addEllipse(QPointF(0, -8 * u), 6.5 * u, 6.5 * u);
    tool = tool.simplified();
    QPainterPath jaw;
    jaw.addRect(QRectF(-2.4 * u, -15.5 * u, 4.8 * u, 8.5 * u));
    tool = tool.subtracted(jaw);
    p.drawPath(tool);
    p.restore();
}

void appIcon(QPainter& p, double s)
{
    mapSheet(p, QRectF(0.06 * s, 0.06 * s, 0.88 * s, 0.88 * s), true);
    // Position marker: a navy pin with a white centre at the track's end.
    const QPointF tip(0.74 * s, 0.27 * s);
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(
        tip.x() - 0.2 * s, tip.y() - 0.12 * s, tip.x() - 0.1 * s, tip.y() - 0.27 * s, tip.x(), tip.y() - 0.27 * s);
    pin.cubicTo(tip.x() + 0.1 * s, tip.y() - 0.27 * s, tip.x() + 0.2 * s, tip.y() - 0.12 * s, tip.x(), tip.y());
    p.setPen(outline(s / 40, WHITE));
    p.setBrush(NAVY);
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(WHITE);
    p.drawEllipse(QPointF(tip.x(), tip.y() - 0.17 * s), 0.045 * s, 0.045 * s);
}

void navigateArrow(QPainter& p, double s)
{
    QPainterPath arrow;
    arrow.moveTo(0.5 * s, 0.06 * s);
    arrow.lineTo(0.85 * s, 0.9 * s);
    arrow.lineTo(0.5 * s, 0.7 * s);
    arrow.lineTo(0.15 * s, 0.9 * s);
    arrow.closeSubpath();
    p.setPen(outline(s / 16));
    p.setBrush(ORANGE);
    p.drawPath(arrow);
    QPainterPath half;
    half.moveTo(0.5 * s, 0.06 * s);
    half.lineTo(0.5 * s, 0.7 * s);
    half.lineTo(0.15 * s, 0.9 * s);
    half.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ORANGE.darker(125));
    p.drawPath(half);
}

struct Job {
    const char* name;
    int width;
    int height;
    enum class Format { RGB, RGBA, PALETTE, PALETTE16, BMP24, BMP4 } format;
    QColor background;
    Drawing draw;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: roamtrace-artwork RESDIR ICONDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string iconDir = argv[2];
    const QColor clear(255, 255, 255, 0);

    const Job jobs[] = {
        { "SatGPS.png", 18, 50, Job::Format::RGB, WHITE, satelliteSymbol },
        { "convertsmall.png", 16, 16, Job::Format::RGB, WHITE, [](QPainter& p) { convertSymbol(p, 16); } },
        { "roamTrace.png", 64, 64, Job::Format::PALETTE, WHITE, [](QPainter& p) { appIcon(p, 64); } },
        { "roamtracesmall.png", 20, 20, Job::Format::RGBA, clear, [](QPainter& p) { appIcon(p, 20); } },
        { "hold.png", 32, 32, Job::Format::RGB, WHITE,
            [](QPainter& p) {
                statusDisk(p, 32, ORANGE);
                p.setPen(QPen(WHITE, 5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(9, 16), QPointF(23, 16));
            } },
        { "iconcalibsmall.png", 20, 20, Job::Format::RGB, WHITE, [](QPainter& p) { calibrationSymbol(p, 20); } },
        { "iconcancel.bmp", 10, 10, Job::Format::BMP24, WHITE, [](QPainter& p) { cancelMark(p, 10); } },
        { "iconkmlearth.png", 20, 20, Job::Format::RGB, BLACK, [](QPainter& p) { globe(p, 20); } },
        { "iconnavigate.png", 20, 20, Job::Format::RGBA, clear, [](QPainter& p) { navigateArrow(p, 20); } },
        { "iconok.bmp", 10, 10, Job::Format::BMP24, WHITE, [](QPainter& p) { okMark(p, 10); } },
        { "invert.png", 16, 13, Job::Format::RGB, WHITE,
            [](QPainter& p) {
                p.setPen(QPen(BLUE, 1.8, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(QPointF(1.5, 3.5), QPointF(11, 3.5));
                arrowHead(p, QPointF(15.2, 3.5), 0, 4.2, BLUE);
                p.setPen(QPen(GREEN, 1.8, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(QPointF(14.5, 9.5), QPointF(5, 9.5));
                arrowHead(p, QPointF(0.8, 9.5), 180, 4.2, GREEN);
            } },
        { "locklocked.png", 16, 16, Job::Format::RGB, WHITE, [](QPainter& p) { padlock(p, 16, true); } },
        { "lockunlocked.png", 16, 16, Job::Format::RGB, WHITE, [](QPainter& p) { padlock(p, 16, false); } },
        { "navigateState.png", 16, 16, Job::Format::RGB, WHITE,
            [](QPainter& p) {
                crosshair(p, QPointF(8, 8), 4.8, NAVY, 1.3);
                p.setPen(Qt::NoPen);
                p.setBrush(ORANGE);
                p.drawEllipse(QPointF(8, 8), 2.4, 2.4);
            } },
        { "pause.png", 23, 27, Job::Format::PALETTE, WHITE,
            [](QPainter& p) {
                p.setPen(outline(1.2));
                p.setBrush(BLUE);
                p.drawRoundedRect(QRectF(3, 2.5, 6.5, 22), 1.5, 1.5);
                p.drawRoundedRect(QRectF(13.5, 2.5, 6.5, 22), 1.5, 1.5);
            } },
        { "questionmark.png", 18, 16, Job::Format::RGB, WHITE, [](QPainter& p) { questionMark(p, 18, 16); } },
        { "record.png", 23, 23, Job::Format::PALETTE, WHITE, [](QPainter& p) { statusDisk(p, 23, RED); } },
        { "reloadsmall.png", 20, 20, Job::Format::RGBA, clear, [](QPainter& p) { reloadSymbol(p, 20); } },
        { "scalemax.png", 16, 16, Job::Format::PALETTE16, WHITE, [](QPainter& p) { magnifier(p, 16, plusMark); } },
        { "scalemin.png", 16, 16, Job::Format::PALETTE16, WHITE, [](QPainter& p) { magnifier(p, 16, minusMark); } },
        { "scaleone.png", 16, 16, Job::Format::RGB, WHITE, [](QPainter& p) { magnifier(p, 16, oneMark); } },
        { "stop.png", 29, 29, Job::Format::PALETTE, WHITE,
            [](QPainter& p) {
                p.setPen(outline(1.6));
                p.setBrush(NAVY.lighter(130));
                p.drawRoundedRect(QRectF(3, 3, 23, 23), 3, 3);
            } },
        { "tiles.png", 16, 16, Job::Format::RGB, WHITE, [](QPainter& p) { tilesSymbol(p, 16); } },
        { "convertsmall.bmp", 20, 20, Job::Format::BMP4, WHITE, [](QPainter& p) { convertSymbol(p, 20); } },
        { "convertsmall2.png", 20, 20, Job::Format::PALETTE16, WHITE, [](QPainter& p) { convertSymbol(p, 20); } },
        { "iconcalib.bmp", 40, 40, Job::Format::BMP24, WHITE, [](QPainter& p) { calibrationSymbol(p, 40); } },
        { "iconcancel.png", 10, 10, Job::Format::RGB, WHITE, [](QPainter& p) { cancelMark(p, 10); } },
        { "iconok.png", 10, 10, Job::Format::RGB, WHITE, [](QPainter& p) { okMark(p, 10); } },
        { "refpnt.png", 33, 34, Job::Format::RGB, WHITE,
            [](QPainter& p) {
                crosshair(p, QPointF(16.5, 17), 9, RED, 2);
                p.setPen(Qt::NoPen);
                p.setBrush(NAVY);
                p.drawEllipse(QPointF(16.5, 17), 2.5, 2.5);
            } },
        { "scaleone1.png", 14, 10, Job::Format::RGB, WHITE,
            [](QPainter& p) {
                digitOne(p, QPointF(3, 1), 8, NAVY);
                p.setPen(Qt::NoPen);
                p.setBrush(NAVY);
                p.drawEllipse(QPointF(7, 3.5), 0.9, 0.9);
                p.drawEllipse(QPointF(7, 7.5), 0.9, 0.9);
                digitOne(p, QPointF(11, 1), 8, NAVY);
            } },
        { "tool.png", 32, 32, Job::Format::PALETTE, WHITE, [](QPainter& p) { wrench(p, 32); } },
    };

    int failures = 0;
    for (const Job& job : jobs) {
        const QImage image = render(job.width, job.height, job.background, job.draw);
        const std::string path = dir + "/" + job.name;
        bool saved = false;
        switch (job.format) {
        case Job::Format::RGB:
            saved = image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "PNG");
            break;
        case Job::Format::RGBA:
            saved = image.save(QString::fromStdString(path), "PNG");
            break;
        case Job::Format::PALETTE:
        case Job::Format::PALETTE16:
            saved = toPalette(image, job.format == Job::Format::PALETTE16).save(QString::fromStdString(path), "PNG");
            break;
        case Job::Format::BMP24:
            saved = writeBmp(image, path, 24);
            break;
        case Job::Format::BMP4:
            saved = writeBmp(image, path, 4);
            break;
        }
        if (!saved) {
            std::fprintf(stderr, "roamtrace-artwork: cannot write %s\n", path.c_str());
            ++failures;
        }
        // Twice the size, true colour, for a device pixel ratio of 2: NAME@2x.EXT.
        const std::string name(job.name);
        const std::size_t dot = name.rfind('.');
        const std::string path2 = dir + "/" + name.substr(0, dot) + "@2x" + name.substr(dot);
        QImage image2 = render(job.width, job.height, job.background, job.draw, 2);
        if (job.format != Job::Format::RGBA)
            image2 = image2.convertToFormat(QImage::Format_RGB32);
        const bool bmp = job.format == Job::Format::BMP24 || job.format == Job::Format::BMP4;
        if (!(bmp ? writeBmp(image2, path2, 24) : image2.save(QString::fromStdString(path2), "PNG"))) {
            std::fprintf(stderr, "roamtrace-artwork: cannot write %s\n", path2.c_str());
            ++failures;
        }
    }

    // The desktop icons: the application icon on a clear background at the hicolor sizes.
    for (const int size : { 16, 32, 48, 64, 128, 256 }) {
        const QString sub = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromStdString(iconDir)).arg(size);
        const QString path = sub + QStringLiteral("/roamtrace.png");
        const double s = size;
        if (!QDir().mkpath(sub) || !render(size, size, clear, [s](QPainter& p) { appIcon(p, s); }).save(path, "PNG")) {
            std::fprintf(stderr, "roamtrace-artwork: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    const QString scalable = QString::fromStdString(iconDir) + QStringLiteral("/hicolor/scalable/apps");
    QDir().mkpath(scalable);
    QSvgGenerator svg;
    svg.setFileName(scalable + QStringLiteral("/roamtrace.svg"));
    svg.setSize(QSize(64, 64));
    svg.setViewBox(QRect(0, 0, 64, 64));
    svg.setTitle(QStringLiteral("RoamTrace"));
    {
        QPainter p(&svg);
        p.setRenderHint(QPainter::Antialiasing);
        appIcon(p, 64);
    }
    if (!QFileInfo(svg.fileName()).exists()) {
        std::fprintf(stderr, "roamtrace-artwork: cannot write %s\n", qPrintable(svg.fileName()));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
