#pragma once

#include "runtime/Responder.h"

#include <memory>

class QDialog;
class QFileDialog;

namespace ivu {

// The responder that asks the user with Qt's own dialogs.
class DesktopResponder : public Responder {
public:
    int messageBox(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override;
    [[nodiscard]] std::optional<QString> chooseFile(
        QWidget* parent, FileMode mode, const QString& start, bool imagesOnly) override;
    [[nodiscard]] std::optional<QString> chooseFileOfKind(
        QWidget* parent, FileMode mode, const QString& start, const QStringList& filters) override;
    // The choices stacked as buttons a fingertip tall, with CANCEL below them.
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices) override;
    [[nodiscard]] std::optional<QString> askText(
        QWidget* parent, const QString& title, const QString& label, const QString& start) override;
    [[nodiscard]] bool editPortOptions(QWidget* parent, roamtrace::gpsutils::SerialPortOptions& options) override;

    // The box messageBox shows, not yet shown: the text wrapped within the screen (long file
    // names too), buttons a fingertip tall, over the program's window. answer receives OK, NO
    // or CANCEL as a button is pressed, and stays CANCEL when the box is closed.
    [[nodiscard]] static std::unique_ptr<QDialog> messageDialog(
        QWidget* parent, const QString& title, const QString& text, Buttons buttons, int& answer);
    // The box choose shows, not yet shown; chosen receives the index of the choice pressed and
    // stays CANCEL otherwise.
    [[nodiscard]] static std::unique_ptr<QDialog> chooseDialog(
        QWidget* parent, const QString& title, const QString& text, const QStringList& choices, int& chosen);
    // The box askText shows, not yet shown: the label wrapped, the line, OK and CANCEL a
    // fingertip tall; text receives the line when OK is pressed.
    [[nodiscard]] static std::unique_ptr<QDialog> textDialog(QWidget* parent, const QString& title,
        const QString& label, const QString& start, std::optional<QString>& text);
    // The file chooser chooseFile shows (Qt's own, no larger than the screen), not yet shown.
    [[nodiscard]] static std::unique_ptr<QFileDialog> fileDialog(
        QWidget* parent, FileMode mode, const QString& start, const QStringList& filters);
    // Keeps a dialog within the program's screen, over the program's window.
    static void fitToScreen(QWidget& dialog);
    // Moves a dialog over the window of its parent, or of the program when it has none, and
    // keeps it within that window where it fits.
    static void placeOverWindow(QWidget& dialog);
};

} // namespace ivu
