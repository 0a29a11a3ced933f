#include "runtime/PortOptionsEditor.h"

#include "RuntimeTestApp.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(PortOptionsEditorTest, OkEditsTheOptionsInPlaceCancelLeavesThem)
{
    runtimeTestApp();
    roamtrace::gpsutils::SerialPortOptions options;
    const auto original = options;
    {
        ivu::PortOptionsEditor editor(options, nullptr, {});
        EXPECT_EQ(editor.portBox()->currentText(), QStringLiteral("COM6:"));
        EXPECT_EQ(editor.rateBox()->currentText(), QStringLiteral("auto")); // a port the user did not set
        const auto* hint = editor.findChild<QLabel*>(QStringLiteral("networkHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->text().contains(QStringLiteral("udp://0.0.0.0:10110")));
        editor.portBox()->setEditText(QStringLiteral("/dev/ttyUSB0"));
        editor.rateBox()->setCurrentIndex(editor.rateBox()->findData(115200));
        editor.parityBox()->setCurrentIndex(editor.parityBox()->findData(2));
        editor.reject();
        EXPECT_EQ(options, original);
    }
    {
        ivu::PortOptionsEditor editor(options, nullptr, {});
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
    ivu::PortOptionsEditor editor(options, nullptr, {});
    editor.accept();
    EXPECT_EQ(options.rate, 2400);
}

// The sources found are offered by their names; the one picked gives its port, what must be
// done first is said beneath, and any other port or address can still be typed.
TEST(PortOptionsEditorTest, OffersTheSourcesFoundAndTakesATypedOne)
{
    runtimeTestApp();
    const QList<ivu::PortSourceList::Source> sources{
        { QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyACM0 (u-blox AG u-blox 7 - GPS/GNSS Receiver)"), {} },
        { QStringLiteral("/dev/rfcomm0"), QStringLiteral("Garmin GLO (not bound)"),
            QStringLiteral("Bind it first, as root: rfcomm bind 0 00:1C:88:30:9B:4D") },
        { QStringLiteral("modem://0"), QStringLiteral("modem://0 (QUECTEL Mobile Broadband Module)"), {} },
    };
    roamtrace::gpsutils::SerialPortOptions options;
    options.name = "modem://0";
    {
        ivu::PortOptionsEditor editor(options, nullptr, sources);
        editor.show();
        // The port in the settings is shown by its name.
        EXPECT_EQ(editor.portBox()->currentText(), sources[2].label);
        EXPECT_FALSE(editor.adviceLabel()->isVisible());
        // Picked from the list as a finger would: open it, choose the receiver.
        editor.portBox()->setFocus();
        QTest::keyClick(editor.portBox(), Qt::Key_Up);
        EXPECT_EQ(editor.portBox()->currentText(), sources[1].label);
        EXPECT_TRUE(editor.adviceLabel()->isVisible());
        EXPECT_EQ(editor.adviceLabel()->text(), sources[1].advice);
        EXPECT_EQ(editor.chosenPort(), QStringLiteral("/dev/rfcomm0"));
        editor.accept();
    }
    EXPECT_EQ(options.name, "/dev/rfcomm0");
    {
        ivu::PortOptionsEditor editor(options, nullptr, sources);
        editor.show();
        EXPECT_EQ(editor.portBox()->currentText(), sources[1].label);
        editor.portBox()->lineEdit()->selectAll();
        QTest::keyClicks(editor.portBox()->lineEdit(), QStringLiteral("gpsd://192.168.1.20:2947"));
        EXPECT_FALSE(editor.adviceLabel()->isVisible());
        editor.accept();
    }
    EXPECT_EQ(options.name, "gpsd://192.168.1.20:2947");
}

} // namespace
