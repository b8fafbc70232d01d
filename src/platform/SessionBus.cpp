/*
 * Decides from the environment and the file system alone, without connecting, whether there is a
 * session bus, and can set the address that later connections will use.
 */
#include "platform/SessionBus.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray RuntimeFolder()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QByteArray("/run/user/").append(QByteArray::number(::getuid()));
    return runtime;
}
} // namespace

bool HasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // The /run/user fallback of RuntimeFolder() does not count as a bus here; it serves only to
    // build the address below.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return false;
    QByteArray bus = RuntimeFolder();
    bus.append("/bus");
    struct stat status {};
    return ::stat(bus.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

void ForgoSessionBusAutolaunch()
{
    if (HasSessionBus())
        return;
    QByteArray path = RuntimeFolder();
    path.append("/bus");
    // A D-Bus address value: bytes other than these are written %xx.
    QByteArray address("unix:path=");
    // A space becomes "%20" and a newline "%0a", padded to two digits. The uchar cast keeps bytes
    // above 0x7F positive, so 0xC3 gives "%c3".
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '/' || c == '.' ||
                           c == '\\' || c == '*';
        if (plain)
            address.append(c);
        else
            address.append('%').append(
                QByteArray::number(static_cast<uchar>(c), 16).rightJustified(2, '0'));
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}
