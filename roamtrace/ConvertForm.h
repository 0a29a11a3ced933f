#pragma once

#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/convert/TrackConverter.h"

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ivu {
class Job;
}

namespace roamtrace {

class ActionKeySensitiveButton;
class PullDownForKey;

// The Convert panel: a track log (or an NMEA recording) to GPX 1.0 or 1.1, KML coloured by
// altitude, time or speed, or a track log again, as one track or as its separate recordings. The
// conversion runs off the UI thread with the panel's controls disabled meanwhile; a long one
// shows its progress and can be canceled.
class ConvertForm : public RoamTraceAppForm {
    Q_OBJECT
public:
    // Inputs at least this large show a progress bar while they are converted.
    static constexpr qint64 PROGRESS_THRESHOLD = 4 * 1024 * 1024; // bytes

    explicit ConvertForm(PanelHost& host);
    ~ConvertForm() override;

    void executeAction(const QString& code) override;

    // Checks the files (asking before an existing output is replaced) and starts the
    // conversion; conversionFinished() follows unless the checks stopped it.
    void convertFiles();
    bool isConverting() const;
    void selectInputFile();
    void selectOutputFile();
    std::optional<QString> getInputFileName() const;
    void setInputFileName(const std::optional<QString>& name);
    QString getOutputFileName() const;
    void setOutputFileName(const std::optional<QString>& name);

    ActionKeySensitiveButton* bInputFile;
    QLineEdit* mInputFile;
    ActionKeySensitiveButton* bOutputFile;
    ActionKeySensitiveButton* bStatistics;
    QLineEdit* mOutputFile;
    ActionKeySensitiveButton* bConvert;
    PullDownForKey* bGoto;
    QCheckBox* cGPX;
    QCheckBox* cGPX11;
    QCheckBox* cKML;
    QCheckBox* cCSV;
    QButtonGroup* cbgFormat;
    QCheckBox* cTime;
    QCheckBox* cAltitude;
    QCheckBox* cSpeed;
    QGroupBox* cPanelColor;
    QButtonGroup* cbgColorData;
    QCheckBox* cOneTrack;
    QProgressBar* pbProgress;
    QPushButton* bCancel; // beside the progress bar

    // The output name follows the input and the format's extension until the user types or
    // chooses one (an emptied output field follows again).
    bool isOutputNameTyped() const;
    // The text of the last conversion's outcome, as shown to the user.
    const QString& lastMessage() const { return myLastMessage; }

signals:
    void conversionFinished();

private:
    // The panel's frames, top to bottom, built once by the constructor.
    void buildControls();
    QWidget* buildInfoFrame();
    QGroupBox* buildFileFrame();
    QGroupBox* buildFormatFrame();
    void buildColourFrame();
    QGroupBox* buildSingleTrackFrame();
    QWidget* buildProgressRow();
    void connectControls();

    void formatChosen();
    void followInput();
    void tell(const QString& title, const QString& text);
    void setBusy(bool busy);
    // An input of PROGRESS_THRESHOLD bytes or more shows its progress bar and Cancel button.
    void showProgressFor(const QString& input);
    void onFinished();

    // One conversion: the worker's own converter, read here only after the job finished.
    struct Conversion {
        gpsutils::TrackConverter converter;
        gpsutils::TrackConverter::Outcome outcome = gpsutils::TrackConverter::Outcome::Canceled;
    };
    ivu::Job* myJob;
    std::shared_ptr<Conversion> myConversion;
    QList<QWidget*> myInputs; // disabled while a conversion runs
    QString myFollowedName; // the output name last made from the input
    QString myLastMessage;
};

} // namespace roamtrace
