#include "runtime/DesktopResponder.h"

#include "runtime/PortOptionsEditor.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>

namespace ivu {

int DesktopResponder::messageBox(QWidget* parent, const QString& title, const QString& text,
                                 Buttons buttons)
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

std::optional<QString> DesktopResponder::chooseFile(QWidget* parent, FileMode mode,
                                                    const QString& start, bool imagesOnly)
{
    QString filter;
    if (imagesOnly) {
        QStringList patterns;
        for (const QByteArray& f : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(f);
        filter = QObject::tr("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
    }
    QString chosen;
    switch (mode) {
    case FileMode::Save:
        chosen = QFileDialog::getSaveFileName(parent, QString(), start, filter, nullptr,
                                              QFileDialog::DontConfirmOverwrite);
        break;
    case FileMode::Open:
        chosen = QFileDialog::getOpenFileName(parent, QString(), start, filter);
        break;
    case FileMode::Directory:
        chosen = QFileDialog::getExistingDirectory(parent, QString(), start);
        break;
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

bool DesktopResponder::editPortOptions(QWidget* parent,
                                       roamtrace::gpsutils::SerialPortOptions& options)
{
    PortOptionsEditor editor(options, parent);
    return editor.exec() == QDialog::Accepted;
}

} // namespace ivu
