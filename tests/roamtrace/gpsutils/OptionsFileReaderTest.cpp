#include "roamtrace/gpsutils/OptionsFileReader.h"

#include <gtest/gtest.h>

namespace roamtrace::gpsutils {
namespace {

TEST(OptionsFileReader, ABadValueStopsReadingAndKeepsWhatCameBefore)
{
    OptionsFileReader r;
    EXPECT_FALSE(r.read("LastNext=3\r\nMaps= /maps \nLastNext=x\nLog=/never/read.txt\n"));
    EXPECT_EQ(r.badLine, 3);
    EXPECT_EQ(r.lastNext, 3);       // the earlier value survives the bad line
    EXPECT_EQ(r.mapDir, "/maps");   // CR dropped, value trimmed
    EXPECT_FALSE(r.logFile);        // nothing after the bad line is read
}

TEST(OptionsFileReader, KeysAreExactAndStatusWordsIgnoreCase)
{
    OptionsFileReader r;
    EXPECT_TRUE(r.read("last=4\nLast=2\nTracerStatus= recording \nTracerStatus=sleeping\nUnitsIndex=1\n"));
    EXPECT_EQ(r.lastPanel, 2);
    EXPECT_EQ(r.tracerStatus, "RECORDING"); // an unknown word changes nothing
    EXPECT_EQ(r.units, 1);
    OptionsFileReader untrimmed;
    EXPECT_FALSE(untrimmed.read("UnitsIndex= 1\n")); // these two keys take no blanks
}

} // namespace
} // namespace roamtrace::gpsutils
