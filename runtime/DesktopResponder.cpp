#include "runtime/DesktopResponder.h"

#include "runtime/PortOptionsEditor.h"
#include "runtime/Screen.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QImageReader>
#include <QLayout>
#include <QMessageBox>

namespace ivu {

int DesktopResponder::messageBox(QWidget* parent, const QString& title, const QString& text, Buttons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return CANCEL;
    switch (box.standardButton(clicked)) {
    case QMessageBox::Ok:
    case QMessageBox::Yes:
        return OK;
    case QMessageBox::No:
        return NO;
    default:
        return CANCEL;
    }
}

namespace {

// Qt's own file dialog, no larger than the screen the program runs on (a handheld's 240 x 320
// cannot hold the dialog's usual 632 x 412).
[[nodiscard]] std::optional<QString> runFileDialog(
    QWidget* parent, Responder::FileMode mode, const QString& start, const QStringList& filters)
{
    QFileDialog dialog(parent, QString(), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    switch (mode) {
    case Responder::FileMode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case Responder::FileMode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Responder::FileMode::Directory:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    DesktopResponder::fitToScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

int DesktopResponder::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* rows = new QVBoxLayout(&dialog);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, &dialog);
        label->setWordWrap(true);
        rows->addWidget(label);
    }
    int chosen = CANCEL;
    const int touch = Screen::touchTargetPixels();
    for (int i = 0; i <= choices.size(); ++i) {
        const bool cancel = i == choices.size();
        auto* b = new QPushButton(cancel ? QStringLiteral("CANCEL") : choices[i], &dialog);
        b->setMinimumHeight(touch);
        b->setDefault(i == 0);
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &chosen, i, cancel] {
            chosen = cancel ? CANCEL : i;
            dialog.done(cancel ? QDialog::Rejected : QDialog::Accepted);
        });
        rows->addWidget(b);
    }
    fitToScreen(dialog);
    dialog.exec();
    return chosen;
}

void DesktopResponder::fitToScreen(QWidget& dialog)
{
    const QSize screen = Screen::size();
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    dialog.setMinimumSize(0, 0);
    dialog.setMaximumSize(screen);
    dialog.resize(dialog.sizeHint().boundedTo(screen));
}

std::optional<QString> DesktopResponder::chooseFile(
    QWidget* parent, FileMode mode, const QString& start, bool imagesOnly)
{
    QStringList filters;
    if (imagesOnly) {
        QStringList patterns;
        for (const QByteArray& f : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(f);
        filters << QObject::tr("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
        filters << QObject::tr("All files (*)");
    }
    return runFileDialog(parent, mode, start, filters);
}

std::optional<QString> DesktopResponder::chooseFileOfKind(
    QWidget* parent, FileMode mode, const QString& start, const QStringList& filters)
{
    QStringList all = filters;
    all << QObject::tr("All files (*)");
    return runFileDialog(parent, mode, start, all);
}

bool DesktopResponder::editPortOptions(QWidget* parent, roamtrace::gpsutils::SerialPortOptions& options)
{
    PortOptionsEditor editor(options, parent);
    fitToScreen(editor);
    return editor.exec() == QDialog::Accepted;
}

} // namespace ivu
