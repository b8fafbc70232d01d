#include "platform/SettingsStore.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QFile>

class TestSettingsStore : public QObject {
    Q_OBJECT
private:
    static QString ConfFile()
    {
        return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
               QStringLiteral("/Tovrand/marvolin.conf");
    }
    static void WriteRaw(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(ConfFile()).path());
        QFile file(ConfFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.flush();
        // Qt keeps a parsed copy per file and reloads it when size or time differ: make sure
        // every case looks new.
        static int generation = 0;
        file.setFileTime(QDateTime::currentDateTime().addSecs(++generation),
                         QFileDevice::FileModificationTime);
    }

private Q_SLOTS:
    void init() { QFile::remove(ConfFile()); }

    void storesUnderOrganisationAndProgramName()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        QCOMPARE(store.FilePath(), ConfFile());
        QVERIFY(store.WriteInt(QStringLiteral("Setup"), QStringLiteral("SkipForward"), 33));
        QVERIFY(store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"),
                                  QStringLiteral("/a b/skin1.ini")));
        QFile file(ConfFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("[Setup]"), text.constData());
        QVERIFY2(text.contains("SkipForward=33"), text.constData());
        QVERIFY2(text.contains("mCurrentSkin=/a b/skin1.ini"), text.constData());

        SettingsStore again(QStringLiteral("marvolin"));
        QCOMPARE(again.ReadInt(QStringLiteral("Setup"), QStringLiteral("SkipForward"), 20), 33);
        QCOMPARE(again.ReadString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), {}),
                 QStringLiteral("/a b/skin1.ini"));
    }

    void readIntFallsBack_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing file") << QByteArray() << 7;
        QTest::newRow("missing value") << QByteArray("[Setup]\nOther=1\n") << 7;
        QTest::newRow("number") << QByteArray("[Setup]\nValue=42\n") << 42;
        QTest::newRow("negative") << QByteArray("[Setup]\nValue=-3\n") << -3;
        QTest::newRow("text") << QByteArray("[Setup]\nValue=abc\n") << 7;
        QTest::newRow("number then text") << QByteArray("[Setup]\nValue=12abc\n") << 7;
        QTest::newRow("empty") << QByteArray("[Setup]\nValue=\n") << 7;
        QTest::newRow("too big") << QByteArray("[Setup]\nValue=99999999999999\n") << 7;
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[[[=\x01\n\x80\x81", 12) << 7;
        QTest::newRow("wrong section") << QByteArray("[Other]\nValue=5\n") << 7;
    }
    void readIntFallsBack()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, expected);
        if (!file.isNull())
            WriteRaw(file);
        SettingsStore store(QStringLiteral("marvolin"));
        QCOMPARE(store.ReadInt(QStringLiteral("Setup"), QStringLiteral("Value"), 7), expected);
    }

    void writeFailureIsReported()
    {
        // A plain file where the settings folder belongs: nobody, root included, can write.
        const QString folder = QFileInfo(ConfFile()).path();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        bool ok = true;
        {
            SettingsStore store(QStringLiteral("marvolin"));
            ok = store.WriteInt(QStringLiteral("Setup"), QStringLiteral("Volume"), 5);
        }
        QFile::remove(folder);
        QVERIFY(!ok);
    }
};

MARVOLIN_TEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
