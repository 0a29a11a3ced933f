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
// An archive image NAME.ext may have a variant drawn at twice its size, NAME@2x.ext, which
// screens of device pixel ratio 2 show instead (pixmaps carry the ratio; icons hold both).
class Images {
public:
    static constexpr int STOCK_SIZE = 16;

    // transparent: the colour made transparent (the panels pass white for menu images).
    static QPixmap pixmap(const QString& name, std::optional<QColor> transparent = std::nullopt);
    static QIcon icon(const QString& name, std::optional<QColor> transparent = std::nullopt);

    // "res/record.png" -> "res/record@2x.png", "res/iconok.bmp" -> "res/iconok@2x.bmp".
    static QString doubleSizeName(const QString& name);
    // The image decoded now, as pixels the caller owns and drops when done (a map's image is
    // released by letting go of it). A null image when it cannot be read; failure then says why.
    static QImage image(const QString& name, QString* failure = nullptr);
    // The image's size from its header, without decoding its pixels; invalid when unreadable.
    static QSize imageSize(const QString& name, QString* failure = nullptr);

    // The icon theme name of a stock image ("ivu/opensmall.bmp" -> "document-open"), or empty.
    static QString themeName(const QString& stockName);
};

} // namespace ivu
