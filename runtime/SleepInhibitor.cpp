#include "runtime/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

namespace ivu {

namespace {

QDBusMessage inhibit(QDBusConnection& bus, const QString& mode)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QString::fromLatin1(SleepInhibitor::WHO)
         << QString::fromLatin1(SleepInhibitor::WHY) << mode;
    return bus.call(call, QDBus::Block, 5000);
}

} // namespace

bool SleepInhibitor::acquire()
{
    myNewProblem = false;
    if (myFd >= 0)
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    QString why;
    if (!bus.isConnected()) {
        why = bus.lastError().message();
    } else {
        for (const QString& mode : { QStringLiteral("block"), QStringLiteral("delay") }) {
            const QDBusMessage reply = inhibit(bus, mode);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
                if (fd.isValid()) {
                    // The reply's descriptor closes with it: ours is a copy kept until release.
                    myFd = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                    if (myFd >= 0) {
                        myMode = mode;
                        return true;
                    }
                }
                why = QStringLiteral("logind gave no inhibitor");
                break;
            }
            why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
            // Only a refusal of "block" is worth a "delay"; no logind answers neither.
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.AccessDenied") &&
                reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
                break;
        }
    }
    myProblem = QStringLiteral("The device may sleep during a recording: it could not be kept awake (%1)")
                    .arg(why.isEmpty() ? QStringLiteral("no logind on the system bus") : why);
    myNewProblem = !mySaid;
    mySaid = true;
    return false;
}

void SleepInhibitor::release()
{
    if (myFd >= 0)
        ::close(myFd);
    myFd = -1;
    myMode.clear();
}

} // namespace ivu
