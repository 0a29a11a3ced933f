#include "RuntimeTestApp.h"

#include "runtime/Form.h"
#include "runtime/Images.h"
#include "runtime/OnDemandImage.h"
#include "runtime/PortOptionsEditor.h"
#include "runtime/ProgramDirectory.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(Images, ApplicationImagesComeFromTheArchiveAtTheirSizes)
{
    runtimeTestApp();
    const std::pair<const char*, QSize> rows[] = {
        {"res/record.png", {23, 23}}, {"res/SatGPS.png", {18, 50}}, {"res/iconok.bmp", {10, 10}},
    };
    for (const auto& [name, size] : rows)
        EXPECT_EQ(ivu::Images::pixmap(QString::fromLatin1(name)).size(), size) << name;
}

TEST(Images, MissingApplicationImageIsNullNotAFailure)
{
    runtimeTestApp();
    EXPECT_TRUE(ivu::Images::pixmap(QStringLiteral("res/no-such-image.png")).isNull());
    EXPECT_TRUE(ivu::Images::icon(QStringLiteral("res/no-such-image.png"), QColor(Qt::white)).isNull());
}

TEST(Images, DecodedOnDemandFromArchiveAndFilesWithTheReasonWhenNot)
{
    runtimeTestApp();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("map.png"));
    QImage drawn(30, 20, QImage::Format_RGB32);
    drawn.fill(Qt::red);
    ASSERT_TRUE(drawn.save(png));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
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
        {QStringLiteral("res/SatGPS.png"), {18, 50}},
        {png, {30, 20}},
        {QStringLiteral("res/no-such-image.png"), {}},
        {dir.filePath(QStringLiteral("missing.png")), {}},
        {broken, {}},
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
    ivu::OnDemandImage missing(dir.filePath(QStringLiteral("gone.jpg")));
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_FALSE(missing.isDecoded());
    EXPECT_TRUE(missing.failure().contains(QStringLiteral("gone.jpg")));
}

TEST(Images, StockNamesMapByMeaningToTheIconTheme)
{
    runtimeTestApp();
    const std::pair<const char*, const char*> rows[] = {
        {"ivu/opensmall.bmp", "document-open"},   {"ivu/savesmall.bmp", "document-save"},
        {"ivu/newsmall.bmp", "document-new"},     {"ivu/deletesmall.bmp", "edit-delete"},
        {"ivu/editsmall.bmp", "accessories-text-editor"},
        {"ivu/exitsmall.bmp", "application-exit"}, {"ivu/optionssmall.bmp", "preferences-system"},
        {"ivu/rightarrowsmall.bmp", "go-next"},    {"ivu/unknown.bmp", ""},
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

TEST(Images, WhiteBecomesTransparentWhenAsked)
{
    runtimeTestApp();
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    const QString path = dir.filePath(QStringLiteral("img.png"));
    ASSERT_TRUE(image.save(path));
    const QImage masked = ivu::Images::pixmap(path, QColor(Qt::white)).toImage();
    EXPECT_EQ(qAlpha(masked.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(ivu::Images::pixmap(path).toImage().pixel(1, 1)), 255);
}

TEST(ProgramDirectory, OptionThenEnvironmentThenXdgAndCreatedOnFirstStart)
{
    QTemporaryDir root;
    const QByteArray oldHome = qgetenv("ROAMTRACE_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");

    qputenv("ROAMTRACE_HOME", root.filePath(QStringLiteral("env")).toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("xdg")).toUtf8());
    ASSERT_TRUE(ivu::ProgramDirectory::init(root.filePath(QStringLiteral("opt/deep"))));
    EXPECT_EQ(ivu::ProgramDirectory::path(), root.filePath(QStringLiteral("opt/deep")));
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("opt/deep"))).exists());

    ASSERT_TRUE(ivu::ProgramDirectory::init(QString()));
    EXPECT_EQ(ivu::ProgramDirectory::path(), root.filePath(QStringLiteral("env")));

    qunsetenv("ROAMTRACE_HOME");
    ASSERT_TRUE(ivu::ProgramDirectory::init(QString()));
    EXPECT_EQ(ivu::ProgramDirectory::path(), root.filePath(QStringLiteral("xdg/RoamTrace")));
    EXPECT_TRUE(QDir(ivu::ProgramDirectory::path()).exists());
    EXPECT_EQ(ivu::ProgramDirectory::join(QStringLiteral("roamtrace.ini")),
              root.filePath(QStringLiteral("xdg/RoamTrace/roamtrace.ini")));

    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("ROAMTRACE_HOME", oldHome);
    restore("XDG_DATA_HOME", oldXdg);
}

TEST(PortOptionsEditor, OkEditsTheOptionsInPlaceCancelLeavesThem)
{
    runtimeTestApp();
    roamtrace::gpsutils::SerialPortOptions options;
    const auto original = options;
    {
        ivu::PortOptionsEditor editor(options, nullptr);
        EXPECT_EQ(editor.portBox()->currentText(), QStringLiteral("COM6:"));
        editor.portBox()->setEditText(QStringLiteral("/dev/ttyUSB0"));
        editor.rateBox()->setCurrentIndex(editor.rateBox()->findData(115200));
        editor.parityBox()->setCurrentIndex(editor.parityBox()->findData(2));
        editor.reject();
        EXPECT_EQ(options, original);
    }
    {
        ivu::PortOptionsEditor editor(options, nullptr);
        editor.portBox()->setEditText(QStringLiteral(" /dev/ttyUSB0 "));
        editor.rateBox()->setCurrentIndex(editor.rateBox()->findData(115200));
        editor.bitsBox()->setCurrentIndex(editor.bitsBox()->findData(7));
        editor.parityBox()->setCurrentIndex(editor.parityBox()->findData(2));
        editor.stopBox()->setCurrentIndex(editor.stopBox()->findData(2));
        editor.accept();
    }
    EXPECT_EQ(options.name, "/dev/ttyUSB0");
    EXPECT_EQ(options.rate, 115200);
    EXPECT_EQ(options.bits, 7);
    EXPECT_EQ(options.parity, 2);
    EXPECT_EQ(options.stop, 2);

    // A rate the list does not offer is kept, not silently replaced.
    options.rate = 2400;
    ivu::PortOptionsEditor editor(options, nullptr);
    editor.accept();
    EXPECT_EQ(options.rate, 2400);
}

TEST(Form, EscapeAndEnterDoNotCloseThePanel)
{
    runtimeTestApp();
    ivu::Form form;
    int shown = 0;
    ivu::Form::setShowHook([&shown](ivu::Form& f) {
        ++shown;
        QTest::keyClick(&f, Qt::Key_Escape);
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_TRUE(f.isVisible());
        f.exitForm(5);
    });
    EXPECT_EQ(form.showModal(), 5);
    EXPECT_EQ(shown, 1);
    ivu::Form::setShowHook({});
}

} // namespace
