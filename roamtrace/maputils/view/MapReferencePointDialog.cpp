#include "roamtrace/maputils/view/MapReferencePointDialog.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "runtime/Images.h"
#include "runtime/Screen.h"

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

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

using gpsutils::GeoPoint;

const char* const MapReferencePointDialog::tstInfo[2] = {
    "Sets latitude longitude of this point to current GPS position.",
    "Enter Latitude and longitude in the form +Deg Min Sec.dec\nLatitude is positive North, "
    "longitude is positive East",
};

MapReferencePointDialog::MapReferencePointDialog(QWidget* parentContainer)
    : QDialog(nullptr), fParent(parentContainer), dVLat(GeoPoint::dummyAng), dVLon(GeoPoint::dummyAng)
{
    setWindowTitle(QStringLiteral("Input location coordinates"));
    setModal(true);
    const QSize area = fParent ? fParent->size() : ivu::Screen::size();

    mchkPosition = new QCheckBox(QStringLiteral("Current GPS position"), this);
    mchkValues = new QCheckBox(QStringLiteral("Type in lat/lon values"), this);
    cbgChoice = new QButtonGroup(this);
    cbgChoice->addButton(mchkPosition, CHOICE_GPS);
    cbgChoice->addButton(mchkValues, CHOICE_VALUES);
    cbgChoice->setExclusive(true);
    mchkValues->setChecked(true);

    mlLat = new QLabel(QStringLiteral("Lat: "), this);
    mlLon = new QLabel(QStringLiteral("Lon: "), this);
    miLat = new QLineEdit(this);
    miLon = new QLineEdit(this);
    for (QLineEdit* input : {miLat, miLon}) {
        input->setMinimumWidth(input->fontMetrics().horizontalAdvance(QString(17, QLatin1Char('0'))));
        input->setInputMethodHints(Qt::ImhPreferNumbers);
    }

    auto* values = new QWidget(this);
    auto* grid = new QGridLayout(values);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(mchkValues, 0, 0, 1, 2);
    grid->addWidget(mlLat, 1, 0);
    grid->addWidget(miLat, 1, 1);
    grid->addWidget(mlLon, 2, 0);
    grid->addWidget(miLon, 2, 1);
    values->setMinimumWidth(static_cast<int>(area.width() * 0.8));

    mtInfo = new QPlainTextEdit(this);
    mtInfo->setReadOnly(true);
    mtInfo->setFocusPolicy(Qt::NoFocus);
    mtInfo->setMinimumSize(static_cast<int>(area.width() * 0.8),
                           std::max(static_cast<int>(area.height() * 0.4), mtInfo->fontMetrics().lineSpacing() * 3));

    bOK = new QPushButton(ivu::Images::icon(QStringLiteral("res/iconok.bmp"), QColor(Qt::white)),
                          QStringLiteral("OK"), this);
    bCancel = new QPushButton(ivu::Images::icon(QStringLiteral("res/iconcancel.bmp"), QColor(Qt::white)),
                              QStringLiteral("CANCEL"), this);
    bOK->setDefault(true);

    auto* rows = new QVBoxLayout(this);
    rows->addWidget(mchkPosition);
    rows->addWidget(values);
    rows->addWidget(mtInfo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    rows->addLayout(buttons);

    connect(cbgChoice, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            setDialogFromIndex();
            update();
        }
    });
    // Typing puts the help back in place of an error text.
    for (QLineEdit* input : {miLat, miLon})
        connect(input, &QLineEdit::textEdited, this, [this] { setDialogFromIndex(); });
    connect(bOK, &QPushButton::clicked, this, &MapReferencePointDialog::okPressed);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    updateTracer();
    setDialogFromIndex();
}

int MapReferencePointDialog::choice() const { return cbgChoice->checkedId(); }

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
    if (myPositionTracer->getGPSStatus() == gpsutils::SerialGPSConnection::STATUS_OK
        && choice() == CHOICE_GPS)
        setPosition(myPositionTracer->myCurrent);
}

void MapReferencePointDialog::setDialogFromIndex()
{
    const int index = choice() == CHOICE_GPS ? CHOICE_GPS : CHOICE_VALUES;
    mtInfo->setPlainText(QString::fromLatin1(tstInfo[index]));
    if (index == CHOICE_GPS)
        updateTracer();
    miLat->setEnabled(index == CHOICE_VALUES);
    miLon->setEnabled(index == CHOICE_VALUES);
}

QString MapReferencePointDialog::angleText(double v)
{
    const double a = std::fabs(v);
    const double degrees = std::floor(a);
    const double minutesAll = (a - degrees) * 60.0;
    const double minutes = std::floor(minutesAll);
    const double seconds = (minutesAll - minutes) * 60.0;
    // Seconds in plain decimals (never an exponent, which the reading side refuses), to far
    // below a millimetre.
    QString sec = QString::number(seconds, 'f', 10);
    while (sec.endsWith(QLatin1Char('0')))
        sec.chop(1);
    if (sec.endsWith(QLatin1Char('.')))
        sec.chop(1);
    // The sign stands also before 0 degrees: -0 15 0 is -0.25.
    return QStringLiteral("%1%2 %3 %4")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(static_cast<qint64>(degrees))
        .arg(static_cast<qint64>(minutes))
        .arg(sec);
}

void MapReferencePointDialog::setPosition(const GeoPoint& p)
{
    dVLat = p.lat;
    dVLon = p.lon;
    miLat->setText(angleText(p.lat));
    miLon->setText(angleText(p.lon));
}

bool MapReferencePointDialog::parseAngle(const QString& text, double& value)
{
    // Fields separated by single blanks; the seconds are all the rest. Only the degrees carry
    // a sign; a sign on the minutes or seconds would be a typo that silently moves the point.
    static const QRegularExpression degreesField(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression minutesField(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression secondsField(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString t = text.trimmed();
    const qsizetype blank1 = t.indexOf(QLatin1Char(' '));
    const QString deg = blank1 < 0 ? t : t.left(blank1);
    QString min;
    QString sec;
    if (blank1 >= 0) {
        const qsizetype blank2 = t.indexOf(QLatin1Char(' '), blank1 + 1);
        min = blank2 < 0 ? t.mid(blank1 + 1) : t.mid(blank1 + 1, blank2 - blank1 - 1);
        if (blank2 >= 0) {
            sec = t.mid(blank2 + 1);
            if (!secondsField.match(sec).hasMatch())
                return false;
        }
        if (!minutesField.match(min).hasMatch())
            return false;
    }
    if (!degreesField.match(deg).hasMatch())
        return false;
    bool ok = true;
    const double d = std::fabs(deg.toDouble(&ok));
    const double m = min.isEmpty() ? 0.0 : min.toDouble(&ok);
    const double s = sec.isEmpty() ? 0.0 : sec.toDouble(&ok);
    if (!ok)
        return false;
    const double sign = deg.startsWith(QLatin1Char('-')) ? -1.0 : 1.0;
    value = sign * (d + m / 60.0 + s / 3600.0);
    return true;
}

bool MapReferencePointDialog::convertValOK()
{
    for (auto [input, result] : {std::pair{miLat, &dVLat}, std::pair{miLon, &dVLon}}) {
        if (input->text().trimmed().isEmpty())
            return false;
        double v = 0.0;
        if (!parseAngle(input->text(), v)) {
            dVLat = GeoPoint::dummyAng;
            dVLon = GeoPoint::dummyAng;
            return false;
        }
        *result = v;
    }
    return true;
}

void MapReferencePointDialog::okPressed()
{
    if (convertValOK()) {
        done(1);
        return;
    }
    mtInfo->setPlainText(QString::fromLatin1(INVALIDTEXT));
    update();
}

} // namespace roamtrace::maputils
