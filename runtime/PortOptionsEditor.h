#pragma once

#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <QDialog>

class QComboBox;

namespace ivu {

// The serial port options editor: port name (the system's ports, or typed), baud rate, data
// bits, parity and stop bits. OK writes the choices into the options object it was given.
class PortOptionsEditor : public QDialog {
    Q_OBJECT
public:
    PortOptionsEditor(roamtrace::gpsutils::SerialPortOptions& options, QWidget* parent);

    QComboBox* portBox() const { return port; }
    QComboBox* rateBox() const { return rate; }
    QComboBox* bitsBox() const { return bits; }
    QComboBox* parityBox() const { return parity; }
    QComboBox* stopBox() const { return stop; }

    void accept() override;

private:
    roamtrace::gpsutils::SerialPortOptions& edited;
    QComboBox* port;
    QComboBox* rate;
    QComboBox* bits;
    QComboBox* parity;
    QComboBox* stop;
};

} // namespace ivu
