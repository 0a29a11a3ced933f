#include "runtime/Images.h"

#include "runtime/ApplicationArchive.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QBuffer>
#include <QImageReader>
#include <QStandardPaths>
#include <array>
#include <utility>

namespace ivu {

namespace {

void useTangoThenAdwaita()
{
    static const bool done = [] {
        // Without a desktop platform theme (offscreen, bare X) Qt looks only in ":/icons".
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::locateAll(
                 QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
            if (!paths.contains(dir))
                paths << dir;
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Tango"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

// Points reader at the named image: the archive's entry for "res/...", else the file. False
// with failure set when the archive has no such entry.
[[nodiscard]] bool openReader(const QString& name, QImageReader& reader, QBuffer& buffer, QString* failure)
{
    if (!name.startsWith(QLatin1String("res/"))) {
        reader.setFileName(name);
        return true;
    }
    buffer.setData(ApplicationArchive::entry(name));
    if (buffer.data().isNull()) {
        if (failure)
            *failure = name + QStringLiteral(": not in the application archive");
        return false;
    }
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    return true;
}

} // namespace

QImage Images::image(const QString& name, QString* failure)
{
    if (failure)
        failure->clear();
    if (name.startsWith(QLatin1String("ivu/"))) {
        QImage stock = icon(name).pixmap(STOCK_SIZE, STOCK_SIZE).toImage();
        if (stock.isNull() && failure)
            *failure = name + QStringLiteral(": no such stock image");
        return stock;
    }
    QImageReader reader;
    QBuffer buffer;
    if (!openReader(name, reader, buffer, failure))
        return {};
    // Turned as the file's orientation says, as the user sees the picture elsewhere.
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    if (decoded.isNull() && failure)
        *failure = name + QStringLiteral(": ") + reader.errorString();
    return decoded;
}

QSize Images::imageSize(const QString& name, QString* failure)
{
    if (failure)
        failure->clear();
    if (name.startsWith(QLatin1String("ivu/")))
        return image(name, failure).size();
    QImageReader reader;
    QBuffer buffer;
    if (!openReader(name, reader, buffer, failure))
        return {};
    QSize size = reader.size();
    if (!size.isValid()) {
        if (failure)
            *failure = name + QStringLiteral(": ") + reader.errorString();
        return {};
    }
    // The size of the image as image() turns it.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QString Images::themeName(const QString& stockName)
{
    // Meaning prefixes of the runtime's stock names, longest first ("rightarrow" before none).
    static const std::array<std::pair<const char*, const char*>, 8> meanings{ {
        { "rightarrow", "go-next" },
        { "options", "preferences-system" },
        { "delete", "edit-delete" },
        { "open", "document-open" },
        { "save", "document-save" },
        { "edit", "accessories-text-editor" },
        { "exit", "application-exit" },
        { "new", "document-new" },
    } };
    QString base = stockName.section(QLatin1Char('/'), -1).toLower();
    for (const auto& [prefix, theme] : meanings) {
        if (base.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(theme);
    }
    return {};
}

QString Images::doubleSizeName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash)
        return name + QStringLiteral("@2x");
    return name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
}

namespace {

// An archive image, its mask made from the transparent colour; null when there is none.
QPixmap archivePixmap(const QString& name, std::optional<QColor> transparent, qreal ratio)
{
    QPixmap pm;
    pm.loadFromData(ApplicationArchive::entry(name));
    if (pm.isNull())
        return pm;
    if (transparent)
        pm.setMask(pm.createMaskFromColor(*transparent, Qt::MaskInColor));
    pm.setDevicePixelRatio(ratio);
    return pm;
}

qreal screenRatio()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? qApp->devicePixelRatio() : 1.0;
}

} // namespace

QPixmap Images::pixmap(const QString& name, std::optional<QColor> transparent)
{
    QPixmap pm;
    if (name.startsWith(QLatin1String("ivu/"))) {
        pm = icon(name).pixmap(STOCK_SIZE, STOCK_SIZE);
        return pm;
    }
    if (name.startsWith(QLatin1String("res/"))) {
        // A screen of twice the density draws the image drawn at twice the size, not the
        // small one blown up.
        if (screenRatio() > 1.0) {
            pm = archivePixmap(doubleSizeName(name), transparent, 2.0);
            if (!pm.isNull())
                return pm;
        }
        return archivePixmap(name, transparent, 1.0);
    }
    pm.load(name);
    if (!pm.isNull() && transparent)
        pm.setMask(pm.createMaskFromColor(*transparent, Qt::MaskInColor));
    return pm;
}

QIcon Images::icon(const QString& name, std::optional<QColor> transparent)
{
    if (name.startsWith(QLatin1String("ivu/"))) {
        useTangoThenAdwaita();
        const QString theme = themeName(name);
        if (theme.isEmpty())
            return {};
        QIcon found = QIcon::fromTheme(theme);
        // Tango names leaving the program differently.
        if (found.isNull() && theme == QLatin1String("application-exit"))
            found = QIcon::fromTheme(QStringLiteral("system-log-out"));
        return found;
    }
    if (name.startsWith(QLatin1String("res/"))) {
        // Both sizes: the icon picks the one that suits the screen it is drawn on.
        const QPixmap small = archivePixmap(name, transparent, 1.0);
        if (small.isNull())
            return {};
        QIcon both(small);
        const QPixmap large = archivePixmap(doubleSizeName(name), transparent, 2.0);
        if (!large.isNull())
            both.addPixmap(large);
        return both;
    }
    const QPixmap pm = pixmap(name, transparent);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

} // namespace ivu
