#pragma once

#include "roamtrace/gpsutils/GPSPort.h"
#include "roamtrace/gpsutils/SerialPortOptions.h"

#include <string>

namespace ivu {

// A serial device opened by its path (/dev/ttyUSB0, /dev/ttyACM0, /dev/rfcomm0, a
// pseudo-terminal) in raw mode, with plain POSIX termios so that headless tools need no Qt.
// The device is held exclusively (flock and TIOCEXCL): two programs reading one receiver would
// each get half of its sentences.
class SerialPort : public roamtrace::gpsutils::GPSPort {
public:
    explicit SerialPort(roamtrace::gpsutils::SerialPortOptions options);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Makes SerialGPSConnection open its ports with this class.
    static void install();

    bool open(std::string& error) override;
    ReadStatus read(char* b, std::size_t capacity, int timeoutMs, std::size_t& count,
                    std::string& error) override;
    void close() override;
    void interrupt() override;
    std::string describe() const override { return myOptions.name; }

private:
    // termios settings for the options; false with error text when they cannot be met.
    bool configure(std::string& error);

    roamtrace::gpsutils::SerialPortOptions myOptions;
    int myFd = -1;
    int myWakeRead = -1;  // a pipe that interrupt() writes to, to end a blocked read
    int myWakeWrite = -1;
};

} // namespace ivu
