#include "roamtrace/gpsutils/settings/OffRouteAlarmKeys.h"
#include "roamtrace/gpsutils/settings/OptionsFileReader.h"
#include "roamtrace/gpsutils/settings/OptionsFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace roamtrace::gpsutils {
namespace {

using Id = OptionsKey::Id;
using Settings = OffRouteAlarm::Settings;

const std::string OLDER = "Maps=/m/maps\n"
                          "Log=/m/track.txt\n"
                          "MinDistance=20.0\n"
                          "UnitsIndex=0\n"
                          "GPS={name=/dev/ttyUSB0,rate=9600,bits=8,parity=0,stop=1}\n"
                          "Last=4\n"
                          "TracerStatus=OFF\n";

// The file read, the settings changed by change, the file written again.
std::string rewritten(const std::string& file, const std::function<void(Settings&)>& change, Settings* read = nullptr)
{
    OptionsFileReader reader("/m");
    static_cast<void>(reader.read(file)); // a refused line keeps the default, as checked below
    OffRouteAlarmKeys keys;
    Settings settings = keys.read(reader.values);
    if (read != nullptr)
        *read = settings;
    change(settings);
    OptionsValues out = reader.values;
    for (const auto& key : OffRouteAlarmKeys::KEYS)
        out.reset(key.id);
    EXPECT_FALSE(keys.write(settings, out).has_value());
    return OptionsFileWriter::text(out, reader.keptLines);
}

TEST(OffRouteAlarmKeysTest, DefaultsAreTheAlarmsOwn)
{
    const OptionsValues table;
    const Settings defaults;
    EXPECT_EQ(table.number(Id::OFFROUTEDISTANCE), OffRouteAlarm::DEFAULTDISTANCE);
    EXPECT_EQ(table.number(Id::OFFROUTEINTERVAL), OffRouteAlarm::DEFAULTINTERVAL);
    EXPECT_EQ(table.number(Id::OFFROUTEHDOP), OffRouteAlarm::POORHDOP);
    OffRouteAlarm alarm;
    EXPECT_EQ(alarm.settings(), defaults);
    alarm.apply({ 80, 0, 3 });
    EXPECT_EQ(alarm.settings(), (Settings{ 80, 0, 3 }));
}

// A file without the keys comes back byte for byte until a value differs from its default;
// a key read is written back as it was read while its value stays, and stays in the file
// when set back to the default.
TEST(OffRouteAlarmKeysTest, KeysAreWrittenOnlyOnceChosenAndKeptAsRead)
{
    const auto keep = [](Settings&) {};
    EXPECT_EQ(rewritten(OLDER, keep), OLDER);
    EXPECT_EQ(rewritten(OLDER, [](Settings& s) { s = Settings(); }), OLDER);
    EXPECT_EQ(rewritten(OLDER, [](Settings& s) { s.distance = 80; }), OLDER + "OffRouteDistance=80.0\n");
    EXPECT_EQ(rewritten(OLDER,
                  [](Settings& s) {
                      s.interval = 0;
                      s.poorHdop = 2.5;
                  }),
        OLDER + "OffRouteInterval=0.0\nOffRouteHdop=2.5\n");

    const std::string withKeys = OLDER + "OffRouteDistance= 60 \nOffRouteHdop=4\n# mine\n";
    Settings read;
    EXPECT_EQ(rewritten(withKeys, keep, &read), OLDER + "OffRouteDistance=60\nOffRouteHdop=4\n# mine\n");
    EXPECT_EQ(read, (Settings{ 60, OffRouteAlarm::DEFAULTINTERVAL, 4 }));
    EXPECT_EQ(rewritten(withKeys, [](Settings& s) { s.distance = 50; }),
        OLDER + "OffRouteDistance=50.0\nOffRouteHdop=4\n# mine\n");
}

TEST(OffRouteAlarmKeysTest, ValuesOutOfRangeAreRefusedInWords)
{
    struct Row {
        Id key;
        double value;
        const char* refusal;
    };
    const Row rows[] = {
        { Id::OFFROUTEDISTANCE, 50, "" },
        { Id::OFFROUTEDISTANCE, 10, "" },
        { Id::OFFROUTEDISTANCE, 9.5, "a number from 10 to 2000" },
        { Id::OFFROUTEDISTANCE, 2001, "a number from 10 to 2000" },
        { Id::OFFROUTEINTERVAL, 0, "" },
        { Id::OFFROUTEINTERVAL, -1, "a number from 0 to 3600" },
        { Id::OFFROUTEHDOP, 0.5, "a number from 1 to 50" },
        { Id::OFFROUTEHDOP, std::numeric_limits<double>::quiet_NaN(), "a number from 1 to 50" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(OffRouteAlarmKeys::refusal(r.key, r.value), r.refusal) << r.value;

    // In a file: the reader names the line, and the default stands.
    OptionsFileReader reader("/m");
    EXPECT_FALSE(reader.read(OLDER + "OffRouteDistance=5\n"));
    ASSERT_EQ(reader.warnings.size(), 1u);
    EXPECT_NE(
        reader.warnings[0].text().find("OffRouteDistance takes a decimal number from 10 to 2000"), std::string::npos)
        << reader.warnings[0].text();
    OffRouteAlarmKeys keys;
    EXPECT_EQ(keys.read(reader.values).distance, OffRouteAlarm::DEFAULTDISTANCE);

    // A value the panel let through out of range is not written, and named.
    OptionsValues out;
    const auto refused = keys.write({ 5000, 30, 5 }, out);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, Id::OFFROUTEDISTANCE);
    EXPECT_FALSE(out.isSet(Id::OFFROUTEDISTANCE));
}

} // namespace
} // namespace roamtrace::gpsutils
