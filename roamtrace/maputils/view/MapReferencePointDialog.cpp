#include "roamtrace/maputils/view/MapReferencePointDialog.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "runtime/Images.h"
#include "runtime/Screen.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace roamtrace::maputils {

using gpsutils::GeoPoint;

const char* const MapReferencePointDialog::tstInfo[3] = {
    "Sets latitude longitude of this point to current GPS position.",
    "Degrees as 46.505, 46 30.3 or 46 30 18.0, with N S E W or a minus sign for south and west.",
    "UTM 32T 412345 5123456, MGRS 32TMN1234523456, TQ 30000 80000, LV95 2600000 1200000, EPSG:N E N, or degrees.",
};

MapReferencePointDialog::MapReferencePointDialog(QWidget* parentContainer)
    : QDialog(nullptr), fParent(parentContainer), dVLat(GeoPoint::dummyAng), dVLon(GeoPoint::dummyAng)
{
    setWindowTitle(QStringLiteral("Input location coordinates"));
    setModal(true);

    buildChoice();
    buildCoordinateFields();
    buildInfo();
    buildButtons();
    layOut();
    connectControls();

    updateTracer();
    setDialogFromIndex();
    fitToScreen();
}

void MapReferencePointDialog::buildChoice()
{
    mchkPosition = new QCheckBox(QStringLiteral("Current GPS position"), this);
    mchkValues = new QCheckBox(QStringLiteral("Type in lat/lon values"), this);
    mchkGrid = new QCheckBox(QStringLiteral("Type in a grid reference"), this);
    cbgChoice = new QButtonGroup(this);
    cbgChoice->addButton(mchkPosition, CHOICE_GPS);
    cbgChoice->addButton(mchkValues, CHOICE_VALUES);
    cbgChoice->addButton(mchkGrid, CHOICE_GRID);
    cbgChoice->setExclusive(true);
    mchkValues->setChecked(true);
}

void MapReferencePointDialog::buildCoordinateFields()
{
    const int touch = ivu::Screen::touchTargetPixels();
    mlLat = new QLabel(QStringLiteral("Lat: "), this);
    mlLon = new QLabel(QStringLiteral("Lon: "), this);
    miLat = new QLineEdit(this);
    miLon = new QLineEdit(this);
    mlGrid = new QLabel(QStringLiteral("Grid: "), this);
    miGrid = new QLineEdit(this);
    mlGrid->setBuddy(miGrid);
    miGrid->setMinimumHeight(touch);
    miGrid->installEventFilter(this);
    for (QLineEdit* input : { miLat, miLon }) {
        input->setMinimumWidth(input->fontMetrics().horizontalAdvance(QString(10, QLatin1Char('0'))));
        input->setMinimumHeight(touch);
        input->setInputMethodHints(Qt::ImhPreferNumbers);
    }
    for (QCheckBox* box : { mchkPosition, mchkValues, mchkGrid })
        box->setMinimumHeight(touch);
    // A field taken with the pen or a key starts selected: typing replaces the offered text.
    miLat->installEventFilter(this);
    miLon->installEventFilter(this);
    mlLat->setBuddy(miLat);
    mlLon->setBuddy(miLon);
}

void MapReferencePointDialog::buildInfo()
{
    mtInfo = new QPlainTextEdit(this);
    mtInfo->setReadOnly(true);
    mtInfo->setFocusPolicy(Qt::NoFocus);
    mtInfo->setMinimumHeight(mtInfo->fontMetrics().lineSpacing() * 2 + 8);
    mtInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    mtInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void MapReferencePointDialog::buildButtons()
{
    const int touch = ivu::Screen::touchTargetPixels();
    bOK = new QPushButton(
        ivu::Images::icon(QStringLiteral("res/iconok.bmp"), QColor(Qt::white)), QStringLiteral("OK"), this);
    bCancel = new QPushButton(
        ivu::Images::icon(QStringLiteral("res/iconcancel.bmp"), QColor(Qt::white)), QStringLiteral("CANCEL"), this);
    for (QPushButton* b : { bOK, bCancel }) {
        b->setMinimumHeight(touch);
        b->setMinimumWidth(0);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Enter presses OK from any field; a field that does not read takes the focus back.
    bOK->setDefault(true);
}

void MapReferencePointDialog::layOut()
{
    // One column: each field on its own row, so that the narrowest screen takes them; the
    // help text takes what height is left and the buttons stay at the bottom.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(4);
    rows->addWidget(mchkPosition);
    rows->addWidget(mchkValues);
    for (auto [label, input] : { std::pair{ mlLat, miLat }, std::pair{ mlLon, miLon } }) {
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(input, 1);
        rows->addLayout(row);
    }
    rows->addWidget(mchkGrid);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(mlGrid);
    gridRow->addWidget(miGrid, 1);
    rows->addLayout(gridRow);
    rows->addWidget(mtInfo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    rows->addLayout(buttons);
}

void MapReferencePointDialog::connectControls()
{
    connect(cbgChoice, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            setDialogFromIndex();
            update();
        }
    });
    // A choice picked by the user goes on to its field, ready for typing.
    connect(cbgChoice, &QButtonGroup::idClicked, this, [this](int id) {
        QLineEdit* field = id == CHOICE_GRID ? miGrid : id == CHOICE_VALUES ? miLat : nullptr;
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
    // Typing puts the help back in place of an error text.
    for (QLineEdit* input : { miLat, miLon })
        connect(input, &QLineEdit::textEdited, this, [this] { setDialogFromIndex(); });
    connect(miGrid, &QLineEdit::textEdited, this, &MapReferencePointDialog::showUnderstood);
    connect(bOK, &QPushButton::clicked, this, &MapReferencePointDialog::okPressed);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void MapReferencePointDialog::fitToScreen()
{
    // The window's frame (title bar, borders) counts too: the whole window stays on screen.
    QSize area = fParent ? fParent->size() : ivu::Screen::size();
    if (const QWindow* window = windowHandle()) {
        const QMargins frame = window->frameMargins();
        area -= QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    }
    setMaximumSize(area);
    const QSize hint = sizeHint().boundedTo(area);
    resize(std::min(area.width(), std::max(hint.width(), area.width() * 9 / 10)),
        std::min(area.height(), std::max(hint.height(), area.height() * 6 / 10)));
}

bool MapReferencePointDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool field = watched == miLat || watched == miLon || watched == miGrid;
    const bool takes = event->type() == QEvent::FocusIn ||
        (event->type() == QEvent::MouseButtonPress && QApplication::focusWidget() != watched);
    if (field && takes) {
        // After the pen's press has placed the cursor.
        QMetaObject::invokeMethod(static_cast<QLineEdit*>(watched), &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void MapReferencePointDialog::showEvent(QShowEvent* event)
{
    fitToScreen();
    // Centred on the screen, never beyond its edges (move places the frame).
    const QSize area = fParent ? fParent->size() : ivu::Screen::size();
    const QSize outer = frameGeometry().size().expandedTo(size());
    const QPoint origin = fParent ? fParent->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    move(origin +
        QPoint(std::max(0, (area.width() - outer.width()) / 2), std::max(0, (area.height() - outer.height()) / 2)));
    QDialog::showEvent(event);
    if (choice() == CHOICE_VALUES) {
        miLat->setFocus(Qt::OtherFocusReason);
        miLat->selectAll();
    } else if (choice() == CHOICE_GRID) {
        miGrid->setFocus(Qt::OtherFocusReason);
        miGrid->selectAll();
    }
}

int MapReferencePointDialog::choice() const
{
    return cbgChoice->checkedId();
}

void MapReferencePointDialog::setMyPositionTracer(gpsutils::PositionTracer* tracer)
{
    myPositionTracer = tracer;
    updateTracer();
}

void MapReferencePointDialog::updateTracer()
{
    if (!myPositionTracer) {
        mchkValues->setChecked(true);
        mchkPosition->setEnabled(false);
        return;
    }
    mchkPosition->setEnabled(true);
    if (myPositionTracer->getGPSStatus() == gpsutils::SerialGPSConnection::STATUS_OK && choice() == CHOICE_GPS)
        setPosition(myPositionTracer->current());
}

void MapReferencePointDialog::setDialogFromIndex()
{
    const int index = choice() == CHOICE_GPS ? CHOICE_GPS : choice() == CHOICE_GRID ? CHOICE_GRID : CHOICE_VALUES;
    mtInfo->setPlainText(QString::fromLatin1(tstInfo[index]));
    if (index == CHOICE_GPS)
        updateTracer();
    miLat->setEnabled(index == CHOICE_VALUES);
    miLon->setEnabled(index == CHOICE_VALUES);
    miGrid->setEnabled(index == CHOICE_GRID);
    if (index == CHOICE_GRID && !miGrid->text().trimmed().isEmpty())
        showUnderstood();
}

void MapReferencePointDialog::showUnderstood()
{
    if (miGrid->text().trimmed().isEmpty()) {
        mtInfo->setPlainText(QString::fromLatin1(tstInfo[CHOICE_GRID]));
        return;
    }
    const gpsutils::Result<ParsedPosition> p = myParser.parse(miGrid->text().toStdString());
    mtInfo->setPlainText(p ? QStringLiteral("Understood: ") + QString::fromStdString(p->understood)
                           : QString::fromStdString(p.problem().reason()));
}

QString MapReferencePointDialog::angleText(double v, int decimals)
{
    // In whole units of the last decimal of the seconds (1e-10 s is far below a millimetre),
    // so that the seconds never round up to 60, which the reading side refuses; 180 degrees
    // stay within 2^53.
    decimals = std::clamp(decimals, 0, 10);
    qint64 units = 1;
    for (int i = 0; i < decimals; ++i)
        units *= 10;
    const qint64 total = std::llround(std::fabs(v) * 3600.0 * static_cast<double>(units));
    const qint64 degrees = total / (3600 * units);
    const qint64 minutes = total / (60 * units) % 60;
    const qint64 rest = total % (60 * units);
    QString sec = QString::number(rest / units);
    if (decimals > 0)
        sec += QStringLiteral(".%1").arg(rest % units, decimals, 10, QLatin1Char('0'));
    // The full precision reads back exactly; its trailing zeros say nothing.
    while (decimals == 10 && sec.endsWith(QLatin1Char('0')))
        sec.chop(1);
    if (sec.endsWith(QLatin1Char('.')))
        sec.chop(1);
    // The sign stands also before 0 degrees: -0 15 0 is -0.25.
    return QStringLiteral("%1%2 %3 %4").arg(v < 0 ? QStringLiteral("-") : QString()).arg(degrees).arg(minutes).arg(sec);
}

void MapReferencePointDialog::setPosition(const GeoPoint& p)
{
    dVLat = p.lat;
    dVLon = p.lon;
    // Shown to a hundredth of a second (30 cm); accepted unchanged, the exact value stays.
    myOffered = { p.lat, p.lon, angleText(p.lat, OFFERED_DECIMALS), angleText(p.lon, OFFERED_DECIMALS) };
    miLat->setText(myOffered.latText);
    miLon->setText(myOffered.lonText);
}

void MapReferencePointDialog::clearPosition()
{
    dVLat = GeoPoint::dummyAng;
    dVLon = GeoPoint::dummyAng;
    myOffered = {};
    miLat->clear();
    miLon->clear();
}

void MapReferencePointDialog::offerGridReference(const QString& text)
{
    mchkGrid->setChecked(true);
    miGrid->setText(text);
    miGrid->selectAll();
}

bool MapReferencePointDialog::parseAngle(const QString& text, double& value, Axis axis)
{
    static const QRegularExpression wholeField(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression decimalField(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    QString t = text.trimmed().toUpper();
    // Marks copied from a printed grid count as blanks.
    for (const QChar mark : { QChar(0x00b0), QChar(0x00ba), QChar('\''), QChar('"'), QChar(0x2032), QChar(0x2033) })
        t.replace(mark, QLatin1Char(' '));
    t = t.trimmed();
    if (t.isEmpty())
        return false;

    const QString positive = axis == Axis::LATITUDE ? QStringLiteral("N")
        : axis == Axis::LONGITUDE                   ? QStringLiteral("E")
                                                    : QStringLiteral("NE");
    const QString negative = axis == Axis::LATITUDE ? QStringLiteral("S")
        : axis == Axis::LONGITUDE                   ? QStringLiteral("W")
                                                    : QStringLiteral("SW");
    double sign = 1.0;
    int marks = 0;
    auto takeLetter = [&](QChar c) {
        if (positive.contains(c)) {
            ++marks;
            return true;
        }
        if (negative.contains(c)) {
            sign = -1.0;
            ++marks;
            return true;
        }
        return false;
    };
    if (takeLetter(t.front()))
        t = t.mid(1).trimmed();
    if (!t.isEmpty() && takeLetter(t.back()))
        t.chop(1);
    t = t.trimmed();
    if (!t.isEmpty() && (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))) {
        if (t.front() == QLatin1Char('-'))
            sign = -sign;
        ++marks;
        t = t.mid(1);
    }
    // One sign or one letter: "-46 N" says two things.
    if (marks > 1 || t.isEmpty() || t.front().isSpace())
        return false;

    const QStringList fields = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() > 3)
        return false;
    double parts[3] = { 0.0, 0.0, 0.0 };
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const bool last = i == fields.size() - 1;
        if (!(last ? decimalField : wholeField).match(fields[i]).hasMatch())
            return false;
        bool ok = false;
        parts[i] = fields[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    if (parts[1] >= 60.0 || parts[2] >= 60.0)
        return false;
    const double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    if (v > (axis == Axis::LATITUDE ? 90.0 : 180.0))
        return false;
    value = sign * v;
    return true;
}

QString MapReferencePointDialog::invalidText(Axis axis, const QString& text)
{
    const bool lat = axis != Axis::LONGITUDE;
    const QString field = lat ? QStringLiteral("Latitude") : QStringLiteral("Longitude");
    const QString what = text.trimmed().isEmpty()
        ? QStringLiteral("%1 is missing.").arg(field)
        : QStringLiteral("%1: cannot read \"%2\".").arg(field, text.trimmed());
    const QString forms =
        QStringLiteral("Write it as %1 (degrees), %2 (degrees minutes) or %3 (degrees minutes seconds).")
            .arg(lat ? QStringLiteral("46.505") : QStringLiteral("-7.9"),
                lat ? QStringLiteral("46 30.3 N") : QStringLiteral("7 54.0 W"),
                lat ? QStringLiteral("46 30 18.0") : QStringLiteral("-7 54 0.0"));
    return what + QLatin1Char('\n') + forms;
}

gpsutils::Result<void> MapReferencePointDialog::convertValOK()
{
    myGridPosition.reset();
    if (choice() == CHOICE_GRID) {
        gpsutils::Result<ParsedPosition> parsed = myParser.parse(miGrid->text().toStdString());
        if (!parsed) {
            dVLat = GeoPoint::dummyAng;
            dVLon = GeoPoint::dummyAng;
            miGrid->setFocus(Qt::OtherFocusReason);
            miGrid->selectAll();
            return gpsutils::Problem("Grid reference: " + parsed.problem().reason());
        }
        ParsedPosition& p = *parsed;
        dVLat = p.lat;
        dVLon = p.lon;
        // The lat/lon fields show what the reference stands for, should the user look back.
        miLat->setText(angleText(p.lat));
        miLon->setText(angleText(p.lon));
        myGridPosition = std::move(p);
        return {};
    }
    for (auto [input, result, axis] :
        { std::tuple{ miLat, &dVLat, Axis::LATITUDE }, std::tuple{ miLon, &dVLon, Axis::LONGITUDE } }) {
        double v = 0.0;
        const bool isLat = axis == Axis::LATITUDE;
        if (!input->text().isEmpty() && input->text() == (isLat ? myOffered.latText : myOffered.lonText)) {
            *result = isLat ? myOffered.lat : myOffered.lon;
            continue;
        }
        if (!parseAngle(input->text(), v, axis)) {
            dVLat = GeoPoint::dummyAng;
            dVLon = GeoPoint::dummyAng;
            input->setFocus(Qt::OtherFocusReason);
            input->selectAll();
            return gpsutils::Problem(invalidText(axis, input->text()).toStdString());
        }
        *result = v;
    }
    return {};
}

void MapReferencePointDialog::okPressed()
{
    const gpsutils::Result<void> converted = convertValOK();
    if (converted) {
        done(1);
        return;
    }
    mtInfo->setPlainText(QString::fromStdString(converted.problem().reason()));
    update();
}

} // namespace roamtrace::maputils
