#include "runtime/Screen.h"

#include <QStringList>

namespace ivu {

QSize Screen::current{DEFAULT_WIDTH, DEFAULT_HEIGHT};

QSize Screen::size() { return current; }

void Screen::setSize(QSize size) { current = size; }

std::optional<QSize> Screen::parse(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('x'), Qt::KeepEmptyParts,
                                                   Qt::CaseInsensitive);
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
