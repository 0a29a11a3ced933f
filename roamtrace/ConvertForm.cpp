#include "roamtrace/ConvertForm.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ConversionJob.h"
#include "roamtrace/ui/FramedGroup.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace roamtrace {

namespace {

using gpsutils::TrackConverter;
using ivu::Responder;

std::filesystem::path toPath(const QString& name) { return std::filesystem::path(name.toStdString()); }

} // namespace

ConvertForm::ConvertForm(PanelHost& host) : RoamTraceAppForm(host), myJob(new ConversionJob(this))
{
    // The panel's own sizes are those of the handheld screen at most.
    const int W = std::min(ivu::Screen::width(), 240);
    const int H = std::min(ivu::Screen::height(), 320);

    setWindowTitle(QStringLiteral("RoamTrace - Convert log files "));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);

    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "PNDCX", this), this);
    bConvert = new ActionKeySensitiveButton(QStringLiteral("   Convert   "), this);
    bInputFile = new ActionKeySensitiveButton(QString(), QStringLiteral("ivu/opensmall.bmp"), QColor(Qt::white), this);
    bOutputFile = new ActionKeySensitiveButton(QString(), QStringLiteral("ivu/opensmall.bmp"), QColor(Qt::white), this);
    myDispatcher.setLeftAndRight(bGoto, bConvert);
    bGoto->setActionKeyListener(&myDispatcher);
    for (ActionKeySensitiveButton* b : {bConvert, bInputFile, bOutputFile})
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
    for (QLineEdit* input : {mInputFile, mOutputFile})
        input->setMinimumWidth(W * 12 / 16 / 2);

    auto* info = new QLabel(QStringLiteral("Convert Log files into XML files.\n"
                                           "GPX : General GPS XML format to use with GPSbabel\n"
                                           "CSV : CSV format produced as log file\n"
                                           "KML : Track format to use with GoogleEarth.\n"
                                           "      Select color data."),
                            this);
    info->setWordWrap(true);
    auto* infoScroll = new QScrollArea(this);
    infoScroll->setWidget(info);
    infoScroll->setWidgetResizable(true);
    infoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoScroll->setFixedHeight(std::max(H / 6, info->fontMetrics().lineSpacing() * 3));

    QGroupBox* files = new FramedGroup(QStringLiteral("File names"), this);
    auto* fileGrid = new QGridLayout(files);
    fileGrid->addWidget(new QLabel(QStringLiteral("Log :"), files), 0, 0);
    fileGrid->addWidget(mInputFile, 0, 1);
    fileGrid->addWidget(bInputFile, 0, 2);
    fileGrid->addWidget(new QLabel(QStringLiteral("XML :"), files), 1, 0);
    fileGrid->addWidget(mOutputFile, 1, 1);
    fileGrid->addWidget(bOutputFile, 1, 2);
    fileGrid->setColumnStretch(1, 1);

    QGroupBox* formats = new FramedGroup(QStringLiteral("Formats"), this);
    formats->setToolTip(QStringLiteral("Select formats :"));
    cGPX = new QCheckBox(QStringLiteral("GPX format"), formats);
    cCSV = new QCheckBox(QStringLiteral("CSV log format"), formats);
    cKML = new QCheckBox(QStringLiteral("KML format"), formats);
    cbgFormat = new QButtonGroup(this);
    cbgFormat->addButton(cGPX, static_cast<int>(TrackConverter::Format::GPX));
    cbgFormat->addButton(cCSV, static_cast<int>(TrackConverter::Format::CSV));
    cbgFormat->addButton(cKML, static_cast<int>(TrackConverter::Format::KML));
    auto* formatBox = new QVBoxLayout(formats);
    for (QCheckBox* c : {cGPX, cCSV, cKML})
        formatBox->addWidget(c);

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
    for (QCheckBox* c : {cAltitude, cTime, cSpeed})
        colorBox->addWidget(c);

    QGroupBox* single = new FramedGroup(QStringLiteral("Single track"), this);
    cOneTrack = new QCheckBox(QStringLiteral("Convert log as a single track"), single);
    (new QVBoxLayout(single))->addWidget(cOneTrack);

    // The last, otherwise empty row shows how far a long conversion has come.
    auto* progressRow = new QWidget(this);
    pbProgress = new QProgressBar(progressRow);
    pbProgress->setRange(0, 100);
    pbProgress->hide();
    auto* progressBox = new QVBoxLayout(progressRow);
    progressBox->setContentsMargins(0, 0, 0, 0);
    progressBox->addWidget(pbProgress);

    rows()->addWidget(infoScroll);
    rows()->addWidget(files);
    auto* sideBySide = new QHBoxLayout;
    sideBySide->addWidget(formats, 1);
    sideBySide->addWidget(cPanelColor, 1);
    rows()->addLayout(sideBySide);
    rows()->addWidget(single);
    rows()->addWidget(progressRow);

    cGPX->setChecked(true);
    cAltitude->setChecked(true);
    cPanelColor->setEnabled(false);
    myInputs = {mInputFile, mOutputFile, bInputFile, bOutputFile, formats, cPanelColor, single};

    connect(bConvert, &QPushButton::clicked, this, &ConvertForm::convertFiles);
    connect(bInputFile, &QPushButton::clicked, this, &ConvertForm::selectInputFile);
    connect(bOutputFile, &QPushButton::clicked, this, &ConvertForm::selectOutputFile);
    connect(cbgFormat, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            formatChosen();
    });
    connect(myJob, &ConversionJob::progress, this, &ConvertForm::onProgress);
    connect(myJob, &ConversionJob::finished, this, &ConvertForm::onFinished);

    roamTraceAppFormSetup(bGoto, bConvert, nullptr);
}

ConvertForm::~ConvertForm() = default;

void ConvertForm::executeAction(const QString& code) { executePanelSwitch(code); }

void ConvertForm::formatChosen()
{
    cPanelColor->setEnabled(cbgFormat->checkedId() == static_cast<int>(TrackConverter::Format::KML));
    update();
}

std::optional<QString> ConvertForm::getInputFileName() const
{
    const QString text = mInputFile->text();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void ConvertForm::setInputFileName(const std::optional<QString>& name) { mInputFile->setText(name.value_or(QString())); }

QString ConvertForm::getOutputFileName() const { return mOutputFile->text(); }

void ConvertForm::setOutputFileName(const std::optional<QString>& name) { mOutputFile->setText(name.value_or(QString())); }

bool ConvertForm::isConverting() const { return myJob->isRunning(); }

void ConvertForm::setBusy(bool busy)
{
    bGoto->setEnabled(!busy);
    bConvert->setEnabled(!busy);
    for (QWidget* w : myInputs)
        w->setEnabled(!busy);
    if (!busy) {
        bConvert->setText(QStringLiteral("Convert"));
        pbProgress->hide();
        formatChosen();
    }
}

void ConvertForm::convertFiles()
{
    if (isConverting())
        return;
    Responder& responder = Responder::current();
    const QString input = mInputFile->text();
    if (input.isEmpty() || !QFileInfo(input).isFile()) {
        responder.messageBox(this, QStringLiteral("No input"),
                             QStringLiteral("File ") + input + QStringLiteral(" does not exist. Select an existing log file"),
                             Responder::Buttons::Ok);
        return;
    }
    const QString output = getOutputFileName();
    if (output.isEmpty()) {
        // Nothing could be written; say so rather than fail later without a name.
        responder.messageBox(this, QStringLiteral("Error"),
                             QStringLiteral("No output file. Select an output file name"), Responder::Buttons::Ok);
        return;
    }
    const bool exists = QFileInfo::exists(output);
    if (exists) {
        const int answer = responder.messageBox(
            this, QStringLiteral("Output file exists"),
            QStringLiteral("Output file ") + output + QStringLiteral(" already exists. It will be overwritten.\n")
                + QStringLiteral(" Cancel does not overwrite the file."),
            Responder::Buttons::OkCancel);
        if (answer != Responder::OK)
            return;
    }

    TrackConverter converter;
    converter.inputFile = toPath(input);
    converter.outputFile = toPath(output);
    converter.format = static_cast<TrackConverter::Format>(cbgFormat->checkedId());
    converter.colourData = static_cast<TrackConverter::ColourData>(cbgColorData->checkedId());
    converter.singleTrack = cOneTrack->isChecked();
    converter.minDistance = myApp.choices().minDistance; // used for NMEA recordings only
    converter.overwrite = exists;

    setBusy(true);
    bConvert->setText(QStringLiteral("Converting..."));
    pbProgress->setValue(0);
    pbProgress->setVisible(QFileInfo(input).size() >= PROGRESS_THRESHOLD);
    if (!myJob->start(converter))
        setBusy(false);
}

void ConvertForm::onProgress(TrackConverter::Stage stage, int percent)
{
    const bool writing = stage == TrackConverter::Stage::Writing;
    if (writing || percent >= 100)
        bConvert->setText(QStringLiteral("Writing..."));
    // Reading fills the first half of the bar, writing the second.
    pbProgress->setValue((writing ? 50 : 0) + percent / 2);
}

void ConvertForm::onFinished(TrackConverter::Outcome outcome)
{
    Responder& responder = Responder::current();
    const QString reason = QString::fromStdString(myJob->converter().message());
    switch (outcome) {
    case TrackConverter::Outcome::Done:
        // Lines of the log that could not be read were left out: the user must know.
        if (myJob->converter().skippedCount() > 0) {
            std::fprintf(stderr, "roamtrace: %s\n", qPrintable(reason));
            responder.messageBox(this, QStringLiteral("Converted"), reason, Responder::Buttons::Ok);
        }
        break;
    case TrackConverter::Outcome::NoInput:
        responder.messageBox(this, QStringLiteral("No input"),
                             QStringLiteral("File ") + mInputFile->text()
                                 + QStringLiteral(" does not exist. Select an existing log file"),
                             Responder::Buttons::Ok);
        break;
    case TrackConverter::Outcome::ReadFailed:
        // The reader's own report goes to the error output; the box says what the user lost.
        std::fprintf(stderr, "roamtrace: %s\n", qPrintable(reason));
        responder.messageBox(this, QStringLiteral("Error"),
                             QStringLiteral("Error reading input file\nOperation cancelled."), Responder::Buttons::Ok);
        break;
    case TrackConverter::Outcome::OutputExists:
    case TrackConverter::Outcome::BadOption:
    case TrackConverter::Outcome::WriteFailed:
        // An output that could not be written is a failure the user must see.
        responder.messageBox(this, QStringLiteral("Error"),
                             QStringLiteral("Error writing output file ") + getOutputFileName() + QStringLiteral("\n")
                                 + reason,
                             Responder::Buttons::Ok);
        break;
    }
    setBusy(false);
    emit conversionFinished();
}

void ConvertForm::selectInputFile()
{
    const auto chosen = Responder::current().chooseFile(this, Responder::FileMode::Open, mInputFile->text(), false);
    if (chosen)
        mInputFile->setText(*chosen);
}

void ConvertForm::selectOutputFile()
{
    QString start = getOutputFileName();
    if (start.isEmpty() && getInputFileName())
        start = QFileInfo(*getInputFileName()).absolutePath();
    const auto chosen = Responder::current().chooseFile(this, Responder::FileMode::Save, start, false);
    if (chosen)
        mOutputFile->setText(*chosen);
}

} // namespace roamtrace
