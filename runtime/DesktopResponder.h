#pragma once

#include "runtime/Responder.h"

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
    [[nodiscard]] bool editPortOptions(QWidget* parent, roamtrace::gpsutils::SerialPortOptions& options) override;

    // Keeps a dialog within the program's screen.
    static void fitToScreen(QWidget& dialog);
};

} // namespace ivu
