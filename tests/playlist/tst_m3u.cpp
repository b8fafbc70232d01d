/*
 * Checks how play lists are read and written, and how file names pass between bytes and QString.
 * The tests write exact bytes into a temporary folder, run ReadM3u or WriteM3u on them and compare
 * entries or bytes, so line breaks and invalid UTF-8 count too. The folder is shared by the tests
 * of this class and keeps its files from one to the next. The last test covers the conversion on
 * which a byte-exact round trip rests.
 */
#include "platform/PathBytes.h"
#include "playlist/M3u.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestM3u : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mDir;
    // Returns the full path, ready for ReadM3u. Truncate matters because data rows reuse the name
    // list.m3u, and a shorter row would otherwise keep the tail of a longer one.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("list.m3u"))
    {
        QFile file(mDir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return file.fileName();
    }
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("extended")
            << QByteArray("#EXTM3U\r\n#EXTINF:12,A\r\n/m/a.mp3\r\n#EXTINF:-1,B\r\nhttp://h/b\r\n")
            << QStringList{"/m/a.mp3", "http://h/b"};
        // The break that ends the last line starts no further entry: three breaks here give three
        // entries, the middle one empty.
        QTest::newRow("blank line is an entry")
            << QByteArray("/a.mp3\n\n/b.mp3\n") << QStringList{"/a.mp3", "", "/b.mp3"};
        // Only the line break goes; spaces can be part of a file name.
        QTest::newRow("no trimming")
            << QByteArray("  spaced.mp3 \r\n") << QStringList{"  spaced.mp3 "};
        QTest::newRow("last line without break") << QByteArray("/a\n/b") << QStringList{"/a", "/b"};
        QTest::newRow("relative stays relative")
            << QByteArray("music/a.mp3\n") << QStringList{"music/a.mp3"};
        // The mark has to go before the line is tested for '#', or the header would be taken for
        // an entry.
        QTest::newRow("byte-order mark before #EXTM3U")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n/a.mp3\r\n") << QStringList{"/a.mp3"};
        QTest::newRow("byte-order mark before an entry")
            << QByteArray("\xEF\xBB\xBF/a.mp3\n") << QStringList{"/a.mp3"};
        QTest::newRow("only comments") << QByteArray("#EXTM3U\n# nothing\n") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // A carriage return belongs to the break only directly before a line feed; elsewhere it is
        // part of the name.
        QTest::newRow("lone carriage return kept")
            << QByteArray("/a\r/b\n") << QStringList{"/a\r/b"};
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        // Starts with one entry to show that ReadM3u appends to the list instead of replacing it.
        QStringList read{QStringLiteral("kept")};
        QVERIFY(ReadM3u(Write(file), read, nullptr));
        QCOMPARE(read, QStringList{QStringLiteral("kept")} + entries);
    }

    void roundTripKeepsEveryByte()
    {
        // Mixes valid UTF-8, Latin-1 bytes, an empty line, a URL and the bytes FF FE, five entries
        // in all. The breaks are CR LF because WriteM3u writes those; a list with bare line feeds
        // would not come back byte for byte.
        static const char raw[] = "/m/\xc3\x84rger.mp3\r\n/m/latin1-\xe9t\xe9.mp3\r\n\r\nhttp://h/"
                                  "x?a=1&b=2\r\n/m/\xff\xfe.mp3\r\n";
        // The size leaves out the literal's closing zero byte.
        const QByteArray original(raw, sizeof raw - 1);
        QStringList entries;
        QVERIFY(ReadM3u(Write(original), entries, nullptr));
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries[0], QStringLiteral("/m/Ärger.mp3"));
        const QString copy = mDir.filePath(QStringLiteral("copy.m3u"));
        QVERIFY(WriteM3u(copy, entries, nullptr));
        QCOMPARE(Bytes(copy), original);

        // Written over the longer copy, so leftovers of the old content would show. No #EXTM3U
        // line is added, and an empty list gives an empty file, not a blank line.
        QVERIFY(WriteM3u(copy, {QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")}, nullptr));
        QCOMPARE(Bytes(copy), QByteArray("/a.mp3\r\n/b.mp3\r\n"));
        QVERIFY(WriteM3u(copy, {}, nullptr));
        QCOMPARE(Bytes(copy), QByteArray());
    }

    void failures()
    {
        QStringList entries;
        QString error;
        QVERIFY(!ReadM3u(mDir.filePath(QStringLiteral("none.m3u")), entries, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!ReadM3u(mDir.path(), entries, &error)); // a folder
        QVERIFY(entries.isEmpty());
        // A place that cannot be written: the old file is left as it was.
        QDir(mDir.path()).mkpath(QStringLiteral("blocked"));
        // A folder already has the target's name, so no file can take its place.
        QVERIFY(
            !WriteM3u(mDir.filePath(QStringLiteral("blocked")), {QStringLiteral("/x")}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!WriteM3u(mDir.filePath(QStringLiteral("no/such/folder/x.m3u")),
                          {QStringLiteral("/x")}, &error));
    }

    // What is not a list file is refused at once, with the reason: a named pipe (opening it
    // would wait for a writer for good), a link to an endless device, a socket, and a file
    // beyond the bound (sparse, so that it takes no room).
    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "fifo"
                                    << "a named pipe";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "a device";
        QTest::newRow("socket") << "socket"
                                << "a socket";
        QTest::newRow("65 MiB file") << "large"
                                     << "too large";
    }
    void notAFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = mDir.filePath(kind + QStringLiteral(".m3u"));
        const QByteArray name = QFile::encodeName(path);
        // Stays -1 except for the socket row, the only one with a descriptor to close at the end.
        int server = -1;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            // The link itself is harmless; the reader has to judge what it points to.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("socket")) {
            server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // Copies at most one byte less than the array holds, and the struct starts zeroed, so
            // the path stays terminated.
            std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
            QCOMPARE(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else {
            QFile large(path);
            // 65 << 20 is 68157440 bytes. resize sets the length without writing any data.
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(qint64(65) << 20));
        }
        QStringList entries{QStringLiteral("/kept.mp3")};
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!ReadM3u(path, entries, &error));
        // Catches a reader that does refuse the file, but only after working through much of it.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // A refused file must leave entries from earlier lists alone.
        QCOMPARE(entries, QStringList{QStringLiteral("/kept.mp3")});
        if (server >= 0)
            ::close(server);
        // For the link row this removes the link, not the device.
        QFile::remove(path);
    }

    void pathBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QByteArray("/a/b.mp3");
        // Sequences of two, three and four bytes; the last becomes a surrogate pair in the
        // QString.
        QTest::newRow("utf-8") << QByteArray("/\xc3\xa4\xe2\x99\xab\xf0\x9f\x8e\xb5");
        QTest::newRow("latin-1") << QByteArray("/caf\xe9");
        // The first two bytes of a three-byte sequence.
        QTest::newRow("cut sequence") << QByteArray("/a\xe2\x99");
        QTest::newRow("overlong") << QByteArray("/\xc0\xaf");
        // ED B2 80 would decode to U+DC80, a lone surrogate, which valid UTF-8 may not contain.
        QTest::newRow("encoded surrogate") << QByteArray("/\xed\xb2\x80");
        QTest::newRow("all high bytes") << QByteArray("\x80\x81\xfe\xff");
        // Found by the fuzzer: a name that starts with a byte-order mark lost it.
        QTest::newRow("starts with a byte-order mark") << QByteArray("\xef\xbb\xbf#name");
        QTest::newRow("byte-order mark, then a bad byte") << QByteArray("\xef\xbb\xbf\xff");
    }
    // Any bytes must survive the way through QString. Plain QString::fromUtf8 would put U+FFFD for
    // invalid ones, and the name could no longer be used to open its file.
    void pathBytes()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(BytesFromPath(PathFromBytes(bytes)), bytes);
    }
};

MARVOLIN_TEST_MAIN(TestM3u)
#include "tst_m3u.moc"
