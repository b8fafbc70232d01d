// The one table of commands: every skin name leads to its command, keys are unique where they
// act, menu texts carry their keys, what comes from outside is checked, and the help page lists
// every key.
#include "platform/CommandTable.h"

#include "support/TestMain.h"

#include <QFile>
#include <QMenu>
#include <QSet>
#include <QTest>

class TestCommandTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesAndKeysAreUnique()
    {
        // Both sets span the whole table, so a duplicate is caught however far apart its two rows
        // stand.
        QSet<QString> names;
        QSet<int> ids;
        for (const CommandInfo& info : AllCommands()) {
            QVERIFY2(!ids.contains(info.id), qPrintable(QString::number(info.id)));
            ids.insert(info.id);
            // skinName may be null. Such rows are left out, as fromLatin1 would give the same
            // empty name for each and they would look like duplicates.
            if (info.skinName) {
                const QString name = QString::fromLatin1(info.skinName);
                QVERIFY2(!names.contains(name), info.skinName);
                names.insert(name);
                // The lookup by name has to lead back to the very row the name came from.
                QCOMPARE(CommandNamed(name), info.id);
            }
            if (!info.key)
                continue;
            // A key without a place would pass the loop below without a single check, so it is
            // caught here.
            QVERIFY2(info.keyPlaces != 0, info.menuText);
            // Where its key acts, it means this command and no other.
            for (KeyPlace place : {KeyWithNothing, KeyWithFile, KeyWithDisc})
                if (info.keyPlaces & place)
                    QCOMPARE(CommandForKey(QLatin1Char(info.key), place), info.id);
        }
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("command");
        // New buttons a skin can have, and names that are no command's.
        QTest::newRow("root menu") << "ID_DVD_ROOTMENU" << int(ID_DVD_ROOTMENU);
        QTest::newRow("title menu") << "ID_DVD_TITLEMENU" << int(ID_DVD_TITLEMENU);
        QTest::newRow("mute") << "ID_AUDIO_MUTE" << int(ID_AUDIO_MUTE);
        QTest::newRow("repeat") << "ID_PLAYBACK_REPEAT" << int(ID_PLAYBACK_REPEAT);
        // Names are matched by exact case. 0 is the answer for "no command", so a command with id
        // 0 could not be told from a miss.
        QTest::newRow("lower case") << "id_dvd_rootmenu" << 0;
        QTest::newRow("about has no button") << "ID_ABOUT" << 0;
        QTest::newRow("a label") << "TEXT_HINT" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void lookups()
    {
        QFETCH(QString, name);
        QFETCH(int, command);
        QCOMPARE(CommandNamed(name), command);
    }

    void keysWhereTheyAct()
    {
        QCOMPARE(CommandForKey(QLatin1Char('x'), KeyWithFile), int(ID_PLAYBACK_PLAY));
        QCOMPARE(CommandForKey(QLatin1Char('x'), KeyWithNothing), 0);
        QCOMPARE(CommandForKey(QLatin1Char('k'), KeyWithNothing), int(ID_CHANGE_SKIN));
        QCOMPARE(CommandForKey(QLatin1Char(' '), KeyWithDisc), int(ID_FILE_CLOSE));
        // One key can act in one place and mean nothing in another: s steps back in a file but
        // gives 0 with a disc.
        QCOMPARE(CommandForKey(QLatin1Char('s'), KeyWithFile), int(ID_PLAYBACK_STEPBACKWARD));
        QCOMPARE(CommandForKey(QLatin1Char('s'), KeyWithDisc), 0);
        QCOMPARE(CommandForKey(QLatin1Char('o'), KeyWithDisc), int(ID_DVD_ROOTMENU));
        QCOMPARE(CommandForKey(QLatin1Char('o'), KeyWithFile), 0);
        QCOMPARE(CommandForKey(QLatin1Char('='), KeyWithFile), int(ID_AUDIO_VOLUMEUP));
        // Keys keep their case as well: x plays a file, X does nothing.
        QCOMPARE(CommandForKey(QLatin1Char('X'), KeyWithFile), 0);
    }

    void menuTextsAndChecks()
    {
        // A menu shows what follows the tab in its shortcut column. A space would be invisible
        // there, so it is spelled out, and a command without a key gets no tab.
        QCOMPARE(CommandMenuText(ID_DVD_TITLEMENU), QStringLiteral("Title menu\tt"));
        QCOMPARE(CommandMenuText(ID_FILE_CLOSE), QStringLiteral("Close\tSpace"));
        QCOMPARE(CommandMenuText(ID_VIEW_HALFSIZE), QStringLiteral("Half size"));
        QCOMPARE(CommandMenuText(12345), QString());
        QMenu menu;
        QAction* item = AddCommand(menu, ID_AUDIO_MUTE);
        QCOMPARE(item->text(), QStringLiteral("Mute\tu"));
        // The action carries the command id as its data, so a handler can get the command from the
        // action without reading its text.
        QCOMPARE(item->data().toInt(), int(ID_AUDIO_MUTE));
        // What arrives from outside: table ids and the menu-made ranges pass, the rest is 0.
        QCOMPARE(CheckedCommand(ID_PLAYBACK_PLAY), int(ID_PLAYBACK_PLAY));
        QCOMPARE(CheckedCommand(ID_DRIVE_EJECT_FIRST + 3), ID_DRIVE_EJECT_FIRST + 3);
        QCOMPARE(CheckedCommand(ID_SKIN_FIRST + 5), ID_SKIN_FIRST + 5);
        // Offsets count from 0, so kCommandDrives is the first one outside the range, the value an
        // off-by-one check would let through.
        QCOMPARE(CheckedCommand(ID_DRIVE_PLAY_FIRST + kCommandDrives), 0);
        // Filter ids are refused even at the start of their range, unlike the drive and skin ids
        // above.
        QCOMPARE(CheckedCommand(ID_FILTER_FIRST), 0);
        QCOMPARE(CheckedCommand(-1), 0);
        QCOMPARE(CheckedCommand(0x7FFF0000), 0);
    }

    // The help page as built lists every key the table has (its table is written from it).
    void helpPageListsEveryKey()
    {
        QFile page(QFile::decodeName(qgetenv("MARVOLIN_BUILD_DIR")) +
                   QStringLiteral("/help/supportmediatype.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        for (const CommandInfo& info : AllCommands()) {
            if (!info.key)
                continue;
            const QString cell = info.key == ' ' ? QStringLiteral("<td>space</td>")
                                                 : QStringLiteral("<td>%1</td>").arg(info.key);
            QVERIFY2(text.contains(cell), qPrintable(cell));
        }
    }
};

MARVOLIN_TEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
