#include "runtime/RfcommBindings.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ivu {

namespace {

// The kernel's interface (include/net/bluetooth/rfcomm.h), which no installed header need
// provide.
constexpr int BLUETOOTH_FAMILY = 31; // AF_BLUETOOTH
constexpr int RFCOMM_PROTOCOL = 3; // BTPROTO_RFCOMM
constexpr std::size_t MAX_DEVICES = 256; // RFCOMM_MAX_DEV

struct __attribute__((packed)) BluetoothAddress {
    std::uint8_t b[6]; // least significant byte first
};

struct DeviceInfo {
    std::int16_t id;
    std::uint32_t flags;
    std::uint16_t state;
    BluetoothAddress source;
    BluetoothAddress destination;
    std::uint8_t channel;
};

// The request: a count (std::uint16_t), then that many DeviceInfo, aligned as they are.
constexpr std::size_t LIST_OFFSET = alignof(DeviceInfo) > sizeof(std::uint16_t) ? alignof(DeviceInfo)
                                                                                : sizeof(std::uint16_t);

const unsigned long GET_DEVICE_LIST = _IOR('R', 210, int); // RFCOMMGETDEVLIST

QString addressText(const BluetoothAddress& a)
{
    QString text;
    for (int i = 5; i >= 0; --i)
        text += QStringLiteral("%1%2")
                    .arg(static_cast<int>(a.b[i]), 2, 16, QLatin1Char('0'))
                    .arg(i > 0 ? QStringLiteral(":") : QString());
    return text.toUpper();
}

} // namespace

QList<RfcommBindings::Binding> RfcommBindings::bindings()
{
    QList<Binding> found;
    const int s = ::socket(BLUETOOTH_FAMILY, SOCK_RAW | SOCK_CLOEXEC, RFCOMM_PROTOCOL);
    if (s < 0)
        return found;
    std::vector<unsigned char> buffer(LIST_OFFSET + MAX_DEVICES * sizeof(DeviceInfo));
    const std::uint16_t room = MAX_DEVICES;
    std::memcpy(buffer.data(), &room, sizeof room);
    if (::ioctl(s, GET_DEVICE_LIST, buffer.data()) == 0) {
        std::uint16_t count = 0;
        std::memcpy(&count, buffer.data(), sizeof count);
        for (std::size_t i = 0; i < count && i < MAX_DEVICES; ++i) {
            DeviceInfo d{};
            std::memcpy(&d, buffer.data() + LIST_OFFSET + i * sizeof(DeviceInfo), sizeof d);
            found << Binding{ d.id, addressText(d.destination), d.channel };
        }
    }
    ::close(s);
    return found;
}

} // namespace ivu
