#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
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

    // The image decoded now, as pixels the caller owns and drops when done (a map's image is
    // released by letting go of it). A null image when it cannot be read; failure then says why.
    static QImage image(const QString& name, QString* failure = nullptr);
    // The image's size from its header, without decoding its pixels; invalid when unreadable.
    static QSize imageSize(const QString& name, QString* failure = nullptr);

    // The icon theme name of a stock image ("ivu/opensmall.bmp" -> "document-open"), or empty.
    static QString themeName(const QString& stockName);
};

} // namespace ivu
