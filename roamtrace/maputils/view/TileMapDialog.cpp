#include "roamtrace/maputils/view/TileMapDialog.h"

#include "runtime/Images.h"
#include "runtime/KeyCodes.h"
#include "runtime/Screen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace roamtrace::maputils {

using ivu::KeyCodes;

TileMapDialog::KeyedInput::KeyedInput(TileMapDialog& dialog) : QLineEdit(&dialog), myDialog(dialog)
{
    setMinimumWidth(fontMetrics().horizontalAdvance(QString(17, QLatin1Char('0'))));
    setInputMethodHints(Qt::ImhDigitsOnly);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { myDialog.isValidText(text); });
}

void TileMapDialog::KeyedInput::keyPressEvent(QKeyEvent* event)
{
    const int key = KeyCodes::fromQtKey(event->key());
    if (key == KeyCodes::UP || key == KeyCodes::DOWN) {
        myDialog.step(key == KeyCodes::UP ? 1 : -1);
        event->accept();
        return;
    }
    if (key == KeyCodes::LEFT_ACTION || key == KeyCodes::RIGHT_ACTION) {
        event->accept(); // they act on release
        return;
    }
    if (!myDialog.isValidKeyPress(key, event->text())) {
        event->accept(); // refused: the text does not change
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TileMapDialog::KeyedInput::keyReleaseEvent(QKeyEvent* event)
{
    const int key = KeyCodes::fromQtKey(event->key());
    if (!event->isAutoRepeat() && key == KeyCodes::LEFT_ACTION) {
        myDialog.bOK->click();
        event->accept();
        return;
    }
    if (!event->isAutoRepeat() && key == KeyCodes::RIGHT_ACTION) {
        myDialog.bCancel->click();
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

TileMapDialog::TileMapDialog(int imageWidth, int imageHeight, QWidget* parent)
    : QDialog(parent), oW(imageWidth), oH(imageHeight)
{
    setWindowTitle(QStringLiteral("Enter divider"));
    setModal(true);
    mlOriginalSize = new QLabel(QStringLiteral("Original size: %1x%2").arg(oW).arg(oH), this);
    mlTileSize = new QLabel(QStringLiteral("Tile size : 0000x0000"), this);
    // Large, but never wider than the screen: on a narrow one the size shrinks down to the
    // body font until the widest line fits.
    const QFont body = mlTileSize->font();
    const qreal base = body.pointSizeF() > 0 ? body.pointSizeF() : 9.0;
    const int available = ivu::Screen::width() - 24;
    QFont big = body;
    big.setBold(true);
    for (qreal size = base * 2; size >= base; size -= 0.5) {
        big.setPointSizeF(size);
        const QFontMetrics fm(big);
        if (fm.horizontalAdvance(mlOriginalSize->text()) <= available &&
            fm.horizontalAdvance(QStringLiteral("Tile size : %1x%2").arg(oW).arg(oH)) <= available)
            break;
    }
    mlOriginalSize->setFont(big);
    mlTileSize->setFont(big);
    mlTileSize->setMinimumWidth(mlTileSize->sizeHint().width());

    mtInfo = new QPlainTextEdit(
        QStringLiteral("Divide a large bitmap into several smaller maps.Enter the number of divisions "
                       "to do, they will be applied both to horizontal and vertical dimensions"),
        this);
    mtInfo->setReadOnly(true);
    mtInfo->setFocusPolicy(Qt::NoFocus);
    mtInfo->setMinimumHeight(mtInfo->fontMetrics().lineSpacing() * 4);

    kiNb = new KeyedInput(*this);
    kiNb->setText(QString::number(valDivide));

    bOK = new QPushButton(
        ivu::Images::icon(QStringLiteral("res/iconok.bmp"), QColor(Qt::white)), QStringLiteral("OK"), this);
    bCancel = new QPushButton(
        ivu::Images::icon(QStringLiteral("res/iconcancel.bmp"), QColor(Qt::white)), QStringLiteral("CANCEL"), this);
    // Enter presses OK, as in every dialog.
    bOK->setDefault(true);
    bCancel->setAutoDefault(false);
    connect(bOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* rows = new QVBoxLayout(this);
    rows->addWidget(mlOriginalSize);
    rows->addWidget(kiNb);
    rows->addWidget(mlTileSize);
    rows->addWidget(mtInfo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    rows->addLayout(buttons);

    upDateLabel();
    kiNb->setFocus(Qt::OtherFocusReason);
}

void TileMapDialog::upDateLabel()
{
    mlTileSize->setText(QStringLiteral("Tile size : %1x%2").arg(oW / valDivide).arg(oH / valDivide));
}

bool TileMapDialog::isValidDivider(int v) const
{
    return v > 1 && oW / v >= MINTILESIZE && oH / v >= MINTILESIZE;
}

bool TileMapDialog::isValidKeyPress(int key, const QString& typed) const
{
    switch (key) {
    case KeyCodes::LEFT:
    case KeyCodes::RIGHT:
    case KeyCodes::BACKSPACE:
    case KeyCodes::ENTER:
    case KeyCodes::DELETE:
    case KeyCodes::ESCAPE:
    case KeyCodes::END:
    case KeyCodes::HOME:
        return true;
    default:
        return typed.size() == 1 && typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9');
    }
}

bool TileMapDialog::isValidText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || !isValidDivider(v))
        return false;
    valDivide = v;
    upDateLabel();
    return true;
}

void TileMapDialog::step(int by)
{
    const int candidate = valDivide + by;
    if (!isValidDivider(candidate)) {
        QApplication::beep();
        emit warningBeep();
        return;
    }
    valDivide = candidate;
    upDateLabel();
    kiNb->setText(QString::number(valDivide));
}

} // namespace roamtrace::maputils
