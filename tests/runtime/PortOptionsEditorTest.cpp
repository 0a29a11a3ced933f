#include "runtime/PortOptionsEditor.h"

#include "RuntimeTestApp.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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
        ivu::PortOptionsEditor editor(options, nullptr);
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

} // namespace
