#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace roamtrace::gpsutils {
class SerialPortOptions;
}

namespace ivu {

// Everything that asks the user a modal question goes through the installed responder, so that
// tests can answer without a human. The desktop responder shows Qt's dialogs.
class Responder {
public:
    // Message box buttons and results; 1 is always the affirmative answer.
    static constexpr int OK = 1;
    static constexpr int YES = 1;
    static constexpr int NO = 0;
    static constexpr int CANCEL = -1; // also a box closed without a choice

    enum class Buttons { Ok, OkCancel, YesNo };

    // File chooser modes, numbered as the panels pass them.
    enum class FileMode { Save = 1, Open = 2, Directory = 3 };

    virtual ~Responder() = default;

    virtual int messageBox(QWidget* parent, const QString& title, const QString& text, Buttons buttons) = 0;
    // The chosen path, or nothing when cancelled. imagesOnly filters to decodable images.
    [[nodiscard]] virtual std::optional<QString> chooseFile(
        QWidget* parent, FileMode mode, const QString& start, bool imagesOnly) = 0;
    // As chooseFile, offering the given name filters ("GPX files (*.gpx)") and "All files".
    [[nodiscard]] virtual std::optional<QString> chooseFileOfKind(
        QWidget* parent, FileMode mode, const QString& start, const QStringList& /*filters*/)
    {
        return chooseFile(parent, mode, start, false);
    }
    // One of several actions: the index in choices of the one chosen, or CANCEL. The first
    // is the default (Enter). A responder that cannot ask answers CANCEL.
    virtual int choose(
        QWidget* /*parent*/, const QString& /*title*/, const QString& /*text*/, const QStringList& /*choices*/)
    {
        return CANCEL;
    }
    // A line of text typed, starting from start; nothing when cancelled. A responder that
    // cannot ask answers nothing.
    [[nodiscard]] virtual std::optional<QString> askText(
        QWidget* /*parent*/, const QString& /*title*/, const QString& /*label*/, const QString& /*start*/)
    {
        return std::nullopt;
    }
    // Edits options in place; false (and options unchanged) on Cancel.
    [[nodiscard]] virtual bool editPortOptions(QWidget* parent, roamtrace::gpsutils::SerialPortOptions& options) = 0;

    // The installed responder (the desktop one unless a test installed its own).
    static Responder& current();
    // Installs r (not owned); nullptr restores the desktop responder.
    static void install(Responder* r);

private:
    static Responder* installed;
};

} // namespace ivu
