#include "roamtrace/gpsutils/receiver/ModemPortName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace roamtrace::gpsutils {
namespace {

TEST(ModemPortNameTest, ReadsTheModemsNumber)
{
    struct Case {
        const char* name;
        bool isModem; // the name is meant for a modem
        bool valid;
        std::optional<int> index;
    };
    const Case cases[] = {
        { "modem://", true, true, std::nullopt },
        { "MODEM://", true, true, std::nullopt },
        { "modem:///", true, true, std::nullopt },
        { "modem://0", true, true, 0 },
        { "modem://12/", true, true, 12 },
        { "modem://-1", true, false, std::nullopt },
        { "modem://+1", true, false, std::nullopt },
        { "modem://1x", true, false, std::nullopt },
        { "modem://99999999999", true, false, std::nullopt },
        { "modem:/", false, false, std::nullopt },
        { "/dev/ttyUSB0", false, false, std::nullopt },
        { "gpsd://localhost:2947", false, false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModemPortName::isModemName(c.name), c.isModem);
        const auto parsed = ModemPortName::parse(c.name);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->index, c.index);
        }
    }
}

} // namespace
} // namespace roamtrace::gpsutils
