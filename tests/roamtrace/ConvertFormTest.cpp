#include "AppTestSupport.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/TrackStatisticsDialog.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>

using roamtrace::ConvertForm;
using roamtrace::MainApplication;
using roamtrace::gpsutils::TrackPoint;
using roamtrace::gpsutils::TrackRecord;

namespace {

class ConvertFormTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app = std::make_unique<MainApplication>();
        form = app->getMyConvertForm();
        form->show();
        QCoreApplication::processEvents();
    }

    // A log of `tracks` recordings (each restarting its duration at 0) of `points` points.
    QString writeLog(const QString& name, int tracks, int points)
    {
        TrackRecord record;
        for (int t = 0; t < tracks; ++t) {
            for (int i = 0; i < points; ++i) {
                TrackPoint& p = record.addTrackPoint();
                p.lat = 46.5 + t * 0.01 + i * 0.0005;
                p.lon = 8.0 + i * 0.0001;
                p.altSeaLevel = 500 + i;
                p.time = 100000 + t * 1000 + i;
                p.date = 140626;
                p.speed = 5;
                p.heading = 10;
                p.durationHere = i * 10.0;
                p.lengthHere = i * 55.0;
                p.computeLatLonToUTMRef();
                p.computeCartesian();
            }
        }
        const QString path = home.filePath(name);
        const auto written = roamtrace::gpsutils::writeLogFile(record, path.toStdString());
        EXPECT_TRUE(written) << (written ? std::string() : written.problem().text());
        return path;
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Presses Convert with the right action key, as a user would, and waits for the end.
    bool convert()
    {
        QSignalSpy finished(form, &ConvertForm::conversionFinished);
        QTest::keyRelease(form->mInputFile, Qt::Key_F2);
        if (!form->isConverting())
            return false;
        EXPECT_FALSE(form->bConvert->isEnabled());
        EXPECT_FALSE(form->bGoto->isEnabled());
        EXPECT_FALSE(form->mInputFile->isEnabled());
        const bool done = finished.wait(30000);
        EXPECT_TRUE(form->bConvert->isEnabled());
        EXPECT_TRUE(form->bGoto->isEnabled());
        EXPECT_EQ(form->bConvert->text(), QStringLiteral("Convert"));
        return done;
    }

    void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

    std::unique_ptr<MainApplication> app;
    ConvertForm* form = nullptr;
};

TEST_F(ConvertFormTest, RecordingsBecomeTracksOrOneTrack)
{
    const QString log = writeLog(QStringLiteral("three.txt"), 3, 4);
    // Counts the element in the output of one conversion chosen through the panel.
    const auto count = [&](bool kml, bool single, const char* element) {
        click(kml ? form->cKML : form->cGPX);
        if (form->cOneTrack->isChecked() != single)
            click(form->cOneTrack);
        const QString out = home.filePath(QStringLiteral("out-%1-%2").arg(kml).arg(single));
        form->mInputFile->setText(log);
        form->mOutputFile->setText(out);
        responder.boxes.clear();
        EXPECT_TRUE(convert());
        // The panel says what it wrote.
        EXPECT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Converted"));
        EXPECT_EQ(responder.boxes.back().text,
            QStringLiteral("Wrote %1 points in %2 to %3")
                .arg(12)
                .arg(single ? QStringLiteral("1 track") : QStringLiteral("3 tracks"), out));
        return read(out).count(element);
    };
    EXPECT_EQ(count(false, false, "<trk>"), 3);
    EXPECT_EQ(count(false, true, "<trk>"), 1);
    // KML: one folder per track besides the legend's.
    EXPECT_EQ(count(true, false, "<Folder>") - count(true, true, "<Folder>"), 2);
}

TEST_F(ConvertFormTest, Gpx11WritesTracksWithoutPointNames)
{
    const QString log = writeLog(QStringLiteral("walk.txt"), 2, 3);
    form->mInputFile->setText(log);
    click(form->cGPX11);
    EXPECT_TRUE(form->cGPX11->isChecked());
    EXPECT_FALSE(form->cGPX->isChecked());
    EXPECT_FALSE(form->cPanelColor->isEnabled());
    // Still a .gpx name.
    const QString out = home.filePath(QStringLiteral("walk.gpx"));
    EXPECT_EQ(form->mOutputFile->text(), out);
    ASSERT_TRUE(convert());
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes.back().text, QStringLiteral("Wrote 6 points in 2 tracks to %1").arg(out));
    const QByteArray gpx = read(out);
    EXPECT_TRUE(gpx.contains("<gpx version=\"1.1\" creator=\"RoamTrace ")) << gpx.left(300).toStdString();
    EXPECT_EQ(gpx.count("<trkseg>"), 2);
    EXPECT_EQ(gpx.count("<trkpt "), 6);
    EXPECT_EQ(gpx.count("<name>"), 1); // the document's, none per point
    EXPECT_FALSE(gpx.contains("<sym>"));
    // 5 km/h and a course of 10 degrees.
    EXPECT_EQ(gpx.count("<gpxtpx:speed>1.39</gpxtpx:speed>"), 6);
    EXPECT_EQ(gpx.count("<gpxtpx:course>10.0</gpxtpx:course>"), 6);

    // GPX 1.0 stays as it was: every point named.
    click(form->cGPX);
    responder.boxAnswer = ivu::Responder::OK;
    ASSERT_TRUE(convert());
    EXPECT_EQ(read(out).count("<name>point"), 6);
}

TEST_F(ConvertFormTest, UnreadableLinesAreSkippedAndNamedInTheMessage)
{
    const QString log = writeLog(QStringLiteral("torn.txt"), 1, 4);
    QByteArray bytes = read(log);
    bytes.insert(bytes.indexOf('\n') + 1, " 95.000000, 008.000000\n"); // line 2: out of range
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    click(form->cGPX);
    const QString out = home.filePath(QStringLiteral("torn.gpx"));
    form->mInputFile->setText(log);
    form->mOutputFile->setText(out);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(convert());
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Converted"));
    EXPECT_EQ(responder.boxes[0].text,
        QStringLiteral("Wrote 4 points in 1 track to ") + out + QStringLiteral("\nSkipped line 2 of ") + log +
            QStringLiteral(", which could not be read"));
    EXPECT_NE(err.find("Skipped line 2 of "), std::string::npos) << err;
    EXPECT_EQ(read(out).count("<trkpt "), 4); // every good point
}

TEST_F(ConvertFormTest, TheContentTellsTheInputAndTimesALogCannotHoldAreNamed)
{
    // A GPX track of 1998: every point, and the answer says that their times were left out.
    const QString gpx = home.filePath(QStringLiteral("1998.gpx"));
    {
        QFile f(gpx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version='1.0'?>\n<gpx version='1.1'><trk><trkseg>\n"
                "<trkpt lat='46.1' lon='7.1'><time>1998-07-01T10:00:00Z</time></trkpt>\n"
                "<trkpt lat='46.2' lon='7.1'><time>1998-07-01T10:01:00Z</time></trkpt>\n"
                "</trkseg></trk></gpx>\n");
    }
    click(form->cCSV);
    const QString out = home.filePath(QStringLiteral("1998.txt"));
    form->mInputFile->setText(gpx);
    form->mOutputFile->setText(out);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(convert());
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Converted"));
    EXPECT_EQ(responder.boxes[0].text,
        QStringLiteral("Wrote 2 points in 1 track to ") + out + QStringLiteral("\n2 points of ") + gpx +
            QStringLiteral(" kept their position without their time, which lies outside "
                           "the years 2000 to 2099"));

    // An image is no track: refused with what it is, nothing written.
    responder.boxes.clear();
    const QString image = QStringLiteral(ROAMTRACE_SOURCE_DIR "/res/SatGPS.png");
    form->mInputFile->setText(image);
    form->mOutputFile->setText(home.filePath(QStringLiteral("image.txt")));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(convert());
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("it looks like a PNG image")))
        << responder.boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("image.txt"))));
}

TEST_F(ConvertFormTest, ColourChoiceOnlyForKmlAndKeptMeanwhile)
{
    EXPECT_TRUE(form->cGPX->isChecked());
    EXPECT_TRUE(form->cAltitude->isChecked());
    EXPECT_FALSE(form->cPanelColor->isEnabled());
    click(form->cKML);
    EXPECT_TRUE(form->cPanelColor->isEnabled());
    click(form->cTime);
    click(form->cGPX);
    EXPECT_FALSE(form->cPanelColor->isEnabled());
    click(form->cCSV);
    EXPECT_FALSE(form->cPanelColor->isEnabled());
    EXPECT_TRUE(form->cTime->isChecked());
    EXPECT_EQ(form->cbgFormat->checkedId(), 1);
}

TEST_F(ConvertFormTest, ExistingOutputIsReplacedOnlyAfterOk)
{
    const QString log = writeLog(QStringLiteral("log.txt"), 1, 3);
    const QString out = home.filePath(QStringLiteral("out.gpx"));
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    form->mInputFile->setText(log);
    form->mOutputFile->setText(out);
    responder.boxAnswer = ivu::Responder::CANCEL;
    EXPECT_FALSE(convert());
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Output file exists"));
    EXPECT_EQ(responder.boxes[0].text,
        QStringLiteral("Output file ") + out +
            QStringLiteral(" already exists. It will be overwritten.\n Cancel does not overwrite the file."));
    EXPECT_EQ(read(out), QByteArray("keep me"));

    responder.boxAnswer = ivu::Responder::OK;
    EXPECT_TRUE(convert());
    EXPECT_EQ(responder.boxes.size(), 3u); // the question, then what was written
    EXPECT_TRUE(read(out).contains("<trk>"));
}

TEST_F(ConvertFormTest, MissingInputAndUnwritableOutputAreReported)
{
    const QString missing = home.filePath(QStringLiteral("missing.txt"));
    const std::pair<QString, QString> inputs[] = {
        { QString(), QStringLiteral("No log file given. Select the track log to convert") },
        { missing, QStringLiteral("File ") + missing + QStringLiteral(" does not exist. Select an existing log file") },
        { home.path(), home.path() + QStringLiteral(" is a folder. Select a track log file") },
    };
    for (const auto& [input, message] : inputs) {
        responder.boxes.clear();
        form->mInputFile->setText(input);
        form->mOutputFile->setText(home.filePath(QStringLiteral("x.gpx")));
        EXPECT_FALSE(convert());
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("No input"));
        EXPECT_EQ(responder.boxes[0].text, message);
    }

    // An output in a folder that does not exist, in each format.
    form->mInputFile->setText(writeLog(QStringLiteral("log.txt"), 2, 3));
    const QString out = home.filePath(QStringLiteral("no/such/dir/out.file"));
    form->mOutputFile->setText(out);
    for (QCheckBox* format : { form->cGPX, form->cGPX11, form->cKML, form->cCSV }) {
        SCOPED_TRACE(format->text().toStdString());
        responder.boxes.clear();
        click(format);
        ASSERT_TRUE(convert());
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(responder.boxes[0].text.contains(out)) << responder.boxes[0].text.toStdString();
        EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("No such file")))
            << responder.boxes[0].text.toStdString();
    }

    // A file that is not a log.
    QFile junk(home.filePath(QStringLiteral("junk.txt")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("hello\n");
    junk.close();
    form->mInputFile->setText(junk.fileName());
    form->mOutputFile->setText(home.filePath(QStringLiteral("y.csv")));
    responder.boxes.clear();
    ASSERT_TRUE(convert());
    ASSERT_EQ(responder.boxes.size(), 1u);
    // The file and the reason.
    EXPECT_TRUE(responder.boxes[0].text.startsWith(
        QStringLiteral("Error reading input file ") + junk.fileName() + QStringLiteral(": ")))
        << responder.boxes[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("y.csv"))));
}

TEST_F(ConvertFormTest, LargeInputShowsProgressThroughReadingAndWriting)
{
    // About 5 MB of track lines.
    const QString log = writeLog(QStringLiteral("big.txt"), 2, 18000);
    ASSERT_GE(QFileInfo(log).size(), ConvertForm::PROGRESS_THRESHOLD);
    form->mInputFile->setText(log);
    form->mOutputFile->setText(home.filePath(QStringLiteral("big.kml")));
    click(form->cKML);
    std::vector<int> values;
    QObject::connect(form->pbProgress, &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
    QStringList texts;
    QTest::keyRelease(form->mInputFile, Qt::Key_F2);
    EXPECT_TRUE(form->pbProgress->isVisible());
    texts << form->bConvert->text();
    QSignalSpy finished(form, &ConvertForm::conversionFinished);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(form->pbProgress->isVisible());
    EXPECT_EQ(texts.front(), QStringLiteral("Converting..."));
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 50; }));
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 50 && v < 100; }));
}

TEST_F(ConvertFormTest, ALongConversionCanBeCanceledAndWritesNothing)
{
    const QString log = writeLog(QStringLiteral("big.txt"), 2, 18000);
    form->mInputFile->setText(log);
    const QString out = home.filePath(QStringLiteral("big.kml"));
    form->mOutputFile->setText(out);
    click(form->cKML);
    responder.boxes.clear();
    QSignalSpy finished(form, &ConvertForm::conversionFinished);
    QTest::keyRelease(form->mInputFile, Qt::Key_F2);
    ASSERT_TRUE(form->bCancel->isVisible());
    QTest::mouseClick(form->bCancel, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(form->bCancel->isVisible());
    EXPECT_TRUE(form->bConvert->isEnabled());
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Canceled"));
    EXPECT_EQ(
        responder.boxes[0].text, QStringLiteral("Conversion canceled: ") + out + QStringLiteral(" was not written"));
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(QDir(home.path()).entryList({ QStringLiteral("*big.kml*") }, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ConvertFormTest, ALongStatisticsReadShowsItsProgressAndCanBeCanceled)
{
    form->mInputFile->setText(writeLog(QStringLiteral("big.txt"), 2, 18000));
    responder.boxes.clear();
    QTest::mouseClick(form->bStatistics, Qt::LeftButton);
    ASSERT_TRUE(form->pbProgress->isVisible());
    ASSERT_TRUE(form->bCancel->isVisible());
    EXPECT_FALSE(form->bConvert->isEnabled());
    QTest::mouseClick(form->bCancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->bConvert->isEnabled(), 60000);
    EXPECT_FALSE(form->pbProgress->isVisible());
    EXPECT_FALSE(form->bCancel->isVisible());
    // The user's own cancel: no dialog, and nothing to tell.
    EXPECT_EQ(form->findChild<roamtrace::TrackStatisticsDialog*>(), nullptr);
    EXPECT_TRUE(responder.boxes.empty());
}

TEST_F(ConvertFormTest, StatisticsOfPartOfAFileSayWhatTheyLeaveOut)
{
    // A track log with a receiver's sentences appended: the figures are the log's, and the
    // sentences they leave out are named over them.
    const QString log = writeLog(QStringLiteral("mixed.txt"), 1, 20);
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n");
    }
    form->mInputFile->setText(log);
    responder.boxes.clear();
    QTest::mouseClick(form->bStatistics, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->findChild<roamtrace::TrackStatisticsDialog*>() != nullptr, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(responder.boxes.size(), std::size_t{ 1 }, 60000);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Statistics"));
    EXPECT_TRUE(responder.boxes[0].text.startsWith(QStringLiteral("Left out line 21 of ") + log))
        << responder.boxes[0].text.toStdString();
}

TEST_F(ConvertFormTest, OutputChooserStartsBesideTheInput)
{
    form->mInputFile->setText(home.filePath(QStringLiteral("logs/a.txt")));
    responder.files = { home.filePath(QStringLiteral("chosen.gpx")) };
    QTest::mouseClick(form->bOutputFile, Qt::LeftButton);
    ASSERT_EQ(responder.chooserStarts.size(), 1u);
    // The output already follows the input: the chooser starts at that name, beside the input.
    EXPECT_EQ(responder.chooserStarts[0], home.filePath(QStringLiteral("logs/a.gpx")));
    ASSERT_EQ(responder.chooserFilters.size(), 1u);
    EXPECT_EQ(responder.chooserFilters[0].value(0), QStringLiteral("GPX (*.gpx)"));
    EXPECT_EQ(responder.chooserFilters[0].size(), 3);
    EXPECT_EQ(responder.chooserModes[0], ivu::Responder::FileMode::Save);
    EXPECT_EQ(form->mOutputFile->text(), home.filePath(QStringLiteral("chosen.gpx")));
    // GPX 1.1 shows the .gpx files first too; KML its own.
    click(form->cGPX11);
    QTest::mouseClick(form->bOutputFile, Qt::LeftButton);
    click(form->cKML);
    QTest::mouseClick(form->bOutputFile, Qt::LeftButton);
    ASSERT_EQ(responder.chooserFilters.size(), 3u);
    EXPECT_EQ(responder.chooserFilters[1], responder.chooserFilters[0]);
    EXPECT_EQ(responder.chooserFilters[2].value(0), QStringLiteral("KML (*.kml)"));
    responder.chooserFilters.clear();
    responder.chooserModes.clear();
    responder.files = { QString() }; // cancelled
    QTest::mouseClick(form->bInputFile, Qt::LeftButton);
    EXPECT_EQ(responder.chooserModes[0], ivu::Responder::FileMode::Open);
    EXPECT_EQ(
        responder.chooserFilters[0], QStringList{ QStringLiteral("Track logs and NMEA (*.txt *.csv *.log *.nmea)") });
    EXPECT_EQ(form->mInputFile->text(), home.filePath(QStringLiteral("logs/a.txt")));
}

TEST_F(ConvertFormTest, InputIsTheTrackLogAndTheOutputNameFollowsItAndTheFormat)
{
    // As the panel first shows in the program: the log being recorded, and its name as GPX
    // beside it.
    app = std::make_unique<MainApplication>();
    static_cast<void>(app->readOptionsFile()); // no settings file: the defaults
    form = app->getMyConvertForm();
    form->show();
    const QString log = app->logFileName();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(form->mInputFile->text(), log);
    const QString base = QFileInfo(log).dir().filePath(QFileInfo(log).completeBaseName());
    EXPECT_EQ(form->mOutputFile->text(), base + QStringLiteral(".gpx"));
    click(form->cKML);
    EXPECT_EQ(form->mOutputFile->text(), base + QStringLiteral(".kml"));
    click(form->cCSV);
    EXPECT_EQ(form->mOutputFile->text(), base + QStringLiteral(".csv"));

    const QString walk = home.filePath(QStringLiteral("walk.txt"));
    form->mInputFile->clear();
    QTest::keyClicks(form->mInputFile, walk);
    click(form->cGPX);
    EXPECT_EQ(form->mOutputFile->text(), home.filePath(QStringLiteral("walk.gpx")));

    // A name the user typed stays, whatever the format; emptied, it follows again.
    form->mOutputFile->selectAll();
    QTest::keyClicks(form->mOutputFile, QStringLiteral("mine.xml"));
    click(form->cKML);
    EXPECT_EQ(form->mOutputFile->text(), QStringLiteral("mine.xml"));
    form->mOutputFile->selectAll();
    QTest::keyClick(form->mOutputFile, Qt::Key_Delete);
    click(form->cGPX);
    EXPECT_EQ(form->mOutputFile->text(), home.filePath(QStringLiteral("walk.gpx")));
}

TEST_F(ConvertFormTest, KmlSpeedLegendFollowsTheChosenUnits)
{
    const QString log = writeLog(QStringLiteral("speed.txt"), 1, 3);
    click(form->cKML);
    click(form->cSpeed);
    struct Row {
        int units;
        const char* legend;
        const char* value; // 5 km/h
    };
    for (const Row& row : { Row{ 0, "Legend : Speed (km/h)", ",005.0" }, Row{ 1, "Legend : Speed (Kt)", ",002.7" },
             Row{ 2, "Legend : Speed (mph)", ",003.1" } }) {
        const int units = row.units;
        app->setUnits(units);
        const QString out = home.filePath(QStringLiteral("speed%1.kml").arg(units));
        form->mInputFile->setText(log);
        form->mOutputFile->setText(out);
        ASSERT_TRUE(convert());
        EXPECT_TRUE(read(out).contains(row.legend)) << units;
        EXPECT_TRUE(read(out).contains(row.value)) << units;
    }
}

} // namespace
