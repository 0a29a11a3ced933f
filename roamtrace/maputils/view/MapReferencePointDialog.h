#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/PositionParser.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace roamtrace::gpsutils {
class GeoPoint;
class PositionTracer;
} // namespace roamtrace::gpsutils

namespace roamtrace::maputils {

// Asks for the position of a reference point: the receiver's current position, latitude
// and longitude typed as decimal degrees, degrees and minutes, or degrees, minutes and
// seconds, each with a sign or a hemisphere letter, or a grid reference in any format that
// PositionParser reads, said back in words as it is typed. Made once by the calibration view and run
// again for every point. Its fields are stacked and it never grows beyond the screen, so that
// OK and CANCEL stay visible on the smallest handheld; Enter presses OK.
class MapReferencePointDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int CHOICE_GPS = 0;
    static constexpr int CHOICE_VALUES = 1;
    static constexpr int CHOICE_GRID = 2;
    static const char* const tstInfo[3];
    enum class Axis { ANY, LATITUDE, LONGITUDE };

    // fParent sizes the dialog (the screen when null); it is not the dialog's parent window.
    explicit MapReferencePointDialog(QWidget* fParent = nullptr);

    void setMyPositionTracer(gpsutils::PositionTracer* tracer);
    // What two bare grid numbers typed mean (the format positions are shown in).
    void setCoordinateFormat(const gpsutils::CoordinateFormat& format) { myParser = PositionParser(format); }
    // The grid reference read by the last convertValOK with the grid choice; none otherwise.
    const std::optional<ParsedPosition>& gridPosition() const { return myGridPosition; }
    // Offers the GPS choice when there is a tracer, and fills the texts from a valid fix.
    void updateTracer();
    // Shows the help of the selected choice; the typed choice enables the inputs.
    void setDialogFromIndex();
    // Fills both results and both texts from p.
    void setPosition(const gpsutils::GeoPoint& p);
    // Empties both texts and results (a new point with no position to offer).
    void clearPosition();
    // Offers a grid reference: the grid choice, its text selected, so that Enter takes it and
    // typing replaces it.
    void offerGridReference(const QString& text);
    // Reads both texts into the results; on a malformed text both results are unset and the
    // problem says why, naming the field.
    [[nodiscard]] gpsutils::Result<void> convertValOK();
    double getLatitudeValue() const { return dVLat; }
    double getLongitudeValue() const { return dVLon; }
    int choice() const;

    static constexpr int OFFERED_DECIMALS = 2; // of the seconds of a position offered

    // The text of one value: "[-]deg min sec", the seconds to decimals places (10: in full
    // precision, trailing zeros left out).
    static QString angleText(double v, int decimals = 10);
    // Parses "46.505", "-7.9", "46 30.3", "46 30 18.0", each with a leading sign or a
    // hemisphere letter before or after (N, S for a latitude, E, W for a longitude, any of them
    // for ANY); degree, minute and second marks count as blanks. Only the last number may have
    // decimals, minutes and seconds stay below 60, a latitude within 90 and a longitude within
    // 180 degrees. False on anything else.
    [[nodiscard]] static bool parseAngle(const QString& text, double& value, Axis axis = Axis::ANY);
    // The error for a field that does not read, with an example of every form.
    static QString invalidText(Axis axis, const QString& text);

    QCheckBox* mchkPosition;
    QCheckBox* mchkValues;
    QCheckBox* mchkGrid;
    QLineEdit* miGrid;
    QLineEdit* miLat;
    QLineEdit* miLon;
    QPlainTextEdit* mtInfo;
    QPushButton* bOK;
    QPushButton* bCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dialog's parts, top to bottom, built once by the constructor.
    void buildChoice();
    void buildCoordinateFields();
    void buildInfo();
    void buildButtons();
    void layOut();
    void connectControls();
    void okPressed();
    // At most the screen (or fParent), at least what the fields need.
    void fitToScreen();

    // The position offered by setPosition, exact, and its texts as shown.
    struct Offered {
        double lat = 0.0;
        double lon = 0.0;
        QString latText;
        QString lonText;
    };
    Offered myOffered;
    QWidget* fParent;
    gpsutils::PositionTracer* myPositionTracer = nullptr;
    QButtonGroup* cbgChoice;
    QLabel* mlLat;
    QLabel* mlLon;
    QLabel* mlGrid;
    PositionParser myParser{ gpsutils::CoordinateFormat() };
    std::optional<ParsedPosition> myGridPosition;
    // The grid field read as typed: what it was understood as, or why not, in the help.
    void showUnderstood();
    double dVLat;
    double dVLon;
};

} // namespace roamtrace::maputils
