#include "runtime/DesktopResponder.h"

#include "runtime/PortOptionsEditor.h"
#include "runtime/Screen.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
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

// Qt's file dialog needs about 320 px across: a side bar, a row of tool buttons, and OK and
// Cancel beside the file name. On a narrow screen the list alone stays in the middle, the
// folder row keeps "up" and "new folder", and the buttons get a row of their own below.
void narrowFileDialog(QFileDialog& dialog)
{
    for (const char* name :
        { "sidebar", "backButton", "forwardButton", "listModeButton", "detailModeButton", "lookInLabel" }) {
        if (auto* w = dialog.findChild<QWidget*>(QLatin1String(name)))
            w->hide();
    }
    for (const char* name : { "lookInCombo", "fileNameEdit", "fileTypeCombo" }) {
        if (auto* w = dialog.findChild<QWidget*>(QLatin1String(name)))
            w->setMinimumWidth(0);
    }
    if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (grid && buttons) {
        grid->removeWidget(buttons);
        buttons->setOrientation(Qt::Horizontal);
        grid->addWidget(buttons, grid->rowCount(), 0, 1, grid->columnCount());
    }
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        b->setMinimumHeight(Screen::touchTargetPixels());
}

} // namespace

std::unique_ptr<QFileDialog> DesktopResponder::fileDialog(
    QWidget* parent, FileMode mode, const QString& start, const QStringList& filters)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), start);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    switch (mode) {
    case Responder::FileMode::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case Responder::FileMode::Open:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Responder::FileMode::Directory:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (Screen::size().width() < 400)
        narrowFileDialog(*dialog);
    fitToScreen(*dialog);
    return dialog;
}

namespace {

[[nodiscard]] std::optional<QString> runFileDialog(
    QWidget* parent, Responder::FileMode mode, const QString& start, const QStringList& filters)
{
    const std::unique_ptr<QFileDialog> dialog = DesktopResponder::fileDialog(parent, mode, start, filters);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog->selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

std::unique_ptr<QDialog> DesktopResponder::chooseDialog(
    QWidget* parent, const QString& title, const QString& text, const QStringList& choices, int& chosen)
{
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(title);
    auto* rows = new QVBoxLayout(dialog.get());
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, dialog.get());
        label->setWordWrap(true);
        rows->addWidget(label);
    }
    chosen = CANCEL;
    const int touch = Screen::touchTargetPixels();
    auto* column = new QWidget(dialog.get());
    auto* buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i <= choices.size(); ++i) {
        const bool cancel = i == choices.size();
        auto* b = new QPushButton(cancel ? QStringLiteral("CANCEL") : choices[i], column);
        b->setMinimumHeight(touch);
        b->setDefault(i == 0);
        QObject::connect(b, &QPushButton::clicked, dialog.get(), [d = dialog.get(), &chosen, i, cancel] {
            chosen = cancel ? CANCEL : i;
            d->done(cancel ? QDialog::Rejected : QDialog::Accepted);
        });
        buttons->addWidget(b);
    }
    // More choices than the screen holds scroll, each still a fingertip tall, rather than being
    // squeezed below it.
    if (dialog->sizeHint().height() + column->sizeHint().height() > Screen::size().height()) {
        auto* scroll = new QScrollArea(dialog.get());
        scroll->setObjectName(QStringLiteral("choices"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(column);
        rows->addWidget(scroll);
    } else {
        rows->addWidget(column);
    }
    fitToScreen(*dialog);
    return dialog;
}

int DesktopResponder::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices)
{
    int chosen = CANCEL;
    const std::unique_ptr<QDialog> dialog = chooseDialog(parent, title, text, choices, chosen);
    dialog->exec();
    return chosen;
}

std::unique_ptr<QDialog> DesktopResponder::textDialog(QWidget* parent, const QString& title, const QString& prompt,
    const QString& start, const TextCheck& check, std::optional<QString>& taken)
{
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(title);
    auto* rows = new QVBoxLayout(dialog.get());
    if (!prompt.isEmpty()) {
        auto* label = new QLabel(prompt, dialog.get());
        label->setWordWrap(true);
        rows->addWidget(label);
    }
    const int touch = Screen::touchTargetPixels();
    auto* field = new QLineEdit(start, dialog.get());
    field->setObjectName(QStringLiteral("text"));
    field->setMinimumHeight(touch);
    field->selectAll(); // typing replaces what was offered
    rows->addWidget(field);
    auto* words = new QLabel(dialog.get());
    words->setObjectName(QStringLiteral("words"));
    words->setWordWrap(true);
    words->setTextFormat(Qt::PlainText);
    words->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Room for three lines from the start, so that the box does not jump as the words grow.
    words->setMinimumHeight(3 * words->fontMetrics().lineSpacing());
    rows->addWidget(words);
    auto* row = new QDialogButtonBox(dialog.get());
    QPushButton* ok = row->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = row->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : { ok, cancel })
        b->setMinimumHeight(touch);
    ok->setDefault(true);
    rows->addWidget(row);

    taken.reset();
    const auto readBack = [field, words, check] {
        const TextReading reading = check ? check(field->text()) : TextReading{ true, QString() };
        words->setText(reading.words);
        return reading;
    };
    readBack();
    QObject::connect(field, &QLineEdit::textChanged, dialog.get(), readBack);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), [d = dialog.get(), field, readBack, &taken] {
        if (!readBack().usable) {
            field->setFocus(); // the text stays, to be corrected
            return;
        }
        taken = field->text();
        d->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    // As wide as the screen allows (a grid reference and its words are long), then as tall as
    // the wrapped words need.
    const QSize screen = Screen::size();
    dialog->resize(std::min(screen.width(), std::max(dialog->sizeHint().width(), 320)), dialog->sizeHint().height());
    dialog->resize(dialog->width(),
        dialog->heightForWidth(dialog->width()) > 0 ? dialog->heightForWidth(dialog->width())
                                                    : dialog->sizeHint().height());
    fitToScreen(*dialog);
    field->setFocus();
    return dialog;
}

std::optional<QString> DesktopResponder::askText(
    QWidget* parent, const QString& title, const QString& prompt, const QString& start, const TextCheck& check)
{
    std::optional<QString> taken;
    const std::unique_ptr<QDialog> dialog = textDialog(parent, title, prompt, start, check, taken);
    dialog->exec();
    return taken;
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
