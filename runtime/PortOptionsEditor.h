#pragma once

#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "runtime/PortSourceList.h"

#include <QDialog>

class QComboBox;
class QLabel;

namespace ivu {

// The serial port options editor: port name (the sources this machine offers, by their names,
// or typed), baud rate, data bits, parity and stop bits. A source that needs a step first (a
// receiver to bind) says it below the choice. OK writes the choices into the options object it
// was given.
class PortOptionsEditor : public QDialog {
    Q_OBJECT
public:
    // Offers the sources PortSourceList finds on this machine.
    PortOptionsEditor(roamtrace::gpsutils::SerialPortOptions& options, QWidget* parent);
    PortOptionsEditor(
        roamtrace::gpsutils::SerialPortOptions& options, QWidget* parent, const QList<PortSourceList::Source>& sources);

    QComboBox* portBox() const { return port; }
    QComboBox* rateBox() const { return rate; }
    QComboBox* bitsBox() const { return bits; }
    QComboBox* parityBox() const { return parity; }
    QComboBox* stopBox() const { return stop; }
    QLabel* adviceLabel() const { return advice; }
    // The port name the choice stands for: a listed source's port, or the text typed.
    QString chosenPort() const;

    void accept() override;

private:
    roamtrace::gpsutils::SerialPortOptions& edited;
    QComboBox* port;
    QComboBox* rate;
    QComboBox* bits;
    QComboBox* parity;
    QComboBox* stop;
    QLabel* advice;
};

} // namespace ivu
