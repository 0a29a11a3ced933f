/*
 * Shows the user's choices (GPS port, logging distance, units, coordinate format, log file, maps
 * folder, off-route alarm) and collects the changes. initFromApp copies the current values from
 * myApp into members and inputs; Cancel runs it again, and Reset does the same with the defaults.
 * A click on a distance or unit box updates its member at once, while typed text is read by
 * updateValues when the panel is left. Values refused there go back to the last good ones with a
 * message, so leaving is not held up. The check boxes work through button ids that index VDIST and
 * VUNITS, so box order and table order must agree.
 */
#include "roamtrace/OptionsForm.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ui/FramedGroup.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"
#include "roamtrace/maputils/model/PositionFormatter.h"
#include "roamtrace/gpsutils/settings/OffRouteAlarmKeys.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace roamtrace {

OptionsForm::OptionsForm(PanelHost& host) : RoamTraceAppForm(host)
{
    setWindowTitle(QStringLiteral("Options - RoamTrace"));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);

    // Comes before the frames and file rows because these lay out bGPSPort, bLog and bMap, which
    // are created here.
    buildMenusAndButtons();
    QWidget* version = buildVersionFrame();
    QWidget* gps = buildGpsFrame();
    QWidget* dist = buildDistanceFrame();
    QWidget* units = buildUnitsFrame();
    QWidget* alarm = buildAlarmFrame();
    inpTrackFile = new QLineEdit(this);
    inpMapDir = new QLineEdit(this);

    // Writes into the check boxes, the combo box, the alarm inputs and both file inputs, so it
    // must follow the creation of them all.
    initFromApp();

    rows()->addWidget(version);
    rows()->addWidget(gps);
    // Side by side where they fit; stacked on narrow screens.
    QBoxLayout* choices = ivu::Screen::width() < 400 ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                                     : static_cast<QBoxLayout*>(new QHBoxLayout);
    // The stretch factors 3 and 2 give the distance box three fifths of the spare room; it holds
    // three columns of check boxes, the units box only one.
    choices->addWidget(dist, 3);
    choices->addWidget(units, 2);
    rows()->addLayout(choices);
    rows()->addLayout(buildFileRow(QStringLiteral("Log:"), inpTrackFile, bLog));
    rows()->addLayout(buildFileRow(QStringLiteral("Maps :"), inpMapDir, bMap));
    rows()->addWidget(alarm);

    // idClicked comes only from the user's click, not from setChecked. Filling the form therefore
    // leaves minDistance and mySelectedUnits exactly as loaded, even when no box matches them
    // exactly.
    connect(cbgDist, &QButtonGroup::idClicked, this, [this] { minDistance = getDistanceFromCheck(); });
    connect(cbgUnit, &QButtonGroup::idClicked, this, [this] { mySelectedUnits = getUnitFromCheck(); });
    connect(bGPSPort, &QPushButton::clicked, this, &OptionsForm::openComPortOptions);
    connect(bLog, &QPushButton::clicked, this, &OptionsForm::selectTrackFile);
    connect(bMap, &QPushButton::clicked, this, &OptionsForm::selectMapsDir);
    connect(bGoto, &PullDownForKey::itemSelected, this, &OptionsForm::menuItemSelected);
    connect(bReset, &PullDownForKey::itemSelected, this, &OptionsForm::menuItemSelected);

    roamTraceAppFormSetup(bGoto, bReset, nullptr);
}

void OptionsForm::buildMenusAndButtons()
{
    auto* gotoMenu = makeGotoMenu(QStringLiteral("GO TO"), "DNCV-X", this);
    auto* resetMenu = new QMenu(QStringLiteral("RESET"), this);
    // The codes R and A given to these two items are the ones executeAction compares with, so
    // change them in both places.
    addMenuItem(*resetMenu, QStringLiteral("Reset$R"), QStringLiteral("ivu/newsmall.bmp"), QStringLiteral("R"));
    addMenuItem(*resetMenu, QStringLiteral("Cancel$a"), QStringLiteral("ivu/deletesmall.bmp"), QStringLiteral("A"));
    bGoto = new PullDownForKey(QStringLiteral("GO TO"), gotoMenu, this);
    bReset = new PullDownForKey(QStringLiteral("RESET"), resetMenu, this);

    bGPSPort = new ActionKeySensitiveButton(QStringLiteral("Select GPS port"), this);
    bLog = new ActionKeySensitiveButton(QString(), QStringLiteral("ivu/opensmall.bmp"), QColor(Qt::white), this);
    bMap = new ActionKeySensitiveButton(QString(), QStringLiteral("ivu/opensmall.bmp"), QColor(Qt::white), this);

    myDispatcher.setLeftAndRight(bGoto, bReset);
    bGoto->setActionKeyListener(&myDispatcher);
    bReset->setActionKeyListener(&myDispatcher);
    for (ActionKeySensitiveButton* b : { bGPSPort, bLog, bMap })
        b->setMyActioKeyDispatcher(&myDispatcher);
}

QWidget* OptionsForm::buildVersionFrame()
{
    auto* version = new FramedGroup(QString(), this);
    auto* versionText = new QPlainTextEdit(myApp.versionText(), version);
    versionText->setEnabled(false);
    versionText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for three lines of text: the line spacing three times, the frame at top and bottom, and
    // 8 pixels to spare. With the scroll bar off and the box disabled, a longer version text would
    // be cut.
    versionText->setFixedHeight(versionText->fontMetrics().lineSpacing() * 3 + 2 * versionText->frameWidth() + 8);
    (new QVBoxLayout(version))->addWidget(versionText);
    return version;
}

QWidget* OptionsForm::buildGpsFrame()
{
    QFont bold = font();
    bold.setPointSizeF(bold.pointSizeF() + 2);
    bold.setBold(true);
    // This text stands only until initFromApp calls updateSerialOptions, which puts the real port
    // name here.
    lGPSPortc = new QLabel(QStringLiteral(" COM6:"), this);
    lGPSPortc->setFont(bold);
    auto* gps = new FramedGroup(QStringLiteral("GPS connection"), this);
    auto* gpsGrid = new QGridLayout(gps);
    gpsGrid->addWidget(new QLabel(QStringLiteral("GPS port:"), gps), 0, 0);
    gpsGrid->addWidget(lGPSPortc, 0, 1);
    gpsGrid->setColumnStretch(1, 1);
    gpsGrid->addWidget(bGPSPort, 1, 0, 1, 2);
    return gps;
}

QWidget* OptionsForm::buildDistanceFrame()
{
    auto* dist = new FramedGroup(QStringLiteral("Minimum Distance"), this);
    dist->setToolTip(QStringLiteral("Set minimum distance between logged points.\n20m recommended"));
    cD500 = new QCheckBox(QStringLiteral("2 km"), dist);
    cD100 = new QCheckBox(QStringLiteral("100 m"), dist);
    cD050 = new QCheckBox(QStringLiteral(" 50 m"), dist);
    cD020 = new QCheckBox(QStringLiteral(" 20 m"), dist);
    cD010 = new QCheckBox(QStringLiteral(" 10 m"), dist);
    cD005 = new QCheckBox(QStringLiteral("  5 m"), dist);
    cbgDist = new QButtonGroup(this);
    // Ids run from 0 for 5 m to 5 for 2 km, the reverse of the order the boxes are created and
    // shown in. They index VDIST, so a new distance needs its box at the same place in this list.
    // The group is exclusive by default, which makes the check boxes act like radio buttons.
    int id = 0;
    for (QCheckBox* c : { cD005, cD010, cD020, cD050, cD100, cD500 })
        cbgDist->addButton(c, id++);
    auto* distGrid = new QGridLayout(dist);
    distGrid->addWidget(cD500, 0, 0);
    distGrid->addWidget(cD100, 0, 1);
    distGrid->addWidget(cD050, 0, 2);
    distGrid->addWidget(cD020, 1, 0);
    distGrid->addWidget(cD010, 1, 1);
    distGrid->addWidget(cD005, 1, 2);
    return dist;
}

QWidget* OptionsForm::buildUnitsFrame()
{
    auto* units = new FramedGroup(QStringLiteral("Units"), this);
    units->setToolTip(QStringLiteral("Set units to display."));
    // One box per row of the units table, labelled by it.
    const auto box = [units](int index) {
        // The label is a string_view, which need not end in a zero byte, so its length is passed
        // along.
        const std::string_view label = gpsutils::UnitSystem::of(index).label;
        return new QCheckBox(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())), units);
    };
    cKMHM = box(gpsutils::UnitSystem::METRIC);
    cKTNM = box(gpsutils::UnitSystem::NAUTICAL);
    cMPHFT = box(gpsutils::UnitSystem::IMPERIAL);
    cbgUnit = new QButtonGroup(this);
    auto* unitsBox = new QVBoxLayout(units);
    // Ids 0, 1 and 2 stand for metric, nautical and imperial and index VUNITS, which must keep
    // this order.
    int id = 0;
    for (QCheckBox* c : { cKMHM, cKTNM, cMPHFT }) {
        cbgUnit->addButton(c, id++);
        unitsBox->addWidget(c);
    }
    using Kind = gpsutils::CoordinateFormat::Kind;
    cbCoordinates = new QComboBox(units);
    cbCoordinates->setEditable(true);
    // Typed text such as EPSG:3035 must not become a list item: it would have no format name as
    // its data, and the lookups by text would then find an empty name.
    cbCoordinates->setInsertPolicy(QComboBox::NoInsert);
    cbCoordinates->setToolTip(QStringLiteral("How positions are shown; type EPSG:N for another grid."));
    const gpsutils::CoordinateFormat formats[] = { { Kind::DMS, 5, 0 }, { Kind::Degrees, 5, 0 },
        { Kind::DegreesMinutes, 5, 0 }, { Kind::UTM, 5, 0 }, { Kind::MGRS, 5, 0 }, { Kind::MGRS, 4, 0 },
        { Kind::MGRS, 3, 0 }, { Kind::MGRS, 2, 0 }, { Kind::MGRS, 1, 0 }, { Kind::OSGB, 5, 0 }, { Kind::OSGB, 4, 0 },
        { Kind::OSGB, 3, 0 }, { Kind::OSGBNumeric, 5, 0 }, { Kind::LV95, 5, 0 } };
    // Each item shows the format's label and carries its name as data. The name is what
    // setCoordinateChoice searches for and what fromName parses; the label is only for reading.
    for (const gpsutils::CoordinateFormat& f : formats)
        cbCoordinates->addItem(QString::fromStdString(f.label()), QString::fromStdString(f.name()));
    // The width follows the 8 characters set below instead of the longest label, so the combo box
    // does not force the panel wide.
    cbCoordinates->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbCoordinates->setMinimumContentsLength(8);
    unitsBox->addWidget(cbCoordinates);
    return units;
}

QWidget* OptionsForm::buildAlarmFrame()
{
    auto* alarm = new FramedGroup(QStringLiteral("Off-route alarm"), this);
    alarm->setToolTip(QStringLiteral("Following a route: the alarm sounds and shows after 3 fixes farther than this "
                                     "from it, and again at the interval (0: once)."));
    const auto input = [alarm](const QString& tip) {
        auto* e = new QLineEdit(alarm);
        e->setToolTip(tip);
        e->setMaxLength(8);
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 16);
        return e;
    };
    inpAlarmDistance = input(QStringLiteral("Metres from the route, 10 to 2000"));
    inpAlarmInterval = input(QStringLiteral("Seconds between repeats, 0 to 3600; 0 sounds once"));
    inpAlarmHdop = input(QStringLiteral("Fixes with a higher HDOP, 1 to 50, are not counted"));
    auto* grid = new QGridLayout(alarm);
    grid->addWidget(new QLabel(QStringLiteral("Beyond"), alarm), 0, 0);
    grid->addWidget(inpAlarmDistance, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("m, every"), alarm), 0, 2);
    grid->addWidget(inpAlarmInterval, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("s"), alarm), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Not counted above HDOP"), alarm), 1, 0, 1, 3);
    grid->addWidget(inpAlarmHdop, 1, 3);
    grid->setColumnStretch(5, 1);
    return alarm;
}

void OptionsForm::showAlarm(const gpsutils::OffRouteAlarm::Settings& alarm)
{
    myAlarm = alarm;
    inpAlarmDistance->setText(QString::number(alarm.distance, 'g', 8));
    inpAlarmInterval->setText(QString::number(alarm.interval, 'g', 8));
    inpAlarmHdop->setText(QString::number(alarm.poorHdop, 'g', 8));
}

// Checks each input by itself: a good value is stored in myAlarm, a bad one leaves the old value
// standing, and all refusals are told in one message.
void OptionsForm::takeAlarmValues()
{
    using Keys = gpsutils::OffRouteAlarmKeys;
    struct Field {
        QLineEdit* input;
        const char* name;
        const char* unit;
    };
    // The rows must stand in the order of Keys::KEYS, since the loop pairs them by index. The
    // array takes its size from KEYS, so a key added there without a row here would leave a null
    // input that the loop dereferences.
    const std::array<Field, Keys::KEYS.size()> fields{ { { inpAlarmDistance, "The off-route distance", " m" },
        { inpAlarmInterval, "The alarm's interval", " s" }, { inpAlarmHdop, "The HDOP limit", "" } } };
    QStringList refused;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        // A reference into myAlarm through the key's member pointer: assigning to it stores the
        // setting, and until then it holds the old value for the message.
        double& kept = myAlarm.*Keys::KEYS[i].field;
        const QString typed = f.input->text().trimmed();
        bool isNumber = false;
        const double value = typed.toDouble(&isNumber);
        // Empty or unreadable text goes through the same check as a NaN, so one place words all
        // refusals.
        const std::string why = Keys::refusal(Keys::KEYS[i].id, isNumber ? value : std::nan(""));
        if (why.empty()) {
            kept = value;
            continue;
        }
        // With "abc" typed over a distance of 50, this ends: not "abc": it stays 50 m. All values
        // go into a single arg call, so a percent sign in the typed text is not taken for a
        // placeholder.
        refused << QStringLiteral("%1 takes %2%3, not \"%4\": it stays %5%3.")
                       .arg(QLatin1String(f.name), QString::fromStdString(why), QLatin1String(f.unit), typed,
                           QString::number(kept, 'g', 8));
    }
    // Puts the kept values back in place of refused ones and tidies accepted ones, for example 050
    // to 50, before the message opens.
    showAlarm(myAlarm);
    if (!refused.isEmpty())
        ivu::Responder::current().messageBox(
            this, QStringLiteral("Off-route alarm"), refused.join(QLatin1Char('\n')), ivu::Responder::Buttons::Ok);
}

QHBoxLayout* OptionsForm::buildFileRow(const QString& label, QLineEdit* input, QWidget* button)
{
    // The input's minimum height is its own size hint, but at most a sixteenth of the screen: 30
    // pixels on a screen 480 high.
    const int rowHeight = ivu::Screen::height() / 16;
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, this));
    row->addWidget(input, 1);
    row->addWidget(button);
    input->setMinimumHeight(std::min(rowHeight, input->sizeHint().height()));
    return row;
}

// Panel switch codes are tried first and end here when handled. R and A only refill this form's
// members and inputs; other codes are ignored.
void OptionsForm::executeAction(const QString& code)
{
    if (executePanelSwitch(code))
        return;
    if (code == QLatin1String("R"))
        resetFromApp();
    else if (code == QLatin1String("A"))
        initFromApp();
}

void OptionsForm::tryExitForm(int next)
{
    // Must run before the base class acts on the exit, so that the members hold what was typed.
    updateValues();
    RoamTraceAppForm::tryExitForm(next);
}

// The file name and folder are read first, as offerToCreateMapDir works on myMapDir and not on the
// input. Distance and units need no reading, having been taken at each click.
void OptionsForm::updateValues()
{
    myLogFileName = inpTrackFile->text();
    myMapDir = inpMapDir->text();
    offerToCreateMapDir();
    refuseUnknownCoordinates();
    takeAlarmValues();
}

// Text equal to a list label is turned into that item's name; anything else is taken as a name
// itself. It must then pass two tests: fromName can parse it, and a PositionFormatter made for it
// reports no problem. An accepted format is not stored here; chosenCoordinateFormat reads it from
// the combo box again.
void OptionsForm::refuseUnknownCoordinates()
{
    const QString typed = cbCoordinates->currentText().trimmed();
    const int index = cbCoordinates->findText(typed);
    const QString name = index >= 0 ? cbCoordinates->itemData(index).toString() : typed;
    const std::optional<gpsutils::CoordinateFormat> format = gpsutils::CoordinateFormat::fromName(name.toStdString());
    QString why;
    if (!format)
        why = QStringLiteral("\"%1\" is no coordinate format: choose one of the list, or type EPSG: and a grid's "
                             "code (EPSG:3035)")
                  .arg(typed);
    else if (const std::string problem = maputils::PositionFormatter(*format).problem(); !problem.empty())
        why = QString::fromStdString(problem);
    if (why.isEmpty())
        return;
    // Goes back to the format initFromApp last read, also after a Reset, since resetFromApp does
    // not touch myShownFormat.
    setCoordinateChoice(myShownFormat);
    ivu::Responder::current().messageBox(this, QStringLiteral("Positions"),
        why + QStringLiteral("\nPositions stay in ") + QString::fromStdString(myShownFormat.label()) +
            QStringLiteral("."),
        ivu::Responder::Buttons::Ok);
}

void OptionsForm::saveSettings()
{
    if (!myApp.writeSettings()) {
        ivu::Responder::current().messageBox(this, QStringLiteral("Error"),
            QStringLiteral("Error writing options file :") + myApp.settingsFileName(), ivu::Responder::Buttons::Ok);
    }
}

void OptionsForm::offerToCreateMapDir()
{
    // Asked once per folder: a No stands until another folder is typed.
    if (myMapDir.isEmpty() || QFileInfo(myMapDir).isDir() || myMapDir == myDeclinedMapDir)
        return;
    ivu::Responder& responder = ivu::Responder::current();
    const int answer = responder.messageBox(this, QStringLiteral("Maps folder"),
        QStringLiteral("The maps folder %1 does not exist.\nCreate it?").arg(myMapDir), ivu::Responder::Buttons::YesNo);
    if (answer != ivu::Responder::YES) {
        // Compared as plain text, so the same folder written differently is asked about again.
        myDeclinedMapDir = myMapDir;
        return;
    }
    // mkpath also creates missing parent folders. After a failure the path stays in myMapDir and
    // is not marked as declined, so the next exit asks again.
    if (!QDir().mkpath(myMapDir))
        responder.messageBox(this, QStringLiteral("Error"),
            QStringLiteral("The maps folder %1 could not be created").arg(myMapDir), ivu::Responder::Buttons::Ok);
}

// Overwrites every edit in the form, which is what makes it serve as Cancel. myDeclinedMapDir is
// left alone, so a folder once declined is not asked about again.
void OptionsForm::initFromApp()
{
    const PanelHost::Choices current = myApp.choices();
    dialogSPO = myApp.portOptions();
    minDistance = current.minDistance;
    setCheckFromDistance(minDistance);
    mySelectedUnits = current.units;
    myLogFileName = current.logFile;
    myMapDir = current.mapDir;
    inpTrackFile->setText(myLogFileName);
    inpMapDir->setText(myMapDir);
    setCheckFromUnits(mySelectedUnits);
    myShownFormat = myApp.coordinateFormat();
    setCoordinateChoice(myShownFormat);
    showAlarm(current.alarm);
    updateSerialOptions();
}

// A format outside the list, such as a typed EPSG grid, is shown by its name as free text. The
// current index then says nothing about the choice, which is why the readers look up the text
// instead.
void OptionsForm::setCoordinateChoice(const gpsutils::CoordinateFormat& format)
{
    const int index = cbCoordinates->findData(QString::fromStdString(format.name()));
    if (index >= 0)
        cbCoordinates->setCurrentIndex(index);
    else
        cbCoordinates->setEditText(QString::fromStdString(format.name()));
}

// Falls back to myShownFormat when the text cannot be parsed. It does not try the format in a
// PositionFormatter; that happens only in refuseUnknownCoordinates, so run updateValues first.
gpsutils::CoordinateFormat OptionsForm::chosenCoordinateFormat() const
{
    const QString typed = cbCoordinates->currentText().trimmed();
    const int index = cbCoordinates->findText(typed);
    const QString name = index >= 0 ? cbCoordinates->itemData(index).toString() : typed;
    return gpsutils::CoordinateFormat::fromName(name.toStdString()).value_or(myShownFormat);
}

void OptionsForm::resetFromApp()
{
    // A new object, so the defaults do not overwrite the options that myApp.portOptions() handed
    // out.
    dialogSPO = std::make_shared<gpsutils::SerialPortOptions>(myApp.defaultPortOptions());
    const PanelHost::Choices defaults = myApp.defaultChoices();
    minDistance = defaults.minDistance;
    setCheckFromDistance(minDistance);
    mySelectedUnits = defaults.units;
    setCheckFromUnits(mySelectedUnits);
    setCoordinateChoice(gpsutils::CoordinateFormat());
    showAlarm(defaults.alarm);
    myLogFileName = defaults.logFile;
    myMapDir = defaults.mapDir;
    inpTrackFile->setText(myLogFileName);
    inpMapDir->setText(myMapDir);
    updateSerialOptions();
}

// Checks the box of the highest step that d reaches, searching from the top. If VDIST holds the
// labelled distances in metres, 30 fails at 2000, 100 and 50 and stops at 20, index 2. Whatever
// reaches no step above the first gets index 0, so one box is always checked.
void OptionsForm::setCheckFromDistance(double d)
{
    int index = 0;
    for (int i = static_cast<int>(VDIST.size()) - 1; i > 0; --i) {
        if (d >= VDIST[static_cast<std::size_t>(i)]) {
            index = i;
            break;
        }
    }
    cbgDist->button(index)->setChecked(true);
}

double OptionsForm::getDistanceFromCheck() const
{
    const int id = cbgDist->checkedId();
    // checkedId is -1 when no box is checked; the stored distance then stands, and VDIST is not
    // indexed with a negative number.
    return id < 0 ? minDistance : VDIST[static_cast<std::size_t>(id)];
}

// Needs an exact match, unlike the distance. An unknown unit checks the first box, metric, while
// mySelectedUnits keeps the value until the user clicks.
void OptionsForm::setCheckFromUnits(int u)
{
    int index = 0;
    for (int i = static_cast<int>(VUNITS.size()) - 1; i >= 0; --i) {
        if (VUNITS[static_cast<std::size_t>(i)] == u) {
            index = i;
            break;
        }
    }
    cbgUnit->button(index)->setChecked(true);
}

int OptionsForm::getUnitFromCheck() const
{
    const int id = cbgUnit->checkedId();
    return id < 0 ? mySelectedUnits : VUNITS[static_cast<std::size_t>(id)];
}

void OptionsForm::updateSerialOptions()
{
    lGPSPortc->setText(dialogSPO ? QString::fromStdString(dialogSPO->name) : QString());
}

// The dialog works on the object dialogSPO points to, so accepted changes are already in it and
// only the label needs refreshing. Without port options there is nothing to edit.
void OptionsForm::openComPortOptions()
{
    if (!dialogSPO)
        return;
    if (!ivu::Responder::current().editPortOptions(this, *dialogSPO))
        return;
    updateSerialOptions();
}

// Leaving the dialog without a choice changes nothing. A choice sets member and input together,
// since updateValues later reads the input back into the member.
void OptionsForm::selectTrackFile()
{
    const auto chosen =
        ivu::Responder::current().chooseFile(this, ivu::Responder::FileMode::Save, myLogFileName, false);
    if (!chosen)
        return;
    myLogFileName = *chosen;
    inpTrackFile->setText(myLogFileName);
}

// Works like selectTrackFile, with a folder. Whether the folder exists is checked only on leaving,
// by offerToCreateMapDir.
void OptionsForm::selectMapsDir()
{
    const auto chosen =
        ivu::Responder::current().chooseFile(this, ivu::Responder::FileMode::Directory, myMapDir, false);
    if (!chosen)
        return;
    myMapDir = *chosen;
    inpMapDir->setText(myMapDir);
}

} // namespace roamtrace
