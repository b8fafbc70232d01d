/*
 * Runs a player window in the test process against plain folders that stand in for disc drives. A
 * test lays out folders under a temporary directory, names them in an environment variable as the
 * drives, starts the window, then sends it commands or calls its disc poll by hand. Results are
 * read back from the play list, the open media or DVD engine, the menus, the emitted commands and
 * the recorded prompts. The drive list can change while the window lives, which is how discs are
 * put in and taken out. Each test starts from a fresh drive directory and a removed settings file,
 * so settings a test needs are written before it starts the window.
 */
#include "app/PlayerWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/SettingsStore.h"
#include "support/Clips.h"
#include "support/Folders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QSignalSpy>

#include <cstring>

// The clips are made once for the whole run; the drives, the store and the window are replaced for
// each test. The prompts and the clock are plain members, so they outlive every window that was
// handed a reference to them.
class TestDiscs : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mClipDir;
    QString mClips;
    // Renewed in init(); replacing it deletes the previous test's folders from the disk.
    std::unique_ptr<QTemporaryDir> mDrives;
    // Records each message in `calls` for the tests to inspect, so its contents must be cleared
    // between tests.
    ScriptedPrompts mPrompts;
    SteadyClock mClock;
    std::unique_ptr<SettingsStore> mStore;
    std::unique_ptr<PlayerWindow> mWindow;

    // A folder that looks like a disc: `files` are relative paths, each a copy of a real clip.
    QString MakeDisc(const QString& name, const QStringList& files)
    {
        const QString root = mDrives->filePath(name);
        // Only names and places make the folder look like a disc: even an .ifo entry gets the
        // bytes of clip.mpg. QFile::copy does not create folders, so the parent path is made
        // first.
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(root + QLatin1Char('/') + file).path());
            QFile::copy(mClips + QStringLiteral("/clip.mpg"), root + QLatin1Char('/') + file);
        }
        // With an empty `files` the loop makes nothing, so this call is what creates the folder.
        // Such a folder serves as a drive with no disc in it.
        QDir().mkpath(root);
        return root;
    }
    // Sets the complete list of drives, replacing the previous one; a root's position is its drive
    // number, counted from 0. Roots are joined with colons, so a path must not contain one. A root
    // may carry a label after an equals sign, as menus() does with "=MOVIE". Calling this again
    // under a running window swaps the discs.
    void UseDrives(const QStringList& roots)
    {
        qputenv("MARVOLIN_DRIVE_ROOTS", QFile::encodeName(roots.join(QLatin1Char(':'))));
    }
    // The play list with the temporary directory cut off, so that it can be compared with fixed
    // text. The extra 1 drops the slash: with drives under /tmp/x, "/tmp/x/d/MPEGAV/AVSEQ01.DAT"
    // becomes "d/MPEGAV/AVSEQ01.DAT".
    QStringList Names() const
    {
        QStringList names;
        for (const QString& entry : mWindow->PlayList())
            names << entry.mid(mDrives->path().size() + 1);
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        mClips = MakeClips(mClipDir);
        // A failure here makes Qt Test skip all the test functions, since none could fill its
        // discs without the clip.
        QVERIFY(!mClips.isEmpty());
    }
    void init()
    {
        mDrives = std::make_unique<QTemporaryDir>();
        UseDrives({});
        // Must come before the store is created, so that a value another test wrote, such as
        // AutoStart = 1, is not read back.
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                      QStringLiteral("/Tovrand/marvolin.conf"));
        mStore = std::make_unique<SettingsStore>(QStringLiteral("marvolin"));
        mPrompts.calls.clear();
    }
    // Called by each test once its drives are named and its settings written; a signal spy can
    // only be attached after it, when the window exists.
    void StartPlayer()
    {
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
    }
    void cleanup()
    {
        // The window was built with a reference to the store, so it has to go first. Qt Test calls
        // cleanup() after a failed test too, so nothing of it reaches the next one.
        mWindow.reset();
        mStore.reset();
    }

    void trackDiscs_data()
    {
        // `files` are relative to the disc's root, while `list` starts with "d/", the folder name
        // trackDiscs() gives the disc. In the gap row tracks 1, 2 and 4 exist, and only 1 and 2
        // are expected.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("video cd") << QStringList{"MPEGAV/AVSEQ01.DAT", "MPEGAV/AVSEQ02.DAT",
                                                 "MPEGAV/AVSEQ03.DAT", "MPEGAV/AVSEQ04.DAT"}
                                  << QStringList{"d/MPEGAV/AVSEQ01.DAT", "d/MPEGAV/AVSEQ02.DAT",
                                                 "d/MPEGAV/AVSEQ03.DAT", "d/MPEGAV/AVSEQ04.DAT"};
        QTest::newRow("gap stops the list")
            << QStringList{"MPEGAV/AVSEQ01.DAT", "MPEGAV/AVSEQ02.DAT", "MPEGAV/AVSEQ04.DAT"}
            << QStringList{"d/MPEGAV/AVSEQ01.DAT", "d/MPEGAV/AVSEQ02.DAT"};
        QTest::newRow("music tracks")
            << QStringList{"MPEGAV/MUSIC01.DAT", "MPEGAV/MUSIC02.DAT"}
            << QStringList{"d/MPEGAV/MUSIC01.DAT", "d/MPEGAV/MUSIC02.DAT"};
        QTest::newRow("super video cd")
            << QStringList{"MPEG2/AVSEQ01.MPG", "MPEG2/AVSEQ02.MPG"}
            << QStringList{"d/MPEG2/AVSEQ01.MPG", "d/MPEG2/AVSEQ02.MPG"};
        QTest::newRow("svcd music")
            << QStringList{"MPEG2/MUSIC01.MPG"} << QStringList{"d/MPEG2/MUSIC01.MPG"};
        QTest::newRow("lower-case names")
            << QStringList{"mpegav/avseq01.dat", "mpegav/avseq02.dat"}
            << QStringList{"d/mpegav/avseq01.dat", "d/mpegav/avseq02.dat"};
    }
    void trackDiscs()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, list);
        UseDrives({MakeDisc(QStringLiteral("d"), files)});
        StartPlayer();
        mWindow->SendCommand(ID_PLAY_DISK);
        QCOMPARE(Names(), list);
        QCOMPARE(mWindow->CurrentIndex(), 0);
        QVERIFY(mWindow->Media());
        // CurrentIndex() alone would not show that the opened file is really the one the list
        // marks as current.
        QCOMPARE(mWindow->Media()->FileName(), mWindow->PlayList().constFirst());
        QVERIFY(mWindow->FindButton(QStringLiteral("ID_PLAYBACK_PLAY"))->isEnabled());
        // Any prompt at all fails the row, and its text becomes the failure message.
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
    }

    // A Video CD whose first track does not open: said once, and the next track plays; with no
    // track that opens, nothing is left enabled. (The buttons stayed enabled with nothing open,
    // and the next track was not tried.)
    void vcdTrackThatFails_data()
    {
        QTest::addColumn<bool>("secondPlays");
        QTest::newRow("the next track plays") << true;
        QTest::newRow("no track plays") << false;
    }
    void vcdTrackThatFails()
    {
        QFETCH(bool, secondPlays);
        const QString root = MakeDisc(QStringLiteral("d"), {QStringLiteral("MPEGAV/AVSEQ01.DAT"),
                                                            QStringLiteral("MPEGAV/AVSEQ02.DAT")});
        // The damaged tracks keep their names but hold 64 KiB of one repeated byte, so they can be
        // found on the disc yet not opened as video. When the second is to play, only the first is
        // overwritten.
        for (const char* track : {"/MPEGAV/AVSEQ01.DAT", "/MPEGAV/AVSEQ02.DAT"}) {
            if (secondPlays && std::strcmp(track, "/MPEGAV/AVSEQ02.DAT") == 0)
                continue;
            QFile damaged(root + QLatin1String(track));
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(64 * 1024, '\x5a'));
        }
        UseDrives({root});
        StartPlayer();
        mWindow->SendCommand(ID_PLAY_DISK);
        if (secondPlays) {
            // The step to the next track may come after SendCommand() has returned, so the test
            // runs the event loop for up to 10 seconds until the second file is the open one.
            QTRY_VERIFY_WITH_TIMEOUT(mWindow->Media() &&
                                         mWindow->Media()->FileName() ==
                                             root + QStringLiteral("/MPEGAV/AVSEQ02.DAT"),
                                     10000);
            QCOMPARE(mWindow->CurrentIndex(), 1);
            QVERIFY(mWindow->FindButton(QStringLiteral("ID_PLAYBACK_PLAY"))->isEnabled());
            QCOMPARE(mPrompts.calls.size(), 1);
        } else {
            // One message for each of the two tracks. The further half second would expose a
            // third, as would come from trying the list over again.
            QTRY_COMPARE_WITH_TIMEOUT(mPrompts.calls.size(), 2, 10000);
            QTest::qWait(500);
            QCOMPARE(mPrompts.calls.size(), 2);
            QVERIFY(!mWindow->Media());
            QVERIFY(!mWindow->FindButton(QStringLiteral("ID_PLAYBACK_PLAY"))->isEnabled());
        }
        QVERIFY(mPrompts.calls.constFirst().text.startsWith(QStringLiteral("Cannot play")));
    }

    void firstDiscFoundWins()
    {
        // The DVD folder is the first drive and the Video CD the second, so the result shows that
        // order in the drive list decides.
        const QString dvd =
            MakeDisc(QStringLiteral("dvd"), {QStringLiteral("video_ts/video_ts.ifo")});
        const QString vcd = MakeDisc(QStringLiteral("vcd"), {QStringLiteral("MPEGAV/AVSEQ01.DAT")});
        UseDrives({dvd, vcd});
        StartPlayer();
        // Attached after the start, so commands from starting up are not counted and at(0) is the
        // first one PlayInsertedDisc() causes.
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        mWindow->PlayInsertedDisc();
        QCOMPARE(mWindow->CurrentFile(), dvd + QStringLiteral("/video_ts/video_ts.ifo"));
        QVERIFY(mWindow->PlayList().isEmpty());
        QTRY_VERIFY(!commands.isEmpty());
        QCOMPARE(commands.at(0).at(0).toInt(), int(ID_FILE_SELECTDISC));
        // From the open menu, the second drive plays what it holds.
        mWindow->SendCommand(ID_DRIVE_PLAY_FIRST + 1);
        QCOMPARE(Names(), QStringList{QStringLiteral("vcd/MPEGAV/AVSEQ01.DAT")});
    }

    void autoStartPlaysANewDiscOnce()
    {
        // Written before StartPlayer(), because the check that the poll is running comes straight
        // after the start.
        mStore->WriteInt(QStringLiteral("Setup"), QStringLiteral("AutoStart"), 1);
        const QString empty = MakeDisc(QStringLiteral("empty"), {});
        const QString vcd = MakeDisc(QStringLiteral("vcd"), {QStringLiteral("MPEGAV/AVSEQ01.DAT")});
        UseDrives({empty});
        StartPlayer();
        QVERIFY(mWindow->DiscPollRunning());
        // The poll is called directly instead of waiting for its timer, so each call is one known
        // look at the drives.
        mWindow->OnDiscPoll();
        QVERIFY(!mWindow->Media());

        UseDrives({vcd}); // the disc goes in
        mWindow->OnDiscPoll();
        QVERIFY(mWindow->Media());
        mWindow->SendCommand(ID_FILE_CLOSE);
        mWindow->OnDiscPoll(); // still the same disc: not again
        QVERIFY(!mWindow->Media());

        UseDrives({empty}); // out for a poll, then back in
        // This poll has to see the empty drive. Without it the next one would find the same disc
        // as before and leave it alone.
        mWindow->OnDiscPoll();
        UseDrives({vcd});
        mWindow->OnDiscPoll();
        QVERIFY(mWindow->Media());

        // Play disc starts it again whenever asked.
        mWindow->SendCommand(ID_FILE_CLOSE);
        mWindow->SendCommand(ID_PLAY_DISK);
        QVERIFY(mWindow->Media());

        // With auto start off nothing starts by itself.
        mWindow->SendCommand(ID_FILE_CLOSE);
        mWindow->SendCommand(ID_AUTOSTART);
        mWindow->OnDiscPoll();
        QVERIFY(!mWindow->Media());
    }

    // A DVD plays from the second drive. A disc appearing in the first one meanwhile does
    // not close it; ejecting the DVD's own drive closes it before the door opens.
    void dvdStaysUntilItsOwnDriveOpens()
    {
        mStore->WriteInt(QStringLiteral("Setup"), QStringLiteral("AutoStart"), 1);
        const QString empty = MakeDisc(QStringLiteral("empty"), {});
        const QString vcd = MakeDisc(QStringLiteral("vcd"), {QStringLiteral("MPEGAV/AVSEQ01.DAT")});
        const QString dvd = mDrives->filePath(QStringLiteral("dvd"));
        // The DVD engine needs a real disc structure, so a prepared VIDEO_TS is copied here
        // instead of using MakeDisc(), which would fill it with video clips.
        QVERIFY(CopyFolder(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                               QStringLiteral("/main/VIDEO_TS"),
                           dvd + QStringLiteral("/VIDEO_TS")));
        UseDrives({empty, dvd});
        StartPlayer();
        mWindow->OnDiscPoll();
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->Dvd(), 10000);
        // Kept to compare identity later: the same pointer shows that the engine was not closed
        // and replaced by another.
        DvdEngine* playing = mWindow->Dvd();

        UseDrives({vcd, dvd}); // a disc goes into the other drive
        mWindow->OnDiscPoll();
        // Gives a wrong switch to the new disc time to happen before the checks that nothing
        // changed.
        QTest::qWait(500);
        QCOMPARE(mWindow->Dvd(), playing);
        QVERIFY(!mWindow->Media());

        // Drive numbers count from 0, so 1 is the second root, the DVD's. The very next check
        // needs no wait: the DVD must be closed when this call returns.
        mWindow->ToggleDriveDoor(1);
        QVERIFY(!mWindow->Dvd());
        // The closed DVD does not bring the disc that came meanwhile.
        mWindow->OnDiscPoll();
        QTest::qWait(500);
        QVERIFY(!mWindow->Media());
    }

    void menus()
    {
        const QString first = MakeDisc(QStringLiteral("d1"), {});
        const QString second = MakeDisc(QStringLiteral("d2"), {});
        // The text after the equals sign is the disc's label, expected after the bracketed path in
        // the menus; the first drive has none.
        UseDrives({first, second + QStringLiteral("=MOVIE")});
        StartPlayer();
        std::unique_ptr<QMenu> open = mWindow->BuildOpenMenu();
        QStringList texts;
        QList<int> ids;
        // Flattens the menu into two parallel lists. An action without data yields 0 from toInt(),
        // so the separators and the Skins, Eject and Playback entries are expected as 0 in `ids`.
        for (QAction* action : open->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            ids << action->data().toInt();
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("Open files"), QStringLiteral("-"),
                                     QStringLiteral("Open [%1/]").arg(first),
                                     QStringLiteral("Open [%1/] MOVIE").arg(second),
                                     QStringLiteral("-"), QStringLiteral("Skins"),
                                     QStringLiteral("Homepage"), QStringLiteral("Help"),
                                     QStringLiteral("&About"), QStringLiteral("E&xit"),
                                     // After the menu's own items: what had no way in.
                                     QStringLiteral("-"), QStringLiteral("Open address..."),
                                     QStringLiteral("Auto start"), QStringLiteral("Loop list"),
                                     // And what only the normal skin's buttons gave.
                                     QStringLiteral("-"), QStringLiteral("Play list"),
                                     QStringLiteral("Close list"), QStringLiteral("Eject"),
                                     QStringLiteral("Play disc"), QStringLiteral("Settings..."),
                                     QStringLiteral("Minimize"), QStringLiteral("Playback")}));
        QCOMPARE(ids, (QList<int>{ID_FILE_SELECTDISC,
                                  0,
                                  ID_DRIVE_PLAY_FIRST,
                                  ID_DRIVE_PLAY_FIRST + 1,
                                  0,
                                  0,
                                  ID_WEBSITE,
                                  ID_POPUP_HELP,
                                  ID_ABOUT,
                                  ID_FILE_EXIT,
                                  0,
                                  ID_FILE_OPENURL,
                                  ID_AUTOSTART,
                                  IDC_BUTTON1_FILELIST_LOOP,
                                  0,
                                  ID_OPEN_PLAYLIST,
                                  IDC_BUTTON_CLOSE_PLAYLIST,
                                  0,
                                  ID_PLAY_DISK,
                                  ID_SETUP,
                                  ID_BUTTON_MINIMIZE,
                                  0}));
        // Eject holds every drive.
        QMenu* ejectItems = open->actions().at(17)->menu();
        // Positions count from 0 in the list checked above, with its two drive entries: 17 is
        // Eject, 12 Auto start, 13 Loop list. An item added before them shifts these numbers.
        QVERIFY(ejectItems);
        QCOMPARE(ejectItems->actions().size(), 2);
        QCOMPARE(ejectItems->actions().at(1)->data().toInt(), ID_DRIVE_EJECT_FIRST + 1);
        // The switches show their state, and the menu's items change it.
        const QList<QAction*> actions = open->actions();
        // The starting state of auto start is not assumed; the later check only asks that the
        // command has reversed it. Loop list, in contrast, must start unchecked.
        const bool autoStart = actions.at(12)->isChecked();
        QVERIFY(actions.at(12)->isCheckable());
        QVERIFY(!actions.at(13)->isChecked());
        mWindow->SendCommand(ID_AUTOSTART);
        mWindow->SendCommand(IDC_BUTTON1_FILELIST_LOOP);
        // The menu is built anew to read the changed states. The assignment destroys the first
        // menu, so `actions` and `ejectItems` must not be used after this.
        open = mWindow->BuildOpenMenu();
        QCOMPARE(open->actions().at(12)->isChecked(), !autoStart);
        QVERIFY(open->actions().at(13)->isChecked());
        std::unique_ptr<QMenu> eject = mWindow->BuildEjectMenu();
        // This menu has one entry ahead of the drives, so they stand at 1 and 2, while in the
        // Eject submenu above the second drive stands at 1.
        QCOMPARE(eject->actions().size(), 3);
        QCOMPARE(eject->actions().at(1)->text(), QStringLiteral("[%1/]").arg(first));
        QCOMPARE(eject->actions().at(2)->text(), QStringLiteral("[%1/] MOVIE").arg(second));
        QCOMPARE(eject->actions().at(2)->data().toInt(), int(ID_DRIVE_EJECT_FIRST + 1));
    }

    void ejectButtonAndDoorErrors()
    {
        const QString vcd = MakeDisc(QStringLiteral("vcd"), {QStringLiteral("MPEGAV/AVSEQ01.DAT")});
        UseDrives({vcd});
        StartPlayer();
        mWindow->SendCommand(ID_PLAY_DISK);
        QVERIFY(mWindow->Media());
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        // One drive: the eject button works it at once, no menu.
        mWindow->OnEjectClick(QPoint(10, 10));
        // The command need not have arrived when OnEjectClick() returns, so the event loop runs
        // until the spy has it. Its number is the first eject command plus drive 0.
        QTRY_VERIFY(!commands.isEmpty());
        QCOMPARE(commands.at(0).at(0).toInt(), int(ID_DRIVE_EJECT_FIRST));
        // Its disc was playing: the source closed and the list emptied before the door.
        QVERIFY(!mWindow->Media());
        QVERIFY(mWindow->PlayList().isEmpty());
        // The door counts as open although the eject failed. That remembered state, not the
        // outcome, makes the next eject command a closing one.
        QVERIFY(mWindow->DriveDoorOpen(0));
        // A folder has no door: the failure is said, and the next press tries to close.
        QCOMPARE(mPrompts.BoxTexts(), QStringList{QStringLiteral("Can not eject CDROM!")});
        QCOMPARE(mPrompts.calls[0].caption, QStringLiteral("Error"));
        mWindow->SendCommand(ID_DRIVE_EJECT_FIRST);
        QVERIFY(!mWindow->DriveDoorOpen(0));
        QCOMPARE(mPrompts.BoxTexts().constLast(), QStringLiteral("Can not close CDROM!"));

        // Without drives the eject button does nothing.
        UseDrives({});
        // Empties the spy so that the last check sees only what the click without drives causes;
        // the short wait lets a posted command arrive first.
        commands.clear();
        mWindow->OnEjectClick(QPoint(10, 10));
        QTest::qWait(20);
        QVERIFY(commands.isEmpty());
    }
};

MARVOLIN_TEST_MAIN(TestDiscs)
#include "tst_discs.moc"
