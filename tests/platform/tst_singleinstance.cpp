/*
 * Checks the byte format of a request and the socket that carries it from one start of the program
 * to another. The decode tests work on byte arrays alone; the server tests claim the Primary role,
 * send raw bytes through SendRaw and compare the answer byte with the HandOver signals counted by
 * a spy. The server object lives on the test's own thread, so its events are handled only while
 * that thread processes them. Tests that claim use instance names of their own, which keeps their
 * sockets apart.
 */
#include "platform/SingleInstance.h"
#include "support/TestMain.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Talks to the server from another thread, as another process would; returns the answer byte
// ('A', 'R') or 0 when the server closed without one.
char SendRaw(const QString& path, const QByteArray& bytes)
{
    // Stays 0 if the connection fails or nothing arrives in time, so a missing answer differs from
    // both 'A' and 'R'.
    char answer = 0;
    // The lambda refers to path, bytes and answer in this stack frame, which holds only because
    // the loop below does not leave before the thread has ended.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return;
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        // The answer may already have come in while the write was awaited; waitForReadyRead alone
        // would then wait for further data. The 5 s also bound how long the server may take to
        // give up on a peer.
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000))
            socket.getChar(&answer);
    }));
    thread->start();
    // A plain wait() would stall both sides: the server shares this thread and could not read the
    // request. Once wait returns true the thread has finished, so answer can be read without a
    // lock.
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    return answer;
}

// Builds the 12 bytes before the body: eight of magic, then the length, highest byte first. The
// length is not checked against anything, so a test can announce more or less than it sends.
// Header(3) ends in 00 00 00 03, Header(1u << 30) in 40 00 00 00.
QByteArray Header(quint32 length)
{
    QByteArray out("MRVLNOPN");
    out.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8));
    out.append(char(length));
    return out;
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Incomplete is for input that further bytes could still turn into a request, Bad for input
    // that none can mend.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("parse");
        QTest::addColumn<QStringList>("files");
        using P = SingleInstance::Parse;
        const QString longName = QString(5000, QLatin1Char('x'));
        const QStringList none;
        QTest::newRow("path") << SingleInstance::EncodeRequest({QStringLiteral("/m/a b.mp3")})
                              << int(P::Done) << QStringList{QStringLiteral("/m/a b.mp3")};
        QTest::newRow("raise only") << SingleInstance::EncodeRequest({}) << int(P::Done) << none;
        QTest::newRow("non-latin")
            << SingleInstance::EncodeRequest({QStringLiteral("/m/Ärger ♫.ogg")}) << int(P::Done)
            << QStringList{QStringLiteral("/m/Ärger ♫.ogg")};
        QTest::newRow("long name whole")
            << SingleInstance::EncodeRequest({longName}) << int(P::Done) << QStringList{longName};
        const QStringList three = {QStringLiteral("/m/1.mp3"), QStringLiteral("http://h/2"),
                                   QStringLiteral("/m/3 x.ogg")};
        QTest::newRow("several, in order")
            << SingleInstance::EncodeRequest(three) << int(P::Done) << three;
        QTest::newRow("empty") << QByteArray() << int(P::Incomplete) << none;
        // Five bytes that match the start of the magic leave the outcome open, whereas "GET /"
        // below differs at its first byte.
        QTest::newRow("half header") << QByteArray("MRVLN") << int(P::Incomplete) << none;
        QTest::newRow("short body") << Header(10) + "abc" << int(P::Incomplete) << none;
        QTest::newRow("bad magic") << QByteArray("GET / HTTP/1.0\r\n") << int(P::Bad) << none;
        // Refused on the announced length alone: no body follows, and yet the result is not
        // Incomplete.
        QTest::newRow("oversized")
            << Header(SingleInstance::kMaxNameBytes + 1) << int(P::Bad) << none;
        QTest::newRow("trailing bytes") << Header(3) + "abcd" << int(P::Bad) << none;
        // A zero byte separates names. The explicit size 3 is needed, as QByteArray would
        // otherwise end the literal at that zero.
        QTest::newRow("two names") << Header(3) + QByteArray("a\0b", 3) << int(P::Done)
                                   << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("an empty name between")
            << Header(4) + QByteArray("a\0\0b", 4) << int(P::Bad) << none;
        QTest::newRow("a name ending the list empty")
            << Header(2) + QByteArray("a\0", 2) << int(P::Bad) << none;
        QTest::newRow("not utf-8") << Header(2) + "\xff\xfe" << int(P::Bad) << none;
    }
    // Rows that are not Done expect an empty list, so names met before the error, such as the "a"
    // in "a\0\0b", must not be left in the output.
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, parse);
        QFETCH(QStringList, files);
        QStringList decoded;
        QCOMPARE(int(SingleInstance::DecodeRequest(bytes, &decoded)), parse);
        QCOMPARE(decoded, files);
    }

    void serverAnswersOnlyWellFormedRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<char>("answer");
        QTest::addColumn<int>("handOvers");
        QTest::newRow("file") << SingleInstance::EncodeRequest({QStringLiteral("/x.mp3")}) << 'A'
                              << 1;
        QTest::newRow("raise") << SingleInstance::EncodeRequest({}) << 'A' << 1;
        QTest::newRow("garbage") << QByteArray("hello there") << 'R' << 0;
        QTest::newRow("oversized") << Header(1u << 30) << 'R' << 0;
        // The peer connects and sends nothing, so the server has to end the wait itself, and
        // within the 5 s that SendRaw allows.
        QTest::newRow("silent peer") << QByteArray() << 'R' << 0;
        QTest::newRow("cut short") << Header(100) + "abc" << 'R' << 0;
    }
    void serverAnswersOnlyWellFormedRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(char, answer);
        QFETCH(int, handOvers);
        SingleInstance server(QStringLiteral("marvolin-t1"));
        QCOMPARE(server.Claim({}), SingleInstance::Role::Primary);
        // Attached after Claim, so that only the request sent below is counted.
        QSignalSpy spy(&server, &SingleInstance::HandOver);
        QCOMPARE(SendRaw(server.SocketPath(), bytes), answer);
        // One more pass delivers a HandOver that is still queued when the answer byte has already
        // reached the client.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), handOvers);
        if (handOvers) {
            QStringList expected;
            SingleInstance::DecodeRequest(bytes, &expected);
            QCOMPARE(spy.at(0).at(0).toStringList(), expected);
        }
    }

    void socketIsPrivateToTheUser()
    {
        SingleInstance server(QStringLiteral("marvolin-t2"));
        QCOMPARE(server.Claim({}), SingleInstance::Role::Primary);
        const QFileInfo socket(server.SocketPath());
        QCOMPARE(socket.path(), QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(socket.path()).constData(), &st), 0);
        QCOMPARE(st.st_uid, ::geteuid());
        // The mask 077 picks the rights of group and others: 0700 gives 0, while 0755 would give
        // 055.
        QCOMPARE(st.st_mode & 077, 0u);
        QCOMPARE(::stat(QFile::encodeName(server.SocketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & 077, 0u);
    }

    void sharedRuntimeFolderIsNotUsed()
    {
        // A runtime folder that others can write to is not trusted: a private one replaces it.
        QTemporaryDir open;
        ::chmod(QFile::encodeName(open.path()).constData(), 0777);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // Only the constructor runs with the open folder in the environment. The old value is back
        // before the first check, because a failing QCOMPARE returns at once and would leave later
        // tests with the changed one.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
        SingleInstance server(QStringLiteral("marvolin-t3"));
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(server.Claim({}), SingleInstance::Role::Primary);
        QVERIFY(!server.SocketPath().startsWith(open.path()));
        struct stat st {};
        const QString folder = QFileInfo(server.SocketPath()).path();
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 077, 0u);
        QCOMPARE(st.st_uid, ::geteuid());
    }

    void staleSocketDoesNotBlockTheNextStart()
    {
        // What a crashed run leaves behind: a socket file nobody listens on.
        SingleInstance probe(QStringLiteral("marvolin-t4"));
        // The probe never claims; it only tells which path its name leads to, and the second
        // object below has the same name and so the same path.
        const QByteArray path = QFile::encodeName(probe.SocketPath());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // bind creates the file, and close does not remove it. Without a listen in between, a
        // connection to it is refused.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(probe.SocketPath()));

        SingleInstance next(QStringLiteral("marvolin-t4"));
        // With nobody to take the file name over, the new start must become Primary itself; the
        // request after it shows that the socket really answers.
        QCOMPARE(next.Claim({QStringLiteral("/x.mp3")}), SingleInstance::Role::Primary);
        QSignalSpy spy(&next, &SingleInstance::HandOver);
        QCOMPARE(SendRaw(next.SocketPath(), SingleInstance::EncodeRequest({})), 'A');
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
    }
};

MARVOLIN_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
