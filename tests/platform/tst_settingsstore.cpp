/*
 * Checks that settings survive the way through the ini file and that odd contents end in a default
 * or a clamped value. Tests either write raw bytes with WriteRaw() or go through a SettingsStore,
 * then read back with ReadInt() or ReadPlayerSettings() and compare. XDG_CONFIG_HOME has to point
 * to a scratch folder, because the tests delete the settings file and, in one case, the whole
 * folder around it.
 */
#include "platform/PlayerSettings.h"
#include "platform/SettingsStore.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

// The cases share one file on disk. Nothing carries over between them, because init() removes it
// before every test function and every data row.
class TestSettingsStore : public QObject {
    Q_OBJECT
private:
    // Puts the path together without asking SettingsStore, so that FilePath() is compared with an
    // independent answer.
    static QString ConfFile()
    {
        return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
               QStringLiteral("/Tovrand/marvolin.conf");
    }
    // Writes the bytes as they are, past QSettings and its escaping, so a case can hold contents
    // that QSettings itself would not produce.
    static void WriteRaw(const QByteArray& bytes)
    {
        // Opening a file does not create its folder, which is missing on a first run.
        QDir().mkpath(QFileInfo(ConfFile()).path());
        QFile file(ConfFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Flushed before the time is set: bytes still in the buffer would be written later and
        // move the time back to now.
        file.flush();
        // Qt keeps a parsed copy per file and reloads it when size or time differ: make sure
        // every case looks new.
        static int generation = 0;
        // The counter grows with each call, so the first file is dated one second ahead, the
        // second two. Size alone would not do: the files with Value=42 and Value=-3 are both 17
        // bytes long.
        file.setFileTime(QDateTime::currentDateTime().addSecs(++generation),
                         QFileDevice::FileModificationTime);
    }

private Q_SLOTS:
    // A missing file is no problem here, as remove() then just returns false.
    void init() { QFile::remove(ConfFile()); }

    void storesUnderOrganisationAndProgramName()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        QCOMPARE(store.FilePath(), ConfFile());
        QVERIFY(store.WriteInt(QStringLiteral("Setup"), QStringLiteral("SkipForward"), 33));
        QVERIFY(store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"),
                                  QStringLiteral("/a b/skin1.ini")));
        // Read while the first store still exists, so the writes must have reached the disk by the
        // time they returned, not when the store is destroyed.
        QFile file(ConfFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("[Setup]"), text.constData());
        QVERIFY2(text.contains("SkipForward=33"), text.constData());
        // The path stands in the file without quotes or escapes, its space included.
        QVERIFY2(text.contains("mCurrentSkin=/a b/skin1.ini"), text.constData());

        SettingsStore again(QStringLiteral("marvolin"));
        // 20 is the fallback, so getting 33 proves that the value was found.
        QCOMPARE(again.ReadInt(QStringLiteral("Setup"), QStringLiteral("SkipForward"), 20), 33);
        QCOMPARE(again.ReadString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), {}),
                 QStringLiteral("/a b/skin1.ini"));
    }

    void readIntFallsBack_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        // A null array, not merely an empty one, stands for "no file": readIntFallsBack() then
        // skips WriteRaw().
        QTest::newRow("missing file") << QByteArray() << 7;
        QTest::newRow("missing value") << QByteArray("[Setup]\nOther=1\n") << 7;
        QTest::newRow("number") << QByteArray("[Setup]\nValue=42\n") << 42;
        QTest::newRow("negative") << QByteArray("[Setup]\nValue=-3\n") << -3;
        QTest::newRow("text") << QByteArray("[Setup]\nValue=abc\n") << 7;
        // The number must fill the whole value; 12abc is not read as 12.
        QTest::newRow("number then text") << QByteArray("[Setup]\nValue=12abc\n") << 7;
        QTest::newRow("empty") << QByteArray("[Setup]\nValue=\n") << 7;
        // The value exceeds the largest int, 2147483647. It gives the fallback and is neither
        // wrapped nor cut to the limit.
        QTest::newRow("too big") << QByteArray("[Setup]\nValue=99999999999999\n") << 7;
        // The length is passed because the data starts with a zero byte, where a plain C string
        // would end.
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
        // No row stores a 7, so an expected 7 can only come from the fallback.
        QCOMPARE(store.ReadInt(QStringLiteral("Setup"), QStringLiteral("Value"), 7), expected);
    }

    // Each setting of the player as read from the file: numbers and rates out of range are
    // clamped, unreadable ones keep their default.
    void playerSettingRead_data()
    {
        // All columns are text, so that whole numbers, rates and strings fit in one table;
        // playerSettingRead() formats what it read before comparing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        // This row and the next show both ends of the range: 0 is raised to 1, and 9 is lowered to
        // 4.
        QTest::newRow("fast forward 0") << "FastForward"
                                        << "0"
                                        << "1";
        QTest::newRow("fast forward 9") << "FastForward"
                                        << "9"
                                        << "4";
        QTest::newRow("fast backward -3") << "FastBackward"
                                          << "-3"
                                          << "1";
        QTest::newRow("skip forward 0") << "SkipForward"
                                        << "0"
                                        << "1";
        QTest::newRow("skip backward 100000") << "SkipBackward"
                                              << "100000"
                                              << "600";
        // Text that is no number gives the default of 20, not the lower limit of 1 that the 0
        // above ends at.
        QTest::newRow("skip forward text") << "SkipForward"
                                           << "twenty"
                                           << "20";
        QTest::newRow("volume 250") << "Volume"
                                    << "250"
                                    << "100";
        QTest::newRow("volume -1") << "Volume"
                                   << "-1"
                                   << "0";
        QTest::newRow("region 9") << "DvdRegion"
                                  << "9"
                                  << "8";
        QTest::newRow("auto start 5") << "AutoStart"
                                      << "5"
                                      << "1";
        QTest::newRow("full screen 1") << "g_bFullscreen"
                                       << "1"
                                       << "1";
        // Rates are held between 0.1 and 0.9: 0 is raised to the one, 3 in the next row lowered to
        // the other.
        QTest::newRow("slowly 0") << "SlowlyForward"
                                  << "0"
                                  << "0.1";
        QTest::newRow("slowly 3") << "SlowlyBackward"
                                  << "3"
                                  << "0.9";
        // Qt parses inf as a number, yet it counts as unreadable here: the result is the default
        // 0.5, not the upper limit 0.9.
        QTest::newRow("slowly inf") << "SlowlyForward"
                                    << "inf"
                                    << "0.5";
        QTest::newRow("slowly text") << "SlowlyForward"
                                     << "fast"
                                     << "0.5";
        QTest::newRow("slowly third") << "SlowlyForward"
                                      << "0.3333"
                                      << "0.333";
        QTest::newRow("video output") << "VideoOutput"
                                      << "painting"
                                      << "painting";
        QTest::newRow("skin") << "mCurrentSkin"
                              << "/s/small.ini"
                              << "/s/small.ini";
    }
    void playerSettingRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        WriteRaw("[Setup]\n" + name.toUtf8() + "=" + stored.toUtf8() + "\n");
        SettingsStore store(QStringLiteral("marvolin"));
        const PlayerSettings settings = ReadPlayerSettings(store);
        // The same row that drives reading and writing tells where the value lives. A misspelt
        // name in the data gives null and stops at the check below.
        const SettingRow* row = FindSetting(name);
        QVERIFY(row);
        // A row points to its member of PlayerSettings through number, rate or text. The first
        // pointer that is set is used, and text is taken for granted when the other two are null.
        const QString value = row->number ? QString::number(settings.*row->number)
                              : row->rate ? FormatRate(settings.*row->rate)
                                          : settings.*row->text;
        QCOMPARE(value, read);
    }

    // Every setting written is read back as it was; a list of names writes only those.
    void playerSettingsWrittenAndReadBack()
    {
        PlayerSettings changed;
        // Numbers get their own upper limit, which clamping leaves alone. 0.25 is exact in binary,
        // and each text contains its row's name, so two mixed-up text fields would show.
        for (const SettingRow& row : SettingRows()) {
            if (row.number)
                changed.*row.number = int(row.high);
            else if (row.rate)
                changed.*row.rate = 0.25f;
            else
                changed.*row.text = QStringLiteral("/x/") + QLatin1String(row.name);
        }
        {
            SettingsStore store(QStringLiteral("marvolin"));
            // Only two names are given, so the other settings must still read as defaults although
            // changed holds other values for them.
            QVERIFY(WritePlayerSettings(store, changed, {"Volume", "SlowlyForward"}));
            const PlayerSettings partly = ReadPlayerSettings(store);
            QCOMPARE(partly.volume, 100);
            QCOMPARE(partly.slowlyForward, 0.25f);
            QCOMPARE(partly.skipForward, PlayerSettings().skipForward);
            QCOMPARE(partly.videoOutput, PlayerSettings().videoOutput);
            QVERIFY(WritePlayerSettings(store, changed));
        }
        // Opens the file with plain QSettings, to count what was really stored: one key for each
        // row, with none left out and none added.
        QSettings raw(ConfFile(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Setup"));
        QCOMPARE(raw.childKeys().size(), int(SettingRows().size()));
        SettingsStore store(QStringLiteral("marvolin"));
        const PlayerSettings back = ReadPlayerSettings(store);
        for (const SettingRow& row : SettingRows()) {
            // Each row is compared by its own kind; for floats QCOMPARE allows a tiny rounding
            // difference.
            if (row.number)
                QCOMPARE(back.*row.number, changed.*row.number);
            else if (row.rate)
                QCOMPARE(back.*row.rate, changed.*row.rate);
            else
                QCOMPARE(back.*row.text, changed.*row.text);
        }
    }

    void writeFailureIsReported()
    {
        // A plain file where the settings folder belongs: nobody, root included, can write.
        const QString folder = QFileInfo(ConfFile()).path();
        // The folder goes with everything in it, so that a plain file can take its name.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Starts as true, so the test passes only if WriteInt() really returns false.
        bool ok = true;
        {
            SettingsStore store(QStringLiteral("marvolin"));
            ok = store.WriteInt(QStringLiteral("Setup"), QStringLiteral("Volume"), 5);
        }
        // The blocker is removed before the check, since a failing QVERIFY returns at once and
        // would leave it in the way of later tests.
        QFile::remove(folder);
        QVERIFY(!ok);
    }
};

MARVOLIN_TEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
