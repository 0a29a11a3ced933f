#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QScreen;

namespace ivu {

// The device screen, which is the size of every panel: 480 x 640 unless --screen says otherwise.
class Screen {
public:
    static constexpr int DEFAULT_WIDTH = 480;
    static constexpr int DEFAULT_HEIGHT = 640;

    static QSize size();
    static int width() { return size().width(); }
    static int height() { return size().height(); }
    static void setSize(QSize size);

    static constexpr double TOUCH_TARGET_MM = 7.0; // the least a fingertip hits reliably

    // The least height (and width) of anything the user taps, in pixels: 7 mm at the screen's
    // physical resolution, and never less than the application font's height plus padding.
    static int touchTargetPixels();
    // The same on screen (a widget's own; the primary one when null), at its resolution and
    // device pixel ratio.
    static int touchTargetPixels(const QScreen* screen);

    // "WxH" with both parts positive (at most 10000); anything else gives nothing.
    [[nodiscard]] static std::optional<QSize> parse(const QString& text);

private:
    static QSize current;
};

} // namespace ivu
