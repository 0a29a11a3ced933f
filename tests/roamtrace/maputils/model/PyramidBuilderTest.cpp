#include "tests/roamtrace/maputils/MapTestSupport.h"

#include "tests/support/CommandRun.h"

#include "roamtrace/maputils/model/PyramidBuilder.h"
#include "roamtrace/maputils/model/ScanPyramid.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <string>

namespace roamtrace::maputils::test {
namespace {

class PyramidBuilderTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        qputenv("XDG_CACHE_HOME", path("cache").string().c_str());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CACHE_HOME");
        ScratchDirTest::TearDown();
    }
    void sh(const std::string& command)
    {
        const auto r = roamtrace::testing::runCommand("(cd '" + myDir.string() + "' && " + command + ")", myDir);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    }
    // A 3000 x 2600 JPEG of one colour: reductions by 2 to 8, a build of many progress reports.
    QString makeScan()
    {
        sh("gdal_create -q -of GTiff -outsize 3000 2600 -bands 3 -burn 30 -burn 160 -burn 90 flat.tif && "
           "gdal_translate -q -of JPEG flat.tif scan.jpg && rm flat.tif");
        myGreen = QImage(qpath("scan.jpg")).pixelColor(100, 100).green();
        return qpath("scan.jpg");
    }
    QStringList cacheFiles() const
    {
        return QDir(qpath("cache/roamtrace/pyramids")).entryList(QDir::Files | QDir::Hidden);
    }
    // The pyramid of scan is absent, or whole: every block there, the colours right at
    // every reduction.
    void expectNoneOrWhole(const QString& scan, const std::string& what)
    {
        const QString target = ScanPyramid::cachePathFor(scan);
        if (!QFileInfo::exists(target)) {
            return;
        }
        ScanPyramid pyramid;
        ASSERT_TRUE(pyramid.open(scan)) << what;
        const auto whole = PyramidBuilder::check(target, 3000, 2600, 3);
        EXPECT_TRUE(whole) << what << ": " << whole.problem().text();
        for (const int reduction : { 1, 2, 4, 8 }) {
            const auto read = pyramid.read(QRect(0, 0, 3000, 2600), QSize(3000 / reduction, 2600 / reduction));
            ASSERT_TRUE(read) << what << " 1/" << reduction << ": " << read.problem().text();
            const QImage& img = *read;
            // Near the corner, inside the last block (its very last pixel line has JPEG's seam).
            const QColor c = img.pixelColor(img.width() - 8, img.height() - 8);
            EXPECT_NEAR(c.green(), myGreen, 4) << what << " 1/" << reduction;
        }
    }
    int myGreen = -1; // of the scan as Qt decodes it

    struct Child {
        int exitCode = -1;
        bool crashed = false;
        int reports = 0;
        QString out;
    };
    // Runs the build child; with killAfter > 0 it is sent sig after its killAfter-th progress
    // report (or ends before).
    static Child runChild(const QStringList& args, int killAfter = 0, int sig = SIGKILL)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(PYRAMID_BUILD_CHILD), args);
        Child c;
        if (!p.waitForStarted(-1)) {
            return c;
        }
        bool sent = false;
        while (p.state() == QProcess::Running) {
            if (!p.canReadLine() && !p.waitForReadyRead(-1)) {
                break;
            }
            while (p.canReadLine()) {
                const QString line = QString::fromLocal8Bit(p.readLine());
                c.out += line;
                if (!line.startsWith(QStringLiteral("built")) && !line.startsWith(QStringLiteral("failed"))) {
                    ++c.reports;
                }
                if (!sent && killAfter > 0 && c.reports >= killAfter) {
                    ::kill(static_cast<pid_t>(p.processId()), sig);
                    sent = true;
                }
            }
        }
        p.waitForFinished(-1);
        c.out += QString::fromLocal8Bit(p.readAll());
        c.crashed = p.exitStatus() == QProcess::CrashExit;
        c.exitCode = p.exitCode();
        c.out += QString::fromLocal8Bit(p.readAllStandardError());
        return c;
    }
};

// Killed at twenty moments of its build, by SIGKILL or by SIGTERM (directly, as the tools
// are, or through the application's termination), a build leaves no pyramid or a whole one;
// after a SIGTERM no temporary file either, and the next build clears what a SIGKILL left.
TEST_F(PyramidBuilderTest, AKilledBuildLeavesNoPyramidOrAWholeOne)
{
    const QString scan = makeScan();
    const QString target = ScanPyramid::cachePathFor(scan);
    const Child whole = runChild({ QStringLiteral("direct"), scan });
    ASSERT_EQ(whole.exitCode, 0) << whole.out.toStdString();
    const int reports = whole.reports;
    ASSERT_GE(reports, 20) << whole.out.toStdString();
    ASSERT_TRUE(QFile::remove(target));

    for (int run = 0; run < 20; ++run) {
        // Spread over the whole build, the translation and the reductions alike.
        const int after = 1 + run * (reports - 1) / 20;
        const bool term = run % 2 == 1;
        const QString mode = run % 4 == 3 ? QStringLiteral("app") : QStringLiteral("direct");
        const std::string what = "run " + std::to_string(run) + " (" + mode.toStdString() +
            (term ? ", SIGTERM" : ", SIGKILL") + " after report " + std::to_string(after) + ")";
        const Child c = runChild({ mode, scan }, after, term ? SIGTERM : SIGKILL);
        expectNoneOrWhole(scan, what);
        if (term) {
            for (const QString& f : cacheFiles()) {
                EXPECT_FALSE(f.endsWith(QStringLiteral(".part"))) << what << ": " << f.toStdString();
            }
        }
        QFile::remove(target);
    }
    const Child last = runChild({ QStringLiteral("direct"), scan });
    ASSERT_EQ(last.exitCode, 0) << last.out.toStdString();
    expectNoneOrWhole(scan, "after the kills");
    EXPECT_TRUE(QFileInfo::exists(target));
    for (const QString& f : cacheFiles()) {
        EXPECT_FALSE(f.endsWith(QStringLiteral(".part"))) << f.toStdString();
    }
}

// A disk that fills up during the build (here: a file size limit, which fails writes with
// EFBIG as ENOSPC would) fails it in words and leaves nothing.
TEST_F(PyramidBuilderTest, AFullDiskFailsTheBuildInWordsAndLeavesNothing)
{
    const QString scan = makeScan();
    const auto built = ScanPyramid::build(scan);
    ASSERT_TRUE(built) << built.problem().text();
    const qint64 whole = QFileInfo(ScanPyramid::cachePathFor(scan)).size();
    ASSERT_TRUE(QFile::remove(ScanPyramid::cachePathFor(scan)));
    // The disk full early, in the middle and just before the end (the directories written
    // at close).
    for (const qint64 bytes : { whole / 20, whole / 2, whole - 200 }) {
        const std::string limit = std::to_string(bytes);
        const Child c = runChild({ QStringLiteral("direct"), scan, QString::number(bytes) });
        EXPECT_EQ(c.exitCode, 1) << limit << ": " << c.out.toStdString();
        EXPECT_TRUE(c.out.contains(QStringLiteral("failed: "))) << c.out.toStdString();
        EXPECT_TRUE(c.out.contains(QStringLiteral(".part"))) << "names the file: " << c.out.toStdString();
        for (const QString& f : cacheFiles()) {
            EXPECT_TRUE(f.endsWith(QStringLiteral(".lock"))) << limit << ": " << f.toStdString();
        }
    }
}

// Two builders of one pyramid at once: one builds, the other waits for it and uses its
// pyramid; both succeed and nothing but the whole pyramid is left.
TEST_F(PyramidBuilderTest, TwoBuildersOfOnePyramidBothSucceedWithOneWholePyramid)
{
    const QString scan = makeScan();
    QProcess a;
    QProcess b;
    a.start(QStringLiteral(PYRAMID_BUILD_CHILD), { QStringLiteral("direct"), scan });
    b.start(QStringLiteral(PYRAMID_BUILD_CHILD), { QStringLiteral("direct"), scan });
    ASSERT_TRUE(a.waitForFinished(-1));
    ASSERT_TRUE(b.waitForFinished(-1));
    EXPECT_EQ(a.exitCode(), 0) << a.readAll().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAll().toStdString();
    expectNoneOrWhole(scan, "two builders");
    EXPECT_TRUE(QFileInfo::exists(ScanPyramid::cachePathFor(scan)));
    for (const QString& f : cacheFiles()) {
        EXPECT_FALSE(f.endsWith(QStringLiteral(".part"))) << f.toStdString();
    }
}

// A pyramid whose blocks are not all within its file is no whole pyramid.
TEST_F(PyramidBuilderTest, ACheckFindsATruncatedPyramid)
{
    const QString scan = makeScan();
    const auto built = ScanPyramid::build(scan);
    ASSERT_TRUE(built) << built.problem().text();
    const QString target = ScanPyramid::cachePathFor(scan);
    const auto whole = PyramidBuilder::check(target, 3000, 2600, 3);
    EXPECT_TRUE(whole) << whole.problem().text();
    QFile file(target);
    ASSERT_TRUE(file.resize(file.size() * 2 / 3));
    const auto cut = PyramidBuilder::check(target, 3000, 2600, 3);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.problem().file(), target.toStdString());
    EXPECT_FALSE(cut.problem().reason().empty());
}

} // namespace
} // namespace roamtrace::maputils::test
