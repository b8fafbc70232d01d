/*
 * Turns an on/off wish into D-Bus calls that keep the session from going idle. Hold records the
 * wish, and Update compares it with what is held, then asks or gives back. An error from the
 * screen saver service leads on to the portal; a success from either returns to Update. mAsking
 * stays set across both attempts, so one request at most is out and a change of wish waits for its
 * answer.
 */
#include "platform/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcInhibit, "marvolin.platform.inhibit")

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
constexpr unsigned kPortalIdle = 8; // the session going idle (the screen saver)
constexpr int kTimeoutMs = 2000;
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString& application, const QString& reason)
    : mApplication(application), mReason(reason), mCalls(std::make_unique<QObject>())
{
}

// mCalls goes first because the handlers tied to it use `this`; the release after it may block for
// up to kTimeoutMs.
ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // The answers still out are dropped with their watchers; what is held is given back.
    mCalls.reset();
    GiveBack(true);
}

void ScreenSaverInhibitor::Hold(bool on)
{
    if (on == mWanted)
        return;
    mWanted = on;
    Update();
}

void ScreenSaverInhibitor::Update()
{
    // Hold(true) then Hold(false) before the answer sends nothing here: the answer sets mHeld, and
    // its own call to Update then finds the wish gone and gives back.
    if (mAsking)
        return; // the answer decides what comes next
    if (mWanted && mHeld == Held::None)
        AskScreenSaver();
    else if (!mWanted && mHeld != Held::None)
        GiveBack(false);
}

void ScreenSaverInhibitor::AskScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcInhibit) << "no session bus; screen saver left alone";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << mApplication << mReason;
    mAsking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), mCalls.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, mCalls.get(), [this, watcher] {
        // Deletion waits for the event loop, so the watcher can still be read below.
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCDebug(lcInhibit) << "screen saver:" << reply.error().message()
                               << "; trying the desktop portal";
            // mAsking stays true here; the portal's handler clears it.
            AskPortal();
            return;
        }
        mAsking = false;
        mCookie = reply.value();
        mHeld = Held::ScreenSaver;
        Update();
    });
}

void ScreenSaverInhibitor::AskPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kPortalInhibit,
                                                       QStringLiteral("Inhibit"));
    // The D-Bus type follows the C++ type, so the flags must stay unsigned to go out as a 32-bit
    // unsigned value.
    call << QString() << kPortalIdle << QVariantMap{{QStringLiteral("reason"), mReason}};
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kTimeoutMs), mCalls.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, mCalls.get(), [this, watcher] {
        watcher->deleteLater();
        mAsking = false;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // Update is not called on this path: with the wish still on, it would ask again at once,
        // and so on without end.
        if (reply.isError()) {
            qCDebug(lcInhibit) << "screen saver inhibit refused:" << reply.error().message();
            return;
        }
        mRequest = reply.value().path();
        mHeld = Held::Portal;
        Update();
    });
}

void ScreenSaverInhibitor::GiveBack(bool wait)
{
    // Cleared before anything is sent, so a second call finds None and the same hold is not
    // released twice.
    const Held held = std::exchange(mHeld, Held::None);
    if (held == Held::None)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call;
    if (held == Held::ScreenSaver) {
        call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << mCookie;
    } else {
        // The portal has no cookie: its hold ends when the request object at mRequest is closed.
        call = QDBusMessage::createMethodCall(kPortal, mRequest,
                                              QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
    }
    // At the end the answer is awaited, so the call has gone before the connection does.
    if (wait)
        bus.call(call, QDBus::Block, kTimeoutMs);
    else
        bus.asyncCall(call, kTimeoutMs);
}
