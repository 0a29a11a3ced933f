#include "runtime/PortOptionsEditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPortInfo>

#include "roamtrace/gpsutils/receiver/GpsdPort.h"

namespace ivu {

namespace {

QComboBox* numberBox(QWidget* parent, std::initializer_list<int> values, int selected)
{
    auto* box = new QComboBox(parent);
    for (int v : values)
        box->addItem(QString::number(v), v);
    const int at = box->findData(selected);
    if (at >= 0) {
        box->setCurrentIndex(at);
    } else {
        // Keep a value the settings hold even when it is not one of ours.
        box->addItem(QString::number(selected), selected);
        box->setCurrentIndex(box->count() - 1);
    }
    return box;
}

} // namespace

PortOptionsEditor::PortOptionsEditor(roamtrace::gpsutils::SerialPortOptions& options, QWidget* parent)
    : PortOptionsEditor(options, parent, PortSourceList::sources(PortSourceList::look()))
{ }

PortOptionsEditor::PortOptionsEditor(
    roamtrace::gpsutils::SerialPortOptions& options, QWidget* parent, const QList<PortSourceList::Source>& sources)
    : QDialog(parent), edited(options)
{
    setWindowTitle(tr("GPS port"));

    port = new QComboBox(this);
    port->setEditable(true);
    // Long names must not widen the dialog past a small screen; the list shows them whole.
    port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    port->setMinimumContentsLength(10);
    for (const auto& source : sources) {
        port->addItem(source.label, source.port);
        port->setItemData(port->count() - 1, source.advice, Qt::ToolTipRole);
    }
    if (port->lineEdit())
        port->lineEdit()->setPlaceholderText(tr("or type a port or address"));
    advice = new QLabel(this);
    advice->setWordWrap(true);
    advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const auto showAdvice = [this] {
        const QString text = chosenPort().isEmpty() || port->currentText() != port->itemText(port->currentIndex())
            ? QString()
            : port->currentData(Qt::ToolTipRole).toString();
        advice->setText(text);
        advice->setVisible(!text.isEmpty());
    };
    connect(port, &QComboBox::currentIndexChanged, this, [this, showAdvice] {
        showAdvice();
        // A name longer than the box shows its beginning, which tells the sources apart.
        if (port->lineEdit())
            port->lineEdit()->setCursorPosition(0);
    });
    connect(port, &QComboBox::editTextChanged, this, showAdvice);
    const int known = port->findData(QString::fromStdString(options.name));
    if (known >= 0)
        port->setCurrentIndex(known);
    else
        port->setEditText(QString::fromStdString(options.name));
    showAdvice();
    if (port->lineEdit())
        port->lineEdit()->setCursorPosition(0);

    // "auto" finds the receiver's rate from its sentences (AutoBaudPort).
    using Options = roamtrace::gpsutils::SerialPortOptions;
    rate = numberBox(this, { Options::RATE_AUTO, 4800, 9600, 19200, 38400, 57600, 115200 }, options.rate);
    rate->setItemText(0, tr("auto"));
    bits = numberBox(this, { 5, 6, 7, 8 }, options.bits);
    stop = numberBox(this, { 1, 2 }, options.stop);

    parity = new QComboBox(this);
    using Opt = roamtrace::gpsutils::SerialPortOptions;
    parity->addItem(tr("None"), Opt::PARITY_NONE);
    parity->addItem(tr("Odd"), Opt::PARITY_ODD);
    parity->addItem(tr("Even"), Opt::PARITY_EVEN);
    parity->addItem(tr("Mark"), Opt::PARITY_MARK);
    parity->addItem(tr("Space"), Opt::PARITY_SPACE);
    parity->setCurrentIndex(std::max(0, parity->findData(options.parity)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(tr("Port:"), port);
    form->addRow(advice);
    // Listening ports hear this machine alone unless an address is named: say which one a
    // boat's network needs, where the port is chosen.
    auto* network = new QLabel(tr("udp://:10110 and tcp-listen://:PORT hear this device only; "
                                  "a boat's network needs udp://0.0.0.0:10110"),
        this);
    network->setObjectName(QStringLiteral("networkHint"));
    network->setWordWrap(true);
    form->addRow(network);
    form->addRow(tr("Baud rate:"), rate);
    form->addRow(tr("Data bits:"), bits);
    form->addRow(tr("Parity:"), parity);
    form->addRow(tr("Stop bits:"), stop);
    form->addRow(buttons);
}

void PortOptionsEditor::accept()
{
    edited.name = chosenPort().toStdString();
    edited.rate = rate->currentData().toInt();
    edited.bits = bits->currentData().toInt();
    edited.parity = parity->currentData().toInt();
    edited.stop = stop->currentData().toInt();
    QDialog::accept();
}

QString PortOptionsEditor::chosenPort() const
{
    const QString text = port->currentText().trimmed();
    // The edit line shows a listed source by its label; anything else was typed.
    if (port->currentIndex() >= 0 && port->currentText() == port->itemText(port->currentIndex()))
        return port->currentData().toString();
    return text;
}

} // namespace ivu
