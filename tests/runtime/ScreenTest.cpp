#include "runtime/Screen.h"

#include <QSize>
#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(ScreenTest, ParsesWidthByHeight)
{
    EXPECT_EQ(ivu::Screen::parse(QStringLiteral("240x320")), QSize(240, 320));
    EXPECT_EQ(ivu::Screen::parse(QStringLiteral("800X480")), QSize(800, 480));
    for (const char* bad : { "", "x", "240", "240x", "x320", "0x320", "-240x320", "240x320x2", "abcxdef", "99999x10" })
        EXPECT_FALSE(ivu::Screen::parse(QString::fromLatin1(bad))) << bad;
}

} // namespace
