/*
 * Asks the desktop's screen-saver service over D-Bus to hold off, and later withdraws the request
 * with the cookie it got back. The constructor sets mActive only after a usable reply, and
 * Release() sends nothing without it. Both calls block the calling thread, for up to two seconds
 * each.
 */
#include "platform/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInhibit, "marvolin.platform.inhibit")

namespace {
const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";
constexpr int kTimeoutMs = 2000;
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString& application, const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcInhibit) << "no session bus; screen saver left alone";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    call << application << reason;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    // A reply without arguments carries no cookie, and constFirst() below needs one to be there.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcInhibit) << "screen saver inhibit refused:" << reply.errorMessage();
        return;
    }
    mCookie = reply.arguments().constFirst().toUInt();
    mActive = true;
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    Release();
}

void ScreenSaverInhibitor::Release()
{
    if (!mActive)
        return;
    // Cleared before the bus is tried, so a second Release(), such as the destructor's after an
    // explicit one, sends nothing.
    mActive = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("UnInhibit"));
    call << mCookie;
    bus.call(call, QDBus::Block, kTimeoutMs);
}
