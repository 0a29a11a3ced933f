#pragma once

#include <QSize>
#include <QString>
#include <optional>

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

    // "WxH" with both parts positive (at most 10000); anything else gives nothing.
    static std::optional<QSize> parse(const QString& text);

private:
    static QSize current;
};

} // namespace ivu
