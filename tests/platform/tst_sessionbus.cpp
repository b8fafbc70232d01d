#include "platform/SessionBus.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

// Where the player looks for the desktop's session bus before Qt asks for it, and what it does
// without one: else libdbus forks and runs dbus-launch from the starting player (which hung a
// start).
class TestSessionBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foundOnlyWhereOneIs_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("bus"); // what $XDG_RUNTIME_DIR/bus is
        QTest::addColumn<bool>("found");
        QTest::newRow("named in the environment")
            << QByteArray("unix:path=/nowhere") << "none" << true;
        QTest::newRow("the user bus's socket") << QByteArray() << "socket" << true;
        QTest::newRow("a plain file in its place") << QByteArray() << "file" << false;
        QTest::newRow("neither") << QByteArray() << "none" << false;
        QTest::newRow("no runtime folder") << QByteArray() << "no folder" << false;
    }
    void foundOnlyWhereOneIs()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, bus);
        QFETCH(bool, found);
        const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir runtime;
        QLocalServer server;
        const QString path = runtime.filePath(QStringLiteral("bus"));
        if (bus == QLatin1String("socket")) {
            QVERIFY(server.listen(path));
        } else if (bus == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        if (bus == QLatin1String("no folder"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const bool result = HasSessionBus();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        QCOMPARE(result, found);
    }

    // Without a bus, the address names the user bus's usual socket (written as an address,
    // a space as %20), so that a connection fails there at once; one already named stays.
    void autolaunchForgone()
    {
        const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir parent;
        const QString runtime = parent.filePath(QStringLiteral("run time"));
        QVERIFY(QDir().mkpath(runtime));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        ForgoSessionBusAutolaunch();
        const QByteArray forgone = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere");
        ForgoSessionBusAutolaunch();
        const QByteArray kept = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        QCOMPARE(forgone,
                 QByteArray("unix:path=") + QFile::encodeName(parent.path()) + "/run%20time/bus");
        QCOMPARE(kept, QByteArray("unix:path=/elsewhere"));
    }
};

MARVOLIN_TEST_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
