#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

namespace ivu {

// Images by name. "res/..." are the application's own images, read from the application archive,
// "ivu/..." the runtime's stock images (taken from the desktop icon theme by meaning), anything
// else a file path. A missing image gives a null pixmap: controls then show their text alone.
class Images {
public:
    static constexpr int STOCK_SIZE = 16;

    // transparent: the colour made transparent (the panels pass white for menu images).
    static QPixmap pixmap(const QString& name, std::optional<QColor> transparent = std::nullopt);
    static QIcon icon(const QString& name, std::optional<QColor> transparent = std::nullopt);

    // The icon theme name of a stock image ("ivu/opensmall.bmp" -> "document-open"), or empty.
    static QString themeName(const QString& stockName);
};

} // namespace ivu
