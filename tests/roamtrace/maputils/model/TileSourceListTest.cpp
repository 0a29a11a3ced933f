#include "roamtrace/maputils/model/TileSourceList.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using roamtrace::maputils::TileSourceList;

TEST(TileSourceListTest, ReadsTheUsersSourcesAndNamesTheFaultyOnes)
{
    TileSourceList list;
    ASSERT_NE(list.find(QStringLiteral("openstreetmap")), nullptr);
    ASSERT_NE(list.find(QStringLiteral("OpenTopoMap")), nullptr);
    list.readText(
        QByteArrayLiteral("# mine\n"
                          "stray=1\n"
                          "[Club]\nurl=https://{s}.club.example/{z}/{x}/{y}.png\nzoom=3-16\nattribution=\xc2\xa9 Club\n"
                          "connections=1\nbulk=no\nlimit=100\nlimitzoom=12\ncachedays=30\n"
                          "[Greedy]\nurl=https://x.example/{z}/{x}/{y}.png\nconnections=16\n"
                          "[OpenStreetMap]\nurl=https://y.example/{z}/{x}/{y}.png\n"
                          "[Sneaky]\nurl=https://a.tile.openstreetmap.org/{z}/{x}/{y}.png\nbulk=yes\nlimit=0\n"
                          "[Broken]\nurl=https://x.example/tile.png\n"
                          "[Typo]\nurl=https://x.example/{z}/{x}/{y}.png\nzom=1-2\n"),
        QStringLiteral("tilesources.ini"));
    const auto* club = list.find(QStringLiteral("Club"));
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->minZoom, 3);
    EXPECT_EQ(club->maxZoom, 16);
    EXPECT_EQ(club->connections, 1);
    EXPECT_FALSE(club->bulkDownload);
    EXPECT_EQ(club->tileLimit, 100);
    EXPECT_EQ(club->limitZoom, 12);
    EXPECT_EQ(club->minCacheSeconds, 30 * 24 * 3600);
    EXPECT_EQ(club->attribution, QStringLiteral("\u00a9 Club"));
    const auto* sneaky = list.find(QStringLiteral("Sneaky"));
    ASSERT_NE(sneaky, nullptr);
    EXPECT_FALSE(sneaky->bulkDownload);
    EXPECT_EQ(sneaky->tileLimit, 250);
    EXPECT_EQ(list.find(QStringLiteral("Greedy")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("Broken")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("Typo")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("OpenStreetMap"))->urlTemplate.left(27),
        QStringLiteral("https://tile.openstreetmap."));
    const QString problems = list.problems().join(QLatin1Char('\n'));
    for (const char* expected : { "tilesources.ini:2:", "Greedy\" left out: \"16\" on line 14 is no valid connections",
             "already on offer", "Broken\" left out", "unknown key \"zom\" on line" }) {
        EXPECT_TRUE(problems.contains(QString::fromUtf8(expected))) << expected << "\n" << problems.toStdString();
    }
}

TEST(TileSourceListTest, ResolvesNamesAndTemplates)
{
    roamtrace::test::ScratchDir dir;
    TileSourceList list;
    EXPECT_TRUE(list.readFile(roamtrace::test::qPath(dir, QStringLiteral("missing.ini"))));
    const auto named = list.resolve(QStringLiteral("OpenTopoMap"));
    ASSERT_TRUE(named) << named.problem().text();
    EXPECT_EQ(named->name, QStringLiteral("OpenTopoMap"));
    const auto t = list.resolve(QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    ASSERT_TRUE(t) << t.problem().text();
    EXPECT_EQ(t->connections, 2);
    EXPECT_TRUE(t->bulkDownload);
    const auto none = list.resolve(QStringLiteral("Nonesuch"));
    ASSERT_FALSE(none);
    EXPECT_NE(none.problem().text().find("OpenStreetMap, OpenTopoMap"), std::string::npos) << none.problem().text();
}

} // namespace
