#pragma once

#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace roamtrace::maputils {

// Asks for the divider that splits a large map image into n × n tiles. The number field takes
// digits and editing keys only; Up and Down step the divider (a beep past the limits); the
// action keys work OK and CANCEL. A divider is valid above 1 while tiles stay 20 pixels or more.
class TileMapDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MINTILESIZE = 20;

    // The number field: stepping keys, action keys and the dialog's key and text checks.
    class KeyedInput : public QLineEdit {
    public:
        explicit KeyedInput(TileMapDialog& dialog);

    protected:
        void keyPressEvent(QKeyEvent* event) override;
        void keyReleaseEvent(QKeyEvent* event) override;

    private:
        TileMapDialog& myDialog;
    };

    TileMapDialog(int imageWidth, int imageHeight, QWidget* parent = nullptr);

    void upDateLabel();
    bool isValidDivider(int v) const;
    // Device key code, or the character typed: digits and editing keys only.
    bool isValidKeyPress(int key, const QString& typed) const;
    // A whole number that is a valid divider becomes valDivide.
    bool isValidText(const QString& text);

    int valDivide = 2;
    int oW;
    int oH;
    QLabel* mlOriginalSize;
    QLabel* mlTileSize;
    QPlainTextEdit* mtInfo;
    KeyedInput* kiNb;
    QPushButton* bOK;
    QPushButton* bCancel;

signals:
    // The warning beep of a refused step, for those who cannot hear it.
    void warningBeep();

private:
    void step(int by);
};

} // namespace roamtrace::maputils
