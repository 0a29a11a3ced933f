#include "roamtrace/ConvertForm.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/TrackStatisticsDialog.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/ui/FramedGroup.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "runtime/Job.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace roamtrace {

namespace {

using gpsutils::TrackConverter;
using ivu::Responder;

std::filesystem::path toPath(const QString& name)
{
    return std::filesystem::path(name.toStdString());
}

QString extensionOf(TrackConverter::Format format)
{
    switch (format) {
    case TrackConverter::Format::GPX:
    case TrackConverter::Format::GPX11:
        return QStringLiteral("gpx");
    case TrackConverter::Format::KML:
        return QStringLiteral("kml");
    case TrackConverter::Format::CSV:
        return QStringLiteral("csv");
    }
    return QStringLiteral("gpx");
}

// "1,204 points": the count with thousands separated, the noun in the right number.
QString counted(std::size_t n, const char* one, const char* many)
{
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n)) + QLatin1Char(' ') +
        QString::fromLatin1(n == 1 ? one : many);
}

// The panel's own sizes are those of the handheld screen at most.
int panelWidth()
{
    return std::min(ivu::Screen::width(), 240);
}
int panelHeight()
{
    return std::min(ivu::Screen::height(), 320);
}

} // namespace

ConvertForm::ConvertForm(PanelHost& host) : RoamTraceAppForm(host), myJob(new ivu::Job(this))
{
    setWindowTitle(QStringLiteral("RoamTrace - Convert log files "));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);

    buildControls();
    QWidget* infoScroll = buildInfoFrame();
    QGroupBox* files = buildFileFrame();
    QGroupBox* formats = buildFormatFrame();
    buildColourFrame();
    QGroupBox* single = buildSingleTrackFrame();
    QWidget* progressRow = buildProgressRow();

    rows()->addWidget(infoScroll);
    rows()->addWidget(files);
    // Side by side where there is room; one above the other on a narrow screen, where two
    // columns would cut the choices' names.
    auto* sideBySide = new QBoxLayout(ivu::Screen::width() < 400 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    sideBySide->addWidget(formats, 1);
    sideBySide->addWidget(cPanelColor, 1);
    rows()->addLayout(sideBySide);
    rows()->addWidget(single);
    rows()->addWidget(progressRow);

    cGPX->setChecked(true);
    cAltitude->setChecked(true);
    cPanelColor->setEnabled(false);
    // The track log being recorded is what most users convert.
    mInputFile->setText(myApp.choices().logFile);
    followInput();
    connect(mInputFile, &QLineEdit::textChanged, this, &ConvertForm::followInput);
    myInputs = { mInputFile, mOutputFile, bInputFile, bOutputFile, bStatistics, formats, cPanelColor, single };
    connectControls();

    roamTraceAppFormSetup(bGoto, bConvert, nullptr);
}

void ConvertForm::buildControls()
{
    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "PNDCX", this), this);
    bConvert = new ActionKeySensitiveButton(QStringLiteral("   Convert   "), this);
    bInputFile = new ActionKeySensitiveButton(QString(), QStringLiteral("ivu/opensmall.bmp"), QColor(Qt::white), this);
    bOutputFile = new ActionKeySensitiveButton(QString(), QStringLiteral("ivu/opensmall.bmp"), QColor(Qt::white), this);
    myDispatcher.setLeftAndRight(bGoto, bConvert);
    bGoto->setActionKeyListener(&myDispatcher);
    for (ActionKeySensitiveButton* b : { bConvert, bInputFile, bOutputFile })
        b->setMyActioKeyDispatcher(&myDispatcher);
    connect(bGoto, &PullDownForKey::itemSelected, this, &ConvertForm::menuItemSelected);

    QFont normal = font();
    const qreal n = normal.pointSizeF() > 0 ? normal.pointSizeF() : 9.0;
    normal.setPointSizeF(n + 2);
    QFont bold = normal;
    bold.setBold(true);
    bInputFile->setFont(bold);
    bOutputFile->setFont(bold);

    mInputFile = new QLineEdit(this);
    mOutputFile = new QLineEdit(this);
    for (QLineEdit* input : { mInputFile, mOutputFile })
        input->setMinimumWidth(panelWidth() * 12 / 16 / 2);
}

QWidget* ConvertForm::buildInfoFrame()
{
    auto* info = new QLabel(QStringLiteral("Convert Log files into XML files.\n"
                                           "GPX 1.0 : General GPS XML format to use with GPSbabel\n"
                                           "GPX 1.1 : Tracks for desktop programs, with speed and course\n"
                                           "CSV : CSV format produced as log file\n"
                                           "KML : Track format to use with GoogleEarth.\n"
                                           "      Select color data."),
        this);
    info->setWordWrap(true);
    auto* infoScroll = new QScrollArea(this);
    infoScroll->setWidget(info);
    infoScroll->setWidgetResizable(true);
    infoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoScroll->setFixedHeight(std::max(panelHeight() / 6, info->fontMetrics().lineSpacing() * 3));
    return infoScroll;
}

QGroupBox* ConvertForm::buildFileFrame()
{
    QGroupBox* files = new FramedGroup(QStringLiteral("File names"), this);
    auto* fileGrid = new QGridLayout(files);
    fileGrid->addWidget(new QLabel(QStringLiteral("Log :"), files), 0, 0);
    fileGrid->addWidget(mInputFile, 0, 1);
    fileGrid->addWidget(bInputFile, 0, 2);
    fileGrid->addWidget(new QLabel(QStringLiteral("XML :"), files), 1, 0);
    fileGrid->addWidget(mOutputFile, 1, 1);
    fileGrid->addWidget(bOutputFile, 1, 2);
    // The chosen input's statistics and profile, read without converting it.
    bStatistics = new ActionKeySensitiveButton(QStringLiteral("Statistics"), files);
    bStatistics->setMyActioKeyDispatcher(&myDispatcher);
    fileGrid->addWidget(bStatistics, 2, 1, 1, 2);
    fileGrid->setColumnStretch(1, 1);
    return files;
}

QGroupBox* ConvertForm::buildFormatFrame()
{
    QGroupBox* formats = new FramedGroup(QStringLiteral("Formats"), this);
    formats->setToolTip(QStringLiteral("Select formats :"));
    // Short names in two columns: four choices fit the narrow panel in two rows.
    cGPX = new QCheckBox(QStringLiteral("GPX 1.0"), formats);
    cGPX11 = new QCheckBox(QStringLiteral("GPX 1.1"), formats);
    cCSV = new QCheckBox(QStringLiteral("CSV log"), formats);
    cKML = new QCheckBox(QStringLiteral("KML"), formats);
    cGPX11->setToolTip(QStringLiteral("GPX 1.1 without point names, with speed and course"));
    cbgFormat = new QButtonGroup(this);
    cbgFormat->addButton(cGPX, static_cast<int>(TrackConverter::Format::GPX));
    cbgFormat->addButton(cCSV, static_cast<int>(TrackConverter::Format::CSV));
    cbgFormat->addButton(cKML, static_cast<int>(TrackConverter::Format::KML));
    cbgFormat->addButton(cGPX11, static_cast<int>(TrackConverter::Format::GPX11));
    auto* formatGrid = new QGridLayout(formats);
    formatGrid->addWidget(cGPX, 0, 0);
    formatGrid->addWidget(cGPX11, 0, 1);
    formatGrid->addWidget(cCSV, 1, 0);
    formatGrid->addWidget(cKML, 1, 1);
    return formats;
}

void ConvertForm::buildColourFrame()
{
    cPanelColor = new FramedGroup(QStringLiteral("Color data"), this);
    cPanelColor->setToolTip(QStringLiteral("Select Color data"));
    cAltitude = new QCheckBox(QStringLiteral("Altitude"), cPanelColor);
    cTime = new QCheckBox(QStringLiteral("Time"), cPanelColor);
    cSpeed = new QCheckBox(QStringLiteral("Speed"), cPanelColor);
    cbgColorData = new QButtonGroup(this);
    cbgColorData->addButton(cAltitude, static_cast<int>(TrackConverter::ColourData::Altitude));
    cbgColorData->addButton(cTime, static_cast<int>(TrackConverter::ColourData::Time));
    cbgColorData->addButton(cSpeed, static_cast<int>(TrackConverter::ColourData::Speed));
    auto* colorBox = new QVBoxLayout(cPanelColor);
    for (QCheckBox* c : { cAltitude, cTime, cSpeed })
        colorBox->addWidget(c);
}

QGroupBox* ConvertForm::buildSingleTrackFrame()
{
    QGroupBox* single = new FramedGroup(QStringLiteral("Single track"), this);
    cOneTrack = new QCheckBox(QStringLiteral("Convert log as a single track"), single);
    (new QVBoxLayout(single))->addWidget(cOneTrack);
    return single;
}

QWidget* ConvertForm::buildProgressRow()
{
    // The last, otherwise empty row shows how far a long conversion has come.
    auto* progressRow = new QWidget(this);
    pbProgress = new QProgressBar(progressRow);
    pbProgress->setRange(0, 100);
    pbProgress->hide();
    bCancel = new QPushButton(QStringLiteral("Cancel"), progressRow);
    bCancel->hide();
    auto* progressBox = new QHBoxLayout(progressRow);
    progressBox->setContentsMargins(0, 0, 0, 0);
    progressBox->addWidget(pbProgress, 1);
    progressBox->addWidget(bCancel);
    return progressRow;
}

void ConvertForm::connectControls()
{
    connect(bConvert, &QPushButton::clicked, this, &ConvertForm::convertFiles);
    connect(bInputFile, &QPushButton::clicked, this, &ConvertForm::selectInputFile);
    connect(bStatistics, &QPushButton::clicked, this, [this] {
        if (mInputFile->text().isEmpty()) {
            ivu::Responder::current().messageBox(
                this, QStringLiteral("Statistics"), QStringLiteral("Select a log file"), ivu::Responder::Buttons::Ok);
            return;
        }
        ivu::Job* reading = TrackStatisticsDialog::openForFile(
            mInputFile->text(), myApp.units(), this, [this](bool busy) { setBusy(busy); });
        // As a conversion: a large file shows how far the reading has come, and can be canceled.
        showProgressFor(mInputFile->text());
        connect(reading, &ivu::Job::progress, pbProgress,
            [this](qint64 done, qint64 total) { pbProgress->setValue(static_cast<int>(done * 100 / total)); });
        connect(bCancel, &QPushButton::clicked, reading, &ivu::Job::cancel);
    });
    connect(bOutputFile, &QPushButton::clicked, this, &ConvertForm::selectOutputFile);
    connect(cbgFormat, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            formatChosen();
    });
    connect(myJob, &ivu::Job::progress, this, [this](qint64 done, qint64 total) {
        // Reading fills the first half of the bar, writing the second.
        if (done * 2 >= total)
            bConvert->setText(QStringLiteral("Writing..."));
        pbProgress->setValue(static_cast<int>(done * 100 / total));
    });
    connect(myJob, &ivu::Job::finished, this, &ConvertForm::onFinished);
    connect(bCancel, &QPushButton::clicked, myJob, &ivu::Job::cancel);
}

ConvertForm::~ConvertForm() = default;

void ConvertForm::executeAction(const QString& code)
{
    executePanelSwitch(code);
}

void ConvertForm::formatChosen()
{
    cPanelColor->setEnabled(cbgFormat->checkedId() == static_cast<int>(TrackConverter::Format::KML));
    followInput();
    update();
}

bool ConvertForm::isOutputNameTyped() const
{
    const QString out = mOutputFile->text();
    return !out.isEmpty() && out != myFollowedName;
}

void ConvertForm::followInput()
{
    if (isOutputNameTyped() || mInputFile->text().isEmpty())
        return;
    const QFileInfo in(mInputFile->text());
    const QString ext = extensionOf(static_cast<TrackConverter::Format>(cbgFormat->checkedId()));
    QString name = in.completeBaseName() + QLatin1Char('.') + ext;
    // Never the input itself: a CSV of a .csv log gets its own name.
    if (in.fileName() == name)
        name = in.completeBaseName() + QStringLiteral("-converted.") + ext;
    myFollowedName = in.dir().filePath(name);
    mOutputFile->setText(myFollowedName);
}

void ConvertForm::tell(const QString& title, const QString& text)
{
    myLastMessage = text;
    Responder::current().messageBox(this, title, text, Responder::Buttons::Ok);
}

std::optional<QString> ConvertForm::getInputFileName() const
{
    const QString text = mInputFile->text();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void ConvertForm::setInputFileName(const std::optional<QString>& name)
{
    mInputFile->setText(name.value_or(QString()));
}

QString ConvertForm::getOutputFileName() const
{
    return mOutputFile->text();
}

void ConvertForm::setOutputFileName(const std::optional<QString>& name)
{
    mOutputFile->setText(name.value_or(QString()));
}

bool ConvertForm::isConverting() const
{
    return myJob->isRunning();
}

void ConvertForm::setBusy(bool busy)
{
    bGoto->setEnabled(!busy);
    bConvert->setEnabled(!busy);
    for (QWidget* w : myInputs)
        w->setEnabled(!busy);
    if (!busy) {
        bConvert->setText(QStringLiteral("Convert"));
        pbProgress->hide();
        bCancel->hide();
        formatChosen();
    }
}

void ConvertForm::showProgressFor(const QString& input)
{
    pbProgress->setValue(0);
    const bool large = QFileInfo(input).size() >= PROGRESS_THRESHOLD;
    pbProgress->setVisible(large);
    bCancel->setVisible(large);
}

void ConvertForm::convertFiles()
{
    if (isConverting())
        return;
    Responder& responder = Responder::current();
    const QString input = mInputFile->text();
    if (input.isEmpty()) {
        tell(QStringLiteral("No input"), QStringLiteral("No log file given. Select the track log to convert"));
        return;
    }
    if (QFileInfo(input).isDir()) {
        tell(QStringLiteral("No input"), input + QStringLiteral(" is a folder. Select a track log file"));
        return;
    }
    if (!QFileInfo(input).isFile()) {
        tell(QStringLiteral("No input"),
            QStringLiteral("File ") + input + QStringLiteral(" does not exist. Select an existing log file"));
        return;
    }
    const QString output = getOutputFileName();
    if (output.isEmpty()) {
        // Nothing could be written; say so rather than fail later without a name.
        tell(QStringLiteral("Error"), QStringLiteral("No output file. Select an output file name"));
        return;
    }
    const bool exists = QFileInfo::exists(output);
    if (exists) {
        const int answer = responder.messageBox(this, QStringLiteral("Output file exists"),
            QStringLiteral("Output file ") + output + QStringLiteral(" already exists. It will be overwritten.\n") +
                QStringLiteral(" Cancel does not overwrite the file."),
            Responder::Buttons::OkCancel);
        if (answer != Responder::OK)
            return;
    }

    myConversion = std::make_shared<Conversion>();
    TrackConverter& converter = myConversion->converter;
    converter.inputFile = toPath(input);
    converter.outputFile = toPath(output);
    converter.format = static_cast<TrackConverter::Format>(cbgFormat->checkedId());
    converter.colourData = static_cast<TrackConverter::ColourData>(cbgColorData->checkedId());
    converter.units = myApp.choices().units; // the legend speaks the units the user chose
    converter.singleTrack = cOneTrack->isChecked();
    converter.minDistance = myApp.choices().minDistance; // used for NMEA recordings only
    converter.overwrite = exists;

    setBusy(true);
    bConvert->setText(QStringLiteral("Converting..."));
    showProgressFor(input);
    const bool started = myJob->start([conversion = myConversion](ivu::Job::Control& control) {
        TrackConverter& c = conversion->converter;
        c.progress = [&control](TrackConverter::Stage stage, double fraction) {
            const double half = stage == TrackConverter::Stage::Writing ? 500.0 : 0.0;
            control.setProgress(static_cast<std::int64_t>(half + fraction * 500.0), 1000);
        };
        c.canceled = [&control] { return control.isCanceled(); };
        conversion->outcome = c.convert();
        c.progress = nullptr;
        c.canceled = nullptr;
    });
    if (!started)
        setBusy(false);
}

void ConvertForm::onFinished()
{
    const TrackConverter& done = myConversion->converter;
    const TrackConverter::Outcome outcome = myConversion->outcome;
    const QString reason = QString::fromStdString(done.message());
    switch (outcome) {
    case TrackConverter::Outcome::Done: {
        QString text = QStringLiteral("Wrote ") + counted(done.pointCount(), "point", "points") +
            QStringLiteral(" in ") + counted(done.trackCount(), "track", "tracks") + QStringLiteral(" to ") +
            QString::fromStdString(done.outputFile.string());
        // Lines of the log that could not be read were left out, times that a log cannot hold
        // were dropped: the user must know.
        if (!reason.isEmpty()) {
            std::fprintf(stderr, "roamtrace: %s\n", qPrintable(reason));
            text += QStringLiteral("\n") + reason;
        }
        tell(QStringLiteral("Converted"), text);
        break;
    }
    case TrackConverter::Outcome::NoInput:
        tell(QStringLiteral("No input"),
            QStringLiteral("File ") + mInputFile->text() +
                QStringLiteral(" does not exist. Select an existing log file"));
        break;
    case TrackConverter::Outcome::ReadFailed:
        // The reason names the file and what is wrong with it.
        std::fprintf(stderr, "roamtrace: %s\n", qPrintable(reason));
        tell(QStringLiteral("Error"), reason + QStringLiteral("\nNothing was written."));
        break;
    case TrackConverter::Outcome::Canceled:
        tell(QStringLiteral("Canceled"), reason);
        break;
    case TrackConverter::Outcome::OutputExists:
    case TrackConverter::Outcome::BadOption:
    case TrackConverter::Outcome::WriteFailed:
        // An output that could not be written is a failure the user must see.
        tell(QStringLiteral("Error"),
            QStringLiteral("Error writing output file ") + getOutputFileName() + QStringLiteral("\n") + reason);
        break;
    }
    setBusy(false);
    emit conversionFinished();
}

void ConvertForm::selectInputFile()
{
    const auto chosen = Responder::current().chooseFileOfKind(this, Responder::FileMode::Open, mInputFile->text(),
        { QStringLiteral("Track logs and NMEA (*.txt *.csv *.log *.nmea)") });
    if (chosen)
        mInputFile->setText(*chosen);
}

void ConvertForm::selectOutputFile()
{
    QString start = getOutputFileName();
    if (start.isEmpty() && getInputFileName())
        start = QFileInfo(*getInputFileName()).absolutePath();
    // In the order of the format numbers; both GPX versions show the .gpx files.
    static const QStringList kinds = { QStringLiteral("GPX (*.gpx)"), QStringLiteral("CSV track logs (*.csv *.txt)"),
        QStringLiteral("KML (*.kml)") };
    // The chosen format's filter first.
    QStringList filters = kinds;
    const int checked = cbgFormat->checkedId();
    const int format = checked == static_cast<int>(TrackConverter::Format::GPX11)
        ? static_cast<int>(TrackConverter::Format::GPX)
        : checked;
    if (format >= 0 && format < filters.size())
        filters.move(format, 0);
    const auto chosen = Responder::current().chooseFileOfKind(this, Responder::FileMode::Save, start, filters);
    if (chosen)
        mOutputFile->setText(*chosen);
}

} // namespace roamtrace
