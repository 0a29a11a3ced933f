#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <string>

namespace ivu {

// A serial device opened by its path (/dev/ttyUSB0, /dev/ttyACM0, /dev/rfcomm0, a
// pseudo-terminal) in raw mode, with plain POSIX termios so that headless tools need no Qt.
// The device is held exclusively (flock and TIOCEXCL): two programs reading one receiver would
// each get half of its sentences. Only character devices are opened: a regular file would be
// read from its start again at every re-opening, and a FIFO or directory is no receiver.
class SerialPort : public roamtrace::gpsutils::GPSPort {
public:
    explicit SerialPort(roamtrace::gpsutils::SerialPortOptions options);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Makes the ports of a SerialGPSConnection with this class.
    static roamtrace::gpsutils::SerialGPSConnection::PortMaker maker();

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override;
    std::string describe() const override { return myOptions.name; }
    void settingInWords(std::string& out, bool brief) const override
    {
        out = std::to_string(myOptions.rate);
        out += brief ? "" : " baud";
    }
    void junkAdviceInWords(std::string& out) const override { out = "check the baud rate"; }

private:
    // termios settings for the options; false with error text when they cannot be met.
    [[nodiscard]] bool configure(std::string& error);

    roamtrace::gpsutils::SerialPortOptions myOptions;
    int myFd = -1;
    int myWakeRead = -1; // a pipe that interrupt() writes to, to end a blocked read
    int myWakeWrite = -1;
};

} // namespace ivu
