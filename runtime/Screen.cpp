#include "runtime/Screen.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ivu {

QSize Screen::current{ DEFAULT_WIDTH, DEFAULT_HEIGHT };

QSize Screen::size()
{
    return current;
}

void Screen::setSize(QSize size)
{
    current = size;
}

int Screen::touchTargetPixels()
{
    return touchTargetPixels(nullptr);
}

int Screen::touchTargetPixels(const QScreen* screen)
{
    const int text = QFontMetrics(QGuiApplication::font()).height() + 8; // font height plus padding
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return text;
    // Physical dots per inch, in device-independent pixels as widgets are sized.
    const double dpi = screen->physicalDotsPerInchY() / std::max(1.0, screen->devicePixelRatio());
    const int sevenMm = static_cast<int>(std::ceil(TOUCH_TARGET_MM * dpi / 25.4));
    return std::max(text, sevenMm);
}

std::optional<QSize> Screen::parse(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0 || w > 10000 || h > 10000)
        return std::nullopt;
    return QSize(w, h);
}

} // namespace ivu
