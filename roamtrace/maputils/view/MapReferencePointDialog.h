#pragma once

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace roamtrace::gpsutils {
class GeoPoint;
class PositionTracer;
}

namespace roamtrace::maputils {

// Asks for the position of a new reference point: the receiver's current position, or
// latitude and longitude typed as degrees, minutes and seconds ("+Deg Min Sec.dec"). Made once
// by the calibration view and run again for every point, so the last choice and texts stay.
class MapReferencePointDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int CHOICE_GPS = 0;
    static constexpr int CHOICE_VALUES = 1;
    static const char* const tstInfo[2];
    static constexpr const char* INVALIDTEXT = "Invalid value input";

    // fParent sizes the dialog (the screen when null); it is not the dialog's parent window.
    explicit MapReferencePointDialog(QWidget* fParent = nullptr);

    void setMyPositionTracer(gpsutils::PositionTracer* tracer);
    // Offers the GPS choice when there is a tracer, and fills the texts from a valid fix.
    void updateTracer();
    // Shows the help of the selected choice; the typed choice enables the inputs.
    void setDialogFromIndex();
    // Fills both results and both texts from p.
    void setPosition(const gpsutils::GeoPoint& p);
    // Reads both texts into the results; false (and both results unset) on a malformed text.
    bool convertValOK();
    double getLatitudeValue() const { return dVLat; }
    double getLongitudeValue() const { return dVLon; }
    int choice() const;

    // The text of one value: "[-]deg min sec" (seconds in full precision).
    static QString angleText(double v);
    // Parses "[+|-]deg[ min[ sec.dec]]"; false on any malformed field.
    static bool parseAngle(const QString& text, double& value);

    QCheckBox* mchkPosition;
    QCheckBox* mchkValues;
    QLineEdit* miLat;
    QLineEdit* miLon;
    QPlainTextEdit* mtInfo;
    QPushButton* bOK;
    QPushButton* bCancel;

private:
    void okPressed();

    QWidget* fParent;
    gpsutils::PositionTracer* myPositionTracer = nullptr;
    QButtonGroup* cbgChoice;
    QLabel* mlLat;
    QLabel* mlLon;
    double dVLat;
    double dVLon;
};

} // namespace roamtrace::maputils
