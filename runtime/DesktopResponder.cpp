#include "runtime/DesktopResponder.h"

#include "runtime/PortOptionsEditor.h"
#include "runtime/Screen.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QImageReader>
#include <QLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace ivu {

std::unique_ptr<QDialog> DesktopResponder::messageDialog(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, int& answer)
{
    // Qt's QMessageBox widens itself to its text (500 px for a file and its reason); this one
    // wraps the text, long paths included, to the screen and opens over the program's window.
    auto box = std::make_unique<QDialog>(parent);
    box->setWindowTitle(title);
    auto* rows = new QVBoxLayout(box.get());
    auto* body = new QPlainTextEdit(text, box.get());
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->viewport()->setAutoFillBackground(false);
    body->setFocusPolicy(Qt::NoFocus);
    rows->addWidget(body);
    auto* row = new QDialogButtonBox(box.get());
    const auto add = [&](QDialogButtonBox::StandardButton b, int result) {
        QPushButton* button = row->addButton(b);
        button->setMinimumHeight(Screen::touchTargetPixels());
        QObject::connect(button, &QPushButton::clicked, box.get(), [d = box.get(), &answer, result] {
            answer = result;
            d->done(result == CANCEL ? QDialog::Rejected : QDialog::Accepted);
        });
        return button;
    };
    answer = CANCEL;
    switch (buttons) {
    case Buttons::Ok:
        add(QDialogButtonBox::Ok, OK)->setDefault(true);
        break;
    case Buttons::OkCancel:
        add(QDialogButtonBox::Ok, OK)->setDefault(true);
        add(QDialogButtonBox::Cancel, CANCEL);
        break;
    case Buttons::YesNo:
        add(QDialogButtonBox::Yes, OK)->setDefault(true);
        add(QDialogButtonBox::No, NO);
        break;
    }
    rows->addWidget(row);

    // As wide as the text wants within the screen, then as tall as the wrapped text needs.
    const QSize screen = Screen::size();
    const QFontMetrics metrics(body->font());
    const int margins = rows->contentsMargins().left() + rows->contentsMargins().right();
    int textWidth = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int width = std::min(
        screen.width(), std::max(row->sizeHint().width(), textWidth + 2 * metrics.averageCharWidth()) + margins);
    body->document()->setTextWidth(width - margins - 2 * body->document()->documentMargin());
    const int textHeight = static_cast<int>(std::ceil(body->document()->size().height())) + 2;
    body->setMinimumHeight(std::min(textHeight, screen.height() / 2));
    box->resize(width, box->sizeHint().height());
    fitToScreen(*box);
    return box;
}

int DesktopResponder::messageBox(QWidget* parent, const QString& title, const QString& text, Buttons buttons)
{
    int answer = CANCEL;
    const std::unique_ptr<QDialog> box = messageDialog(parent, title, text, buttons, answer);
    box->exec();
    return answer;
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
    const QSize wanted = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
    dialog.resize(wanted.boundedTo(screen));
    placeOverWindow(dialog);
}

void DesktopResponder::placeOverWindow(QWidget& dialog)
{
    // Over the program's window, which on a handheld is the screen; a dialog made without a
    // parent would otherwise open in the middle of a desktop's screen.
    const QWidget* over = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!over) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != &dialog && w->isVisible() && !qobject_cast<QDialog*>(w) && !w->inherits("QMenu")) {
                over = w;
                break;
            }
        }
    }
    if (!over)
        return;
    const QRect area = over->frameGeometry();
    QPoint at = area.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - dialog.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - dialog.height())));
    dialog.move(at);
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
