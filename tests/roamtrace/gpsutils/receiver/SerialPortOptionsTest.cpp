#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace roamtrace::gpsutils {
namespace {

TEST(SerialPortOptionsTest, TextFormRoundTripAndRejects)
{
    const SerialPortOptions d = SerialPortOptions::defaults();
    // A port the user did not set finds its rate; a rate a file holds stays.
    EXPECT_EQ(d.toString(), "{name=COM6:,rate=auto,bits=8,parity=0,stop=1}");
    EXPECT_EQ(SerialPortOptions::fromString("{name=COM6:,rate=auto,bits=8,parity=0,stop=1}"), d);
    const auto old = SerialPortOptions::fromString("{name=COM6:,rate=4800,bits=8,parity=0,stop=1}");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->rate, 4800);
    EXPECT_EQ(old->toString(), "{name=COM6:,rate=4800,bits=8,parity=0,stop=1}");
    const auto dev = SerialPortOptions::fromString("{name=/dev/ttyUSB0,rate=115200,bits=7,parity=4,stop=2}");
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->name, "/dev/ttyUSB0");
    EXPECT_EQ(dev->rate, 115200);
    EXPECT_EQ(dev->parity, 4);
    EXPECT_EQ(dev->stop, 2);
    for (const char* bad : { "", "{name=COM6:}", "{name=COM6:,rate=48x0,bits=8,parity=0,stop=1}",
             "{name=COM6:,rate=4800,bits=8,parity=0}", "{name=COM6:,rate=,bits=8,parity=0,stop=1}",
             "{name=COM6:,rate=-4800,bits=8,parity=0,stop=1}", "{name=COM6:,rate=99999999999,bits=8,parity=0,stop=1}",
             "{name=COM6:,rate=automatic,bits=8,parity=0,stop=1}", "{name=COM6:,rate=auto}" }) {
        EXPECT_FALSE(SerialPortOptions::fromString(bad)) << bad;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
