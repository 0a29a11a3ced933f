#include "runtime/Images.h"

#include "RuntimeTestApp.h"
#include "runtime/OnDemandImage.h"
#include "tests/support/ScratchDir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ImagesTest, ApplicationImagesComeFromTheArchiveAtTheirSizes)
{
    runtimeTestApp();
    const std::pair<const char*, QSize> rows[] = {
        { "res/record.png", { 23, 23 } },
        { "res/SatGPS.png", { 18, 50 } },
        { "res/iconok.bmp", { 10, 10 } },
    };
    for (const auto& [name, size] : rows)
        EXPECT_EQ(ivu::Images::pixmap(QString::fromLatin1(name)).size(), size) << name;
}

TEST(ImagesTest, ScreensOfRatioTwoGetTheImagesDrawnAtTwiceTheSize)
{
    runtimeTestApp();
    EXPECT_EQ(ivu::Images::doubleSizeName(QStringLiteral("res/iconok.bmp")), QStringLiteral("res/iconok@2x.bmp"));
    for (const char* name : { "res/record.png", "res/iconok.bmp", "res/roamtracesmall.png" }) {
        const QIcon icon = ivu::Images::icon(QString::fromLatin1(name), QColor(Qt::white));
        const QSize size = ivu::Images::pixmap(QString::fromLatin1(name)).size();
        const QPixmap sharp = icon.pixmap(size, 2.0);
        EXPECT_EQ(sharp.size(), size * 2) << name; // drawn at that size, not scaled up
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0) << name;
        EXPECT_EQ(icon.pixmap(size, 1.0).size(), size) << name;
    }
}

TEST(ImagesTest, MissingApplicationImageIsNullNotAFailure)
{
    runtimeTestApp();
    EXPECT_TRUE(ivu::Images::pixmap(QStringLiteral("res/no-such-image.png")).isNull());
    EXPECT_TRUE(ivu::Images::icon(QStringLiteral("res/no-such-image.png"), QColor(Qt::white)).isNull());
}

TEST(ImagesTest, DecodedOnDemandFromArchiveAndFilesWithTheReasonWhenNot)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir dir;
    const QString png = roamtrace::test::qPath(dir, QStringLiteral("map.png"));
    QImage drawn(30, 20, QImage::Format_RGB32);
    drawn.fill(Qt::red);
    ASSERT_TRUE(drawn.save(png));
    const QString broken = roamtrace::test::qPath(dir, QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x89PNG\r\n\x1a\nnot really"));
    }
    struct Row {
        QString name;
        QSize size; // invalid: cannot be read
    };
    const Row rows[] = {
        { QStringLiteral("res/SatGPS.png"), { 18, 50 } },
        { png, { 30, 20 } },
        { QStringLiteral("res/no-such-image.png"), {} },
        { roamtrace::test::qPath(dir, QStringLiteral("missing.png")), {} },
        { broken, {} },
    };
    for (const Row& row : rows) {
        QString failure;
        EXPECT_EQ(ivu::Images::imageSize(row.name, &failure), row.size) << row.name.toStdString();
        const QImage image = ivu::Images::image(row.name, &failure);
        if (row.size.isValid()) {
            EXPECT_EQ(image.size(), row.size) << row.name.toStdString();
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        } else {
            EXPECT_TRUE(image.isNull());
            EXPECT_TRUE(failure.startsWith(row.name)) << failure.toStdString();
            EXPECT_GT(failure.size(), row.name.size() + 2) << "no reason given";
        }
    }

    // Known by its size until its pixels are wanted; decoded, released, decoded again.
    ivu::OnDemandImage map(png);
    EXPECT_EQ(map.size(), QSize(30, 20));
    EXPECT_FALSE(map.isDecoded());
    EXPECT_EQ(map.image().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(map.isDecoded());
    map.release();
    EXPECT_FALSE(map.isDecoded());
    EXPECT_EQ(map.size(), QSize(30, 20));
    EXPECT_FALSE(map.image().isNull());
    ivu::OnDemandImage missing(roamtrace::test::qPath(dir, QStringLiteral("gone.jpg")));
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_FALSE(missing.isDecoded());
    EXPECT_TRUE(missing.failure().contains(QStringLiteral("gone.jpg")));
}

TEST(ImagesTest, StockNamesMapByMeaningToTheIconTheme)
{
    runtimeTestApp();
    const std::pair<const char*, const char*> rows[] = {
        { "ivu/opensmall.bmp", "document-open" },
        { "ivu/savesmall.bmp", "document-save" },
        { "ivu/newsmall.bmp", "document-new" },
        { "ivu/deletesmall.bmp", "edit-delete" },
        { "ivu/editsmall.bmp", "accessories-text-editor" },
        { "ivu/exitsmall.bmp", "application-exit" },
        { "ivu/optionssmall.bmp", "preferences-system" },
        { "ivu/rightarrowsmall.bmp", "go-next" },
        { "ivu/unknown.bmp", "" },
    };
    for (const auto& [name, theme] : rows)
        EXPECT_EQ(ivu::Images::themeName(QString::fromLatin1(name)), QString::fromLatin1(theme)) << name;
    // The themes come with scripts/setup; each meaning must find a picture.
    if (QDir(QStringLiteral("/usr/share/icons/Tango")).exists()) {
        for (const auto& [name, theme] : rows) {
            if (*theme) {
                EXPECT_FALSE(ivu::Images::pixmap(QString::fromLatin1(name)).isNull()) << name;
            }
        }
    }
}

TEST(ImagesTest, WhiteBecomesTransparentWhenAsked)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    const QString path = roamtrace::test::qPath(dir, QStringLiteral("img.png"));
    ASSERT_TRUE(image.save(path));
    const QImage masked = ivu::Images::pixmap(path, QColor(Qt::white)).toImage();
    EXPECT_EQ(qAlpha(masked.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(ivu::Images::pixmap(path).toImage().pixel(1, 1)), 255);
}

} // namespace
