#include "app/DisplayText.h"
#include "app/PlayerWindow.h"
#include "gstreamer/Gst.h"
#include "media/MediaEngine.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/SettingsStore.h"
#include "playlist/M3u.h"
#include "playlist/PlaylistDialog.h"
#include "skin/ProfileFile.h"
#include "skin/SkinFile.h"
#include "skin/SkinSlider.h"
#include "support/Clips.h"
#include "support/Folders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <functional>
#include <mutex>
#include <set>

#include <signal.h>

// How a slow open is given up.
enum EndOpen { CloseButton, StopButton, OtherEntry, HandedOver };

// How long the window went without answering: a timer that ticks every 20 ms notes the longest
// gap between its ticks, counted from its first tick.
class Deafness {
public:
    Deafness()
    {
        mTick.setInterval(20);
        QObject::connect(&mTick, &QTimer::timeout, &mTick, [this] {
            if (mTicked)
                mLongest = std::max(mLongest, clock.elapsed() - mLast);
            mTicked = true;
            mLast = clock.elapsed();
        });
        clock.start();
    }
    void Start() { mTick.start(); }
    void Stop() { mTick.stop(); }
    // Measured afresh from the next tick.
    void Restart()
    {
        mLongest = 0;
        mTicked = false;
        mTick.start();
    }
    qint64 Longest() const { return mLongest; }
    QElapsedTimer clock;

private:
    QTimer mTick;
    qint64 mLast = 0;
    qint64 mLongest = 0;
    bool mTicked = false;
};

class TestSources : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mDir;
    QString mClips;
    ScriptedPrompts mPrompts;
    SteadyClock mClock;
    std::unique_ptr<SettingsStore> mStore;
    std::unique_ptr<PlayerWindow> mWindow;

    QString Clip(const char* name) const { return mClips + QLatin1Char('/') + QLatin1String(name); }
    QString Label(const char* name) const
    {
        return mWindow->FindLabel(QString::fromLatin1(name))->Text();
    }
    bool Enabled(const char* name) const
    {
        return mWindow->FindButton(QString::fromLatin1(name))->isEnabled();
    }

    // As a drag from a file manager ends: the drag enters, then drops.
    static void drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        mClips = MakeClips(mDir);
        QVERIFY(!mClips.isEmpty());
    }
    void init()
    {
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                      QStringLiteral("/Tovrand/marvolin.conf"));
        mStore = std::make_unique<SettingsStore>(QStringLiteral("marvolin"));
        mPrompts.calls.clear();
        mPrompts.openAnswers.clear();
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
        mWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    }
    void cleanup()
    {
        mWindow.reset();
        mStore.reset();
    }

    void displayTexts_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("stop");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("slider");
        const qint64 s = 10000000;
        QTest::newRow("45 of 90 minutes") << 2700 * s << 5400 * s << "00:45:00     01:30:00" << 300;
        QTest::newRow("start") << qint64(0) << 2 * s << "00:00:00     00:00:02" << 0;
        QTest::newRow("unknown length") << 75 * s << qint64(0) << "00:01:15     00:00:00" << 0;
        QTest::newRow("long") << 36001 * s << 90000 * s << "10:00:01     25:00:00" << 240;
    }
    void displayTexts()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, stop);
        QFETCH(QString, line);
        QFETCH(int, slider);
        QCOMPARE(TimeLine(current / 10000000, stop / 10000000), line);
        QCOMPARE(SliderPositionOf(current, stop), slider);
        if (stop)
            QVERIFY(qAbs(SeekTargetOf(stop, slider) - current) <= stop / 600);
    }

    void songNames()
    {
        QCOMPARE(DisplayNameOf(QStringLiteral("/music/a.mp3")), QStringLiteral("a.mp3"));
        QCOMPARE(DisplayNameOf(QStringLiteral("http://radio.example/live")),
                 QStringLiteral("http://radio.example/live"));
        QCOMPARE(DisplayNameOf(QStringLiteral("mms://x/y")), QStringLiteral("mms://x/y"));
        QCOMPARE(DisplayNameOf(QStringLiteral("/media/cdrom/VIDEO_TS/VIDEO_TS.IFO")),
                 QStringLiteral("/media/cdrom/"));
        QCOMPARE(DisplayNameOf(QString()), QString());
        QCOMPARE(MediaStatusWord(0), QStringLiteral("STOP"));
        QCOMPARE(MediaStatusWord(3), QStringLiteral("OPEN"));
        QCOMPARE(DvdStatusWord(0), QStringLiteral("OPEN"));
        QCOMPARE(DvdStatusWord(6), QStringLiteral("OPEN"));
        QCOMPARE(DvdStatusWord(4), QStringLiteral("PLAY"));
        QCOMPARE(FolderOf(QStringLiteral("/a/b.mpg")), QStringLiteral("/a/"));
        QCOMPARE(FolderOf(QStringLiteral("b.mpg")), QString());
    }

    void dvdLineAndProhibitedTime()
    {
        QCOMPARE(DvdPositionText(2, 5, false),
                 QStringLiteral("DVD            TITLE: 2  CHAPTER: 5"));
        QCOMPARE(DvdPositionText(12, 3, true),
                 QStringLiteral("DVD            TITLE: 12 CHAPTER: 3 PROHIBITED"));
        ManualClock clock(1000);
        PlayerWindow window(*mStore, mPrompts, clock, testsupport::BuildDir());
        QVERIFY(!window.ProhibitedRecently());
        window.NoteProhibited();
        clock.Advance(5000);
        QVERIFY(window.ProhibitedRecently());
        clock.Advance(1);
        QVERIFY(!window.ProhibitedRecently());
    }

    // One volume: every way of changing it moves the slider by the same step, the engine
    // plays at the slider's level, the next clip starts there and the setting keeps it (the
    // keys and menu items stepped the engine alone, and the next clip went back to the slider).
    // A long film left part way is offered to go on from there the next time, in this run and
    // the next; a short clip is not. The right-click menu's "Recent" lists what was played,
    // newest first, and opens it.
    // The sound track and the subtitle chosen for a film are kept from run to run: written
    // beside the film in the recent files, and taken again when it next opens.
    void trackChoicesKeptFromRunToRun()
    {
        const QString film = mDir.filePath(QStringLiteral("two tracks.mkv"));
        const QString srt = mDir.filePath(QStringLiteral("words.srt"));
        {
            QFile subtitles(srt);
            QVERIFY(subtitles.open(QIODevice::WriteOnly));
            subtitles.write("1\n00:00:00,500 --> 00:00:05,500\nWORDS\n\n");
        }
        if (!QFile::exists(film))
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                       {"-nostdin",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc=size=160x120:rate=10:duration=6",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:duration=6",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=1000:duration=6",
                                        "-i",
                                        srt,
                                        "-map",
                                        "0",
                                        "-map",
                                        "1",
                                        "-map",
                                        "2",
                                        "-map",
                                        "3",
                                        "-c:v",
                                        "mpeg4",
                                        "-c:a",
                                        "libvorbis",
                                        "-c:s",
                                        "srt",
                                        "-disposition:s:0",
                                        "default",
                                        film}),
                     0);
        const auto opened = [&] {
            return mWindow->Media() && mWindow->Media()->FileName() == film &&
                   mWindow->Media()->State() == MediaEngine::Running &&
                   mWindow->Media()->AudioTrackNames().size() == 2 &&
                   mWindow->Media()->SubtitleNames().size() == 1;
        };
        mWindow->OnHandOver({film});
        QTRY_VERIFY_WITH_TIMEOUT(opened(), 10000);
        QCOMPARE(mWindow->Media()->CurrentAudioTrack(), 0);
        QCOMPARE(mWindow->Media()->CurrentSubtitle(), 0);
        mWindow->Media()->OnVideoCommand(MediaEngine::kAudioTrackFirst + 1);
        mWindow->Media()->OnVideoCommand(MediaEngine::kSubtitleFirst); // Off
        QCOMPARE(mWindow->Media()->CurrentAudioTrack(), 1);
        QCOMPARE(mWindow->Media()->CurrentSubtitle(), -1);
        mWindow->SendCommand(ID_FILE_CLOSE);
        const SettingsStore written(QStringLiteral("marvolin"));
        QCOMPARE(written.ReadString(QStringLiteral("Recent"), QStringLiteral("File0"), {}), film);
        QCOMPARE(written.ReadInt(QStringLiteral("Recent"), QStringLiteral("Audio0"), -9), 1);
        QCOMPARE(written.ReadInt(QStringLiteral("Recent"), QStringLiteral("Subtitle0"), -9), -1);

        // The next run.
        mWindow.reset();
        mStore = std::make_unique<SettingsStore>(QStringLiteral("marvolin"));
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
        mWindow->show();
        mWindow->OnHandOver({film});
        QTRY_VERIFY_WITH_TIMEOUT(opened(), 10000);
        QCOMPARE(mWindow->Media()->CurrentAudioTrack(), 1);
        QCOMPARE(mWindow->Media()->CurrentSubtitle(), -1);
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
    }

    void recentFilesGoOnWhereLeft()
    {
        const QString film = mDir.filePath(QStringLiteral("long talk.wav"));
        if (!QFile::exists(film))
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                        QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:sample_rate=8000:"
                                                       "duration=240"),
                                        film}),
                     0);
        const auto playing = [&](const QString& file) {
            return mWindow->Media() && mWindow->Media()->FileName() == file &&
                   mWindow->Media()->State() == MediaEngine::Running;
        };
        const auto seconds = [&] { return mWindow->Media()->CurrentPosition() / 10000000; };
        mWindow->OnHandOver({film});
        QTRY_VERIFY_WITH_TIMEOUT(playing(film), 10000);
        mWindow->Media()->SeekTo(std::int64_t(100) * 10000000);
        QTRY_VERIFY(seconds() >= 100);
        mWindow->OnHandOver({Clip("clip.wav")}); // a short clip, left half way
        QTRY_VERIFY_WITH_TIMEOUT(playing(Clip("clip.wav")), 10000);
        QTest::qWait(1000);
        mWindow->SendCommand(ID_FILE_CLOSE);
        QVERIFY(mPrompts.calls.isEmpty());

        // The next run: the menu lists both, the newest first.
        mWindow.reset();
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
        mWindow->show();
        std::unique_ptr<QMenu> menu = mWindow->BuildOpenMenu();
        QMenu* recent = nullptr;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QLatin1String("Recent"))
                recent = a->menu();
        QVERIFY(recent);
        QStringList names;
        for (QAction* a : recent->actions())
            names << a->text();
        QCOMPARE(names, (QStringList{QStringLiteral("clip.wav"), QStringLiteral("long talk.wav")}));
        // Chosen there: the film asks to go on from where it was left; Yes goes there.
        mPrompts.boxAnswers = {int(MessageBoxAnswers::IDYES)};
        mWindow->SendCommand(recent->actions().at(1)->data().toInt());
        QTRY_VERIFY_WITH_TIMEOUT(playing(film), 10000);
        QCOMPARE(mPrompts.BoxTexts(),
                 QStringList{QStringLiteral("Continue \"long talk.wav\" from 00:01:40?")});
        QTRY_VERIFY(seconds() >= 99);
        QVERIFY(seconds() < 110);
        // No: from the start. The short clip asks nothing.
        mPrompts.calls.clear();
        mPrompts.boxAnswers = {int(MessageBoxAnswers::IDNO)};
        mWindow->OnHandOver({film});
        QTRY_VERIFY_WITH_TIMEOUT(playing(film) && mPrompts.calls.size() == 1, 10000);
        QTest::qWait(500);
        QVERIFY(seconds() < 5);
        mPrompts.calls.clear();
        mWindow->OnHandOver({Clip("clip.wav")});
        QTRY_VERIFY_WITH_TIMEOUT(playing(Clip("clip.wav")), 10000);
        QVERIFY(mPrompts.calls.isEmpty());
        mWindow->SendCommand(ID_FILE_CLOSE);
        mPrompts.boxAnswers.clear();
    }

    // The region road as a user meets it: a region-2 disc with the player on region 1 is
    // refused, the change is offered, and once accepted the disc plays and the player keeps
    // region 2; the next start opens the disc with no error.
    void regionChangePlaysTheDisc()
    {
        mWindow.reset();
        mStore->WriteInt(QStringLiteral("Setup"), QStringLiteral("DvdRegion"), 1);
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
        mWindow->show();
        mPrompts.boxAnswers = {int(MessageBoxAnswers::IDOK), int(MessageBoxAnswers::IDYES)};
        const QString disc =
            QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QStringLiteral("/region2");
        drop(mWindow.get(), {QUrl::fromLocalFile(disc)});
        QTRY_VERIFY_WITH_TIMEOUT(
            mWindow->Dvd() && mWindow->Dvd()->InMenu() && mWindow->Dvd()->StillOn(), 15000);
        QCOMPARE(mPrompts.calls.size(), 2);
        QCOMPARE(mPrompts.calls[1].caption, QStringLiteral("Region"));
        QCOMPARE(mWindow->DvdRegion(), 2);
        QCOMPARE(SettingsStore(QStringLiteral("marvolin"))
                     .ReadInt(QStringLiteral("Setup"), QStringLiteral("DvdRegion"), -1),
                 2);
        mWindow->SendCommand(ID_FILE_CLOSE);
        drop(mWindow.get(), {QUrl::fromLocalFile(disc)});
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->Dvd() && mWindow->Dvd()->StillOn(), 15000);
        QCOMPARE(mPrompts.calls.size(), 2);
        mPrompts.boxAnswers.clear();
    }

    void oneVolume_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("step");
        QTest::newRow("+ key") << "+" << 5;
        QTest::newRow("- key") << "-" << -5;
        QTest::newRow("= key (+ unshifted)") << "=" << 5;
        QTest::newRow("arrow up") << "up" << 5;
        QTest::newRow("arrow down in the video window") << "video down" << -5;
        QTest::newRow("wheel over the volume slider") << "slider wheel" << 5;
        QTest::newRow("wheel over the video") << "video wheel" << -5;
        QTest::newRow("keyboard volume key") << "volume key" << 5;
    }
    void oneVolume()
    {
        QFETCH(QString, way);
        QFETCH(int, step);
        mWindow->SetVolume(50);
        drop(mWindow.get(), {QUrl::fromLocalFile(Clip("clip.avi"))});
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->Media() && mWindow->Media()->Window() &&
                                     mWindow->Media()->Window()->isVisible(),
                                 10000);
        VideoWindow* video = mWindow->Media()->Window();
        auto wheel = [](QWidget* target, int delta) {
            const QPoint at(target->width() / 2, target->height() / 2);
            QWheelEvent event(at, target->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        };
        if (way.size() == 1)
            QTest::keyClick(mWindow.get(), way.at(0).toLatin1());
        else if (way == QLatin1String("up"))
            QTest::keyClick(mWindow.get(), Qt::Key_Up);
        else if (way == QLatin1String("video down"))
            QTest::keyClick(video->Scroller(), Qt::Key_Down);
        else if (way == QLatin1String("slider wheel"))
            wheel(mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME")), 120);
        else if (way == QLatin1String("video wheel"))
            wheel(video->Scroller()->viewport(), -120);
        else
            QTest::keyClick(mWindow.get(), Qt::Key_VolumeUp);
        const int level = 50 + step;
        QTRY_COMPARE(mWindow->GetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME")), level);
        QCOMPARE(mWindow->Volume(), level);
        QCOMPARE(mWindow->Media()->AudioVolume(), VolumeFromLevel(level / 100.0f));

        drop(mWindow.get(), {QUrl::fromLocalFile(Clip("clip.mp3"))});
        QTRY_VERIFY_WITH_TIMEOUT(
            mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.mp3"), 10000);
        QCOMPARE(mWindow->Media()->AudioVolume(), VolumeFromLevel(level / 100.0f));
        QCOMPARE(mWindow->GetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME")), level);
        mWindow->OnDestroy();
        SettingsStore reread(QStringLiteral("marvolin"));
        QCOMPARE(reread.ReadInt(QStringLiteral("Setup"), QStringLiteral("Volume"), -1), level);
    }

    // Every command that does something has a way in for a user of the skin: an item of a
    // menu as built (the player's, a file's, a disc's) or a button of that skin, with the
    // source it acts on open. Keys do not count: nothing shows them. A skin of another maker
    // may have no more than Play and Exit.
    void everyCommandHasAWayIn_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("normal skin") << "/skin/skin1.ini";
        QTest::newRow("small skin") << "/skin/small.ini";
        QTest::newRow("a skin with only Play and Exit") << QString();
    }
    void everyCommandHasAWayIn()
    {
        QFETCH(QString, skin);
        std::set<int> buttons;
        if (skin.isEmpty()) {
            buttons = {ID_PLAYBACK_PLAY, ID_FILE_EXIT};
        } else {
            const SkinDescription description = ReadSkinDescription(
                ProfileFile(QFile::decodeName(qgetenv("MARVOLIN_SOURCE_DIR")) + skin));
            QVERIFY(!description.buttons.empty());
            for (const ButtonEntry& button : description.buttons)
                buttons.insert(CommandFromSkinName(button.name));
        }
        // What a user can reach with `menus` built: their items (enabled only, if asked) and
        // the skin's buttons.
        const auto reach = [&](std::vector<std::unique_ptr<QMenu>> menus, bool enabledOnly) {
            std::set<int> reachable = buttons;
            std::function<void(QMenu&)> collect = [&](QMenu& menu) {
                for (QAction* action : menu.actions()) {
                    if (action->menu())
                        collect(*action->menu());
                    else if (action->data().isValid() && (action->isEnabled() || !enabledOnly))
                        reachable.insert(action->data().toInt());
                }
            };
            for (const auto& menu : menus)
                collect(*menu);
            return reachable;
        };
        const auto menus = [](auto... built) {
            std::vector<std::unique_ptr<QMenu>> list;
            (list.push_back(std::move(built)), ...);
            return list;
        };
        auto skins = std::make_unique<QMenu>();
        mWindow->FillSkinMenu(*skins);
        const std::set<int> nothingOpen =
            reach(menus(mWindow->BuildOpenMenu(), std::move(skins)), true);

        drop(mWindow.get(), {QUrl::fromLocalFile(Clip("clip.avi"))});
        QTRY_VERIFY(mWindow->Media() && mWindow->Media()->Window());
        const std::set<int> video =
            reach(menus(mWindow->BuildOpenMenu(), mWindow->Media()->BuildVideoMenu()), false);
        drop(mWindow.get(), {QUrl::fromLocalFile(Clip("clip.mp3"))});
        QTRY_VERIFY(mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.mp3"));
        QTRY_VERIFY(mWindow->Media()->State() == MediaEngine::Running);
        const std::set<int> sound = reach(menus(mWindow->BuildOpenMenu()), true);
        mWindow->SendCommand(ID_FILE_CLOSE);
        drop(mWindow.get(), {QUrl::fromLocalFile(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                                                 QStringLiteral("/main"))});
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->Dvd(), 10000);
        const std::set<int> disc =
            reach(menus(mWindow->BuildOpenMenu(), mWindow->Dvd()->BuildDvdMenu()), false);
        mWindow->SendCommand(ID_FILE_CLOSE);

        QStringList unreachable;
        const auto need = [&](const std::set<int>& ways, const CommandInfo& info,
                              const char* with) {
            if (!ways.count(info.id))
                unreachable << QStringLiteral("%1 (%2)").arg(QLatin1String(info.menuText),
                                                             QLatin1String(with));
        };
        for (const CommandInfo& info : AllCommands()) {
            // Skin buttons without an effect, and the help page's second id.
            if (info.id == BUTTON_PLAYLIST || info.id == BUTTON_NEXTTRACK ||
                info.id == BUTTON_PREVTRACK || info.id == ID_HELP_PAGE)
                continue;
            if (info.handlers & ByFileEngine)
                need(video, info, "a video");
            if (info.handlers & ByDiscEngine)
                need(disc, info, "a disc");
            if (info.handlers == ByPlayer) {
                std::set<int> anywhere = nothingOpen;
                anywhere.insert(video.begin(), video.end());
                anywhere.insert(disc.begin(), disc.end());
                need(anywhere, info, "the player");
            }
        }
        // A sound file has no picture to right-click: its transport and sound are items of the
        // player's own menu, usable.
        for (int id : {ID_PLAYBACK_PAUSE, ID_PLAYBACK_STOP, ID_PLAYBACK_FASTFORWARD,
                       ID_PLAYBACK_FASTBACKWARD, ID_JUMP_FORWARD, ID_JUMP_BACKWARD,
                       ID_PLAYBACK_NEXTCHAPTER, ID_PLAYBACK_PREVIOUSCHAPTER, ID_PLAYBACK_REPEAT,
                       ID_AUDIO_MUTE, ID_AUDIO_VOLUMEUP, ID_AUDIO_VOLUMEDOWN, ID_AUDIO_LEFT})
            need(sound, *FindCommand(id), "a sound file");
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1String(", "))));
    }

    // Files, lists, folders and addresses dropped on the player replace the list and the first
    // entry plays; dropped on the play-list window they are added to the list.
    void drops()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/songs");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QVERIFY(QFile::copy(Clip("clip.mp3"), folder + QStringLiteral("/a.mp3")));
        QVERIFY(QFile::copy(Clip("clip.ogg"), folder + QStringLiteral("/inner/b.ogg")));
        const QString list = dir.path() + QStringLiteral("/list.m3u");
        {
            QFile m3u(list);
            QVERIFY(m3u.open(QIODevice::WriteOnly));
            m3u.write("#EXTM3U\nsongs/a.mp3\nhttp://radio.example/stream\n");
        }
        drop(mWindow.get(), {QUrl::fromLocalFile(Clip("clip.wav")), QUrl::fromLocalFile(list)});
        QCOMPARE(mWindow->PlayList().Entries(),
                 (QStringList{Clip("clip.wav"), QStringLiteral("songs/a.mp3"),
                              QStringLiteral("http://radio.example/stream")}));
        // The list's relative entry plays from the list's folder.
        QCOMPARE(mWindow->PlayList().PathOf(1), folder + QStringLiteral("/a.mp3"));
        QTRY_VERIFY(mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav"));

        // A folder: its media files, found below it; the old list is gone.
        drop(mWindow.get(), {QUrl::fromLocalFile(folder)});
        QStringList found = mWindow->PlayList().Entries();
        found.sort();
        QCOMPARE(found, (QStringList{folder + QStringLiteral("/a.mp3"),
                                     folder + QStringLiteral("/inner/b.ogg")}));
        QTRY_VERIFY(mWindow->Media() &&
                    mWindow->Media()->FileName() == mWindow->PlayList().PathOf(0));

        // A folder holding a VIDEO_TS folder is its disc.
        const QString disc =
            QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QStringLiteral("/main");
        mWindow->SendCommand(ID_FILE_CLOSE);
        drop(mWindow.get(), {QUrl::fromLocalFile(disc)});
        QCOMPARE(mWindow->PlayList().Entries(),
                 QStringList{disc + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")});
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->Dvd(), 10000);
        mWindow->SendCommand(ID_FILE_CLOSE);

        // On the play-list window: added after what is there.
        mWindow->SendCommand(ID_OPEN_PLAYLIST);
        PlaylistDialog* playlist = mWindow->Playlist();
        QVERIFY(playlist);
        const qsizetype before = mWindow->PlayList().size();
        drop(playlist, {QUrl::fromLocalFile(Clip("clip.ogg")),
                        QUrl(QStringLiteral("https://radio.example/other"))});
        QCOMPARE(mWindow->PlayList().size(), before + 2);
        QCOMPARE(mWindow->PlayList().Entries().mid(before),
                 (QStringList{Clip("clip.ogg"), QStringLiteral("https://radio.example/other")}));
        QCOMPARE(playlist->List()->topLevelItemCount(), int(before + 2));
        // Nothing a list can take (no URLs): refused.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDropEvent refused(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(playlist, &refused);
        QCOMPARE(mWindow->PlayList().size(), before + 2);

        // The open window follows changes of the list from outside: a hand-over, the open
        // dialog's files.
        const auto shown = [&] {
            QStringList texts;
            for (int i = 0; i < playlist->List()->topLevelItemCount(); ++i)
                texts << playlist->List()->topLevelItem(i)->text(0);
            return texts;
        };
        mWindow->OnHandOver({Clip("clip.wav")});
        QTRY_COMPARE(shown(), QStringList{Clip("clip.wav")});
        mPrompts.openAnswers << QStringList{Clip("clip.mp3"), Clip("clip.ogg")};
        mWindow->SendCommand(ID_FILE_CLOSE);
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QTRY_COMPARE(shown(), (QStringList{Clip("clip.mp3"), Clip("clip.ogg")}));
        mWindow->SendCommand(ID_FILE_CLOSE);
        playlist->close();
    }

    // Two later starts handed over before the window has run the first one's open (two
    // starts at once): the first file opens, the second waits next in the play list; nothing
    // is lost and no dialog opens that nobody asked for.
    void twoHandOversAtOnce()
    {
        mWindow->OnHandOver({Clip("clip.wav")});
        mWindow->OnHandOver({Clip("clip.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(
            mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav"), 10000);
        QCOMPARE(mWindow->PlayList().Entries(), (QStringList{Clip("clip.wav"), Clip("clip.mp3")}));
        QTest::qWait(300);
        QCOMPARE(mWindow->Media()->FileName(), Clip("clip.wav"));
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        mWindow->SendCommand(ID_PLAYBACK_NEXTCHAPTER);
        QTRY_VERIFY_WITH_TIMEOUT(
            mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.mp3"), 10000);
        mWindow->SendCommand(ID_FILE_CLOSE);
    }

    void multipleSelectionPlaysTheFirst()
    {
        mPrompts.openAnswers << QStringList{Clip("clip.wav"), Clip("clip.mp3"), Clip("clip.ogg")};
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls[0].text, QStringLiteral("Open Media Files..."));
        QCOMPARE(mPrompts.calls[0].filters.size(), 6);
        QVERIFY(
            mPrompts.calls[0].filters[0].startsWith(QStringLiteral("Media Files (all types) (")));
        for (const char* kind :
             {"*.mkv", "*.webm", "*.ts", "*.m2ts", "*.m4a", "*.flac", "*.opus", "*.mka", "*.png"})
            QVERIFY2(mPrompts.calls[0].filters[0].contains(QLatin1String(kind) + u' ') ||
                         mPrompts.calls[0].filters[0].contains(QLatin1String(kind) + u')'),
                     kind);
        QCOMPARE(mWindow->PlayList().Entries(),
                 (QStringList{Clip("clip.wav"), Clip("clip.mp3"), Clip("clip.ogg")}));
        QCOMPARE(mWindow->CurrentIndex(), 0);
        QVERIFY(mWindow->Media());
        QCOMPARE(mWindow->Media()->FileName(), Clip("clip.wav"));
        QVERIFY(Enabled("ID_PLAYBACK_PLAY"));
        QVERIFY(Enabled("ID_JUMP_FORWARD"));
        QTRY_COMPARE(Label("ID_PLAYBACK_STATUS"), QStringLiteral("PLAY"));
        QCOMPARE(Label("ID_SONG_NAME"), QStringLiteral("clip.wav"));
        QVERIFY(Label("ID_PLAYBACK_TIME").endsWith(QStringLiteral("     00:00:02")));

        // At the end of the clip the next entry opens by itself.
        QTRY_VERIFY_WITH_TIMEOUT(
            mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.mp3"), 8000);
        QCOMPARE(mWindow->CurrentIndex(), 1);

        // A cancelled dialog changes nothing.
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QCOMPARE(mWindow->PlayList().size(), 3);
        QCOMPARE(mWindow->Media()->FileName(), Clip("clip.mp3"));

        // Space closes the source and keeps the list; the display goes back to zeros.
        QTest::keyClick(mWindow.get(), Qt::Key_Space);
        QTRY_VERIFY(!mWindow->Media());
        QCOMPARE(mWindow->PlayList().size(), 3);
        mWindow->RefreshDisplay();
        QCOMPARE(Label("ID_PLAYBACK_TIME"), QStringLiteral("00:00:00     00:00:00"));
        QCOMPARE(Label("ID_SONG_NAME"), QString());
        QCOMPARE(Label("ID_PLAYBACK_STATUS"), QString());
        QVERIFY(!Enabled("ID_PLAYBACK_PLAY"));
    }

    // The video window's menu is open when the clip ends: the next entry waits until the menu
    // has closed, since the code after the menu still uses the engine that opened it.
    void videoMenuOpenWhenTheClipEnds()
    {
        mPrompts.openAnswers << QStringList{Clip("clip.mpg"), Clip("clip.wav")};
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        MediaEngine* first = mWindow->Media();
        QVERIFY(first);
        bool sameWhileOpen = false;
        bool menuOpen = false;
        // The clip lasts 2 s; the menu is closed after 3.5 s, as a user pressing Escape.
        QTimer::singleShot(3500, this, [&] {
            sameWhileOpen = mWindow->Media() == first;
            if (QWidget* menu = QApplication::activePopupWidget()) {
                menuOpen = true;
                menu->close();
            }
        });
        first->ShowVideoMenu(QPoint(40, 40));
        QVERIFY(menuOpen);
        QVERIFY(sameWhileOpen);
        QTRY_VERIFY_WITH_TIMEOUT(
            mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav"), 5000);
        QCOMPARE(mWindow->CurrentIndex(), 1);
    }

    void unplayableFileMovesOnToTheNext()
    {
        mPrompts.openAnswers << QStringList{Clip("garbage.avi"), Clip("clip.wav")};
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QCOMPARE(mWindow->PlayList().Entries(),
                 (QStringList{Clip("garbage.avi"), Clip("clip.wav")}));
        QVERIFY(
            mPrompts.BoxTexts().constLast().startsWith(QStringLiteral("Cannot play the file.")));
        QTRY_VERIFY(mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav"));
        QCOMPARE(mWindow->CurrentIndex(), 1);
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QTRY_VERIFY(Enabled("ID_PLAYBACK_PLAY"));
    }

    // A list file handed to the player (command line, second start, file manager) becomes the
    // play list; its relative entries are found beside it whatever the working folder is;
    // dead and empty entries are passed over, each dead one with its message.
    // A folder on the command line (or handed over by a second start) opens as a dropped one:
    // a disc's folder or its VIDEO_TS folder as the disc, any other as its media files.
    void foldersHandedOver_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("disc");
        const QString dvd = QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR"));
        QTest::newRow("disc") << dvd + QStringLiteral("/main") << true;
        QTest::newRow("VIDEO_TS") << dvd + QStringLiteral("/main/VIDEO_TS") << true;
        QTest::newRow("songs") << QString() << false;
    }
    void foldersHandedOver()
    {
        QFETCH(QString, folder);
        QFETCH(bool, disc);
        QTemporaryDir songs;
        if (folder.isEmpty()) {
            folder = songs.path();
            QVERIFY(QFile::copy(Clip("clip.wav"), folder + QStringLiteral("/a.wav")));
        }
        mWindow->OnHandOver({folder});
        if (disc) {
            QTRY_VERIFY_WITH_TIMEOUT(mWindow->Dvd(), 10000);
            QCOMPARE(mWindow->PlayList().Entries(),
                     QStringList{folder.endsWith(QLatin1String("VIDEO_TS"))
                                     ? folder + QStringLiteral("/VIDEO_TS.IFO")
                                     : folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")});
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(mWindow->Media() && mWindow->Media()->FileName() ==
                                                             folder + QStringLiteral("/a.wav"),
                                     5000);
        }
        QVERIFY(mPrompts.BoxTexts().isEmpty());
        mWindow->SendCommand(ID_FILE_CLOSE);
    }

    void listFilesHandedOver_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("playing");
        QTest::newRow("byte-order mark, relative entry")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:2,Tone\r\nclip.wav\r\n") << false << 0
            << "clip.wav";
        QTest::newRow("dead and empty entries before a good one")
            << QByteArray("garbage.avi\n\nno-such-file.mp3\nclip.mp3\n") << false << 2
            << "clip.mp3";
        QTest::newRow("every entry dead, looping: one message each, then it stops")
            << QByteArray("garbage.avi\nno-such-file.mp3\n") << true << 2 << "";
    }
    void listFilesHandedOver()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, loop);
        QFETCH(int, boxes);
        QFETCH(QString, playing);
        const QString path = Clip("handed.m3u");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        const QString before = QDir::currentPath();
        QDir::setCurrent(QDir::rootPath());
        mWindow->SetLoopList(loop ? 1 : 0);
        mWindow->OnHandOver({path});
        if (!playing.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(mWindow->Media() && mWindow->Media()->FileName() ==
                                                             mClips + QLatin1Char('/') + playing,
                                     5000);
        } else {
            QTest::qWait(1500);
            QVERIFY(!mWindow->Media());
        }
        QDir::setCurrent(before);
        QCOMPARE(mPrompts.BoxTexts().size(), boxes);
        // The entries stay as the file has them, for showing and saving.
        QStringList entries;
        ReadM3u(path, entries, nullptr);
        QCOMPARE(mWindow->PlayList().Entries(), entries);
        QVERIFY(!entries.contains(QStringLiteral("#EXTM3U")));
    }

    // Dragging the position slider: no seek while the thumb stays on one place, at most one
    // every 100 ms while it moves, and the place it is let go at is where playback is.
    void positionSliderDrag()
    {
        mWindow->SetCurrentFile(Clip("vcd.dat"));
        mWindow->PlayList() << Clip("vcd.dat");
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        MediaEngine* engine = mWindow->Media();
        QVERIFY(engine);
        QTRY_VERIFY(engine->StopPosition() > 0);
        mWindow->SendCommand(ID_PLAYBACK_PAUSE);
        // Each flushing seek reaches the video sink as flushes with the seek's own number.
        struct Seeks {
            std::mutex lock;
            std::set<guint32> numbers;
            int load()
            {
                std::lock_guard<std::mutex> hold(lock);
                return int(numbers.size());
            }
        } seeks;
        GstPadPtr pad(gst_element_get_static_pad(engine->Window()->Output()->Sink(), "sink"));
        QVERIFY(pad);
        gst_pad_add_probe(
            pad.get(), GST_PAD_PROBE_TYPE_EVENT_FLUSH,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto* seen = static_cast<Seeks*>(data);
                std::lock_guard<std::mutex> hold(seen->lock);
                seen->numbers.insert(gst_event_get_seqnum(GST_PAD_PROBE_INFO_EVENT(info)));
                return GST_PAD_PROBE_OK;
            },
            &seeks, nullptr);
        SkinSlider* slider = mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"));
        QVERIFY(slider);
        const int y = slider->height() / 2;
        auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)),
                              Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(slider, &event);
        };
        // The thumb is taken where it is.
        const int from = slider->ThumbRect().center().x();
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Held still: twenty moves to the same place.
        for (int i = 0; i < 20; ++i) {
            send(QEvent::MouseMove, from, Qt::LeftButton);
            QTest::qWait(10);
        }
        QTRY_VERIFY(seeks.load() <= 1);
        const int still = seeks.load();
        QTest::qWait(200);
        QCOMPARE(seeks.load(), still);
        // Moved across half the slider in about 500 ms.
        QElapsedTimer dragged;
        dragged.start();
        const int to = slider->width() * 7 / 10;
        for (int x = from; x <= to; x += std::max(1, (to - from) / 50)) {
            send(QEvent::MouseMove, x, Qt::LeftButton);
            QTest::qWait(10);
        }
        const qint64 spent = dragged.elapsed();
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QTest::qWait(300);
        const int moving = seeks.load() - still;
        QVERIFY2(moving >= 2 && moving <= spent / 100 + 2,
                 qPrintable(QStringLiteral("%1 seeks in %2 ms").arg(moving).arg(spent)));
        // Where it was let go.
        const std::int64_t target = SeekTargetOf(engine->StopPosition(), slider->value());
        engine->OnPositionTimer();
        QVERIFY2(qAbs(engine->CurrentPosition() - target) < 2000000,
                 qPrintable(QStringLiteral("at %1 ms, let go at %2 ms")
                                .arg(engine->CurrentPosition() / 10000)
                                .arg(target / 10000)));
    }

    // An address that never answers, or a disc whose reader never answers its open (a drive
    // that does not spin up): while it opens the window keeps answering and the status says
    // OPEN; Close, or Stop (there to be pressed meanwhile: it was greyed out), gives the open up
    // at once, without a box; another entry chosen in the play list, or a file a later start
    // hands over, opens in its place (the hand-over waited for the open's 15 s and its box; for
    // the disc, the window froze for the reader's 30 s).
    void slowOpenLeavesTheWindowAnswering_data()
    {
        QTest::addColumn<bool>("disc");
        QTest::addColumn<int>("how");
        for (const bool disc : {false, true}) {
            const char* what = disc ? "disc" : "address";
            QTest::addRow("%s, Close button", what) << disc << int(CloseButton);
            QTest::addRow("%s, Stop button", what) << disc << int(StopButton);
            QTest::addRow("%s, another entry double-clicked in the play list", what)
                << disc << int(OtherEntry);
            QTest::addRow("%s, a file handed over by a later start", what)
                << disc << int(HandedOver);
        }
    }
    void slowOpenLeavesTheWindowAnswering()
    {
        QFETCH(bool, disc);
        QFETCH(int, how);
        const bool opensAnother = how == OtherEntry || how == HandedOver;
        bool stopEnabled = false;
        QTcpServer silent; // takes the connection, never answers the request
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // A stand-in for the disc's reader that starts and never answers.
        QTemporaryDir helperDir;
        const QString hang = helperDir.filePath(QStringLiteral("hang"));
        {
            QFile script(hang);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexec /bin/sleep 60\n");
        }
        QFile::setPermissions(hang, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        struct Unset {
            ~Unset() { qunsetenv("MARVOLIN_DVD_HELPER"); }
        } unset;
        if (disc)
            qputenv("MARVOLIN_DVD_HELPER", QFile::encodeName(hang));
        pid_t helper = -1;
        const QString url =
            disc ? QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                       QStringLiteral("/main/VIDEO_TS/VIDEO_TS.IFO")
                 : QStringLiteral("http://127.0.0.1:%1/never.mp3").arg(silent.serverPort());
        // Measured once the wait runs (the first tick): setting the graph up before it may load
        // plug-ins the first time.
        Deafness deaf;
        const QElapsedTimer& clock = deaf.clock;
        QString status;
        qint64 closedAt = -1;
        QTimer::singleShot(1000, this, [&] {
            mWindow->RefreshDisplay();
            status = Label("ID_PLAYBACK_STATUS");
            closedAt = clock.elapsed();
            stopEnabled = mWindow->FindButton(QStringLiteral("ID_PLAYBACK_STOP"))->isEnabled();
            if (mWindow->Dvd())
                helper = mWindow->Dvd()->Navigator().HelperPid();
            if (!opensAnother) {
                // As the button does.
                mWindow->PostCommand(how == StopButton ? ID_PLAYBACK_STOP : ID_FILE_CLOSE);
                return;
            }
            if (how == HandedOver) {
                mWindow->OnHandOver({Clip("clip.wav")});
                return;
            }
            // The play-list window is not modal: another entry can be chosen meanwhile.
            PlaylistDialog* dialog = mWindow->Playlist();
            dialog->FillList();
            dialog->List()->clearSelection();
            dialog->List()->topLevelItem(1)->setSelected(true);
            dialog->OnDoubleClick();
        });
        mWindow->SetCurrentFile(url);
        mWindow->PlayList() << url << Clip("clip.wav");
        deaf.Start();
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        const qint64 returned = clock.elapsed();
        deaf.Stop();
        QCOMPARE(status, QStringLiteral("OPEN"));
        QVERIFY2(stopEnabled, "Stop was greyed out while the address opened");
        QVERIFY2(closedAt >= 0 && returned - closedAt < 300,
                 qPrintable(QStringLiteral("closed at %1 ms, open returned at %2 ms")
                                .arg(closedAt)
                                .arg(returned)));
        QVERIFY2(deaf.Longest() < 200,
                 qPrintable(QStringLiteral("the window was deaf for %1 ms").arg(deaf.Longest())));
        // The chosen entry opens once the cancelled open has unwound: allowed more than the
        // usual 5 s, for a build with the sanitizers on a loaded machine. The window's longest
        // silence meanwhile is measured too, for the message should it not open.
        if (opensAnother) {
            deaf.Restart();
            const bool opened = QTest::qWaitFor(
                [&] {
                    return mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav");
                },
                60000);
            deaf.Stop();
            const QString open = mWindow->Media()
                                     ? mWindow->Media()->FileName() +
                                           (mWindow->Media()->Opening() ? " (opening)" : "")
                                     : QStringLiteral("nothing");
            QVERIFY2(opened, qPrintable(QStringLiteral("open: %1; next file: %2; the window was "
                                                       "deaf for up to %3 ms meanwhile")
                                            .arg(open, mWindow->CurrentFile())
                                            .arg(deaf.Longest())));
        } else {
            QTRY_VERIFY(!mWindow->Media());
        }
        QVERIFY(!mWindow->Dvd());
        if (disc) {
            // The reader that never answered is ended, not left behind.
            QVERIFY(helper > 0);
            QTRY_VERIFY(::kill(helper, 0) != 0);
        }
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
    }

    // The disc's reader stops answering while a title plays (a drive stuck on a scratch) and a
    // command waits for it: the window goes on answering meanwhile, the disc is closed with one
    // box once the wait's bound has passed, and a file a later start hands over meanwhile plays
    // after it (it is not closed with the disc). Before, the window froze for the 8 s bound.
    void stalledReaderLeavesTheWindowAnswering()
    {
        mWindow->SetCurrentFile(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                                QStringLiteral("/nomenu/VIDEO_TS/VIDEO_TS.IFO"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->Dvd() && mWindow->Dvd()->State() == DvdEngine::Playing &&
                                     mWindow->Dvd()->CurrentChapter() == 1,
                                 15000);
        const pid_t helper = mWindow->Dvd()->Navigator().HelperPid();
        QVERIFY(helper > 0);
        QCOMPARE(::kill(helper, SIGSTOP), 0);
        Deafness deaf;
        deaf.Start();
        // Inside the wait (the window's event loop runs in it): a later start hands a file over.
        bool waited = false;
        QTimer::singleShot(500, this, [&] {
            waited = mWindow->Dvd() && mWindow->Dvd()->Waiting();
            mWindow->OnHandOver({Clip("clip.wav")});
        });
        mWindow->PostCommand(ID_PLAYBACK_NEXTCHAPTER);
        const bool opened = QTest::qWaitFor(
            [&] { return mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav"); },
            20000);
        deaf.Stop();
        QVERIFY2(opened, qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        QVERIFY2(deaf.Longest() < 300,
                 qPrintable(QStringLiteral("the window was deaf for %1 ms").arg(deaf.Longest())));
        QVERIFY(waited);
        QVERIFY(!mWindow->Dvd());
        // What the disc's loss posted has run by now: the file handed over still plays.
        QTest::qWait(1000);
        QVERIFY(mWindow->Media() && mWindow->Media()->FileName() == Clip("clip.wav"));
        const QStringList boxes = mPrompts.BoxTexts();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QLatin1String("could not be read any further")) &&
                     boxes[0].contains(QLatin1String("did not answer")),
                 qPrintable(boxes[0]));
        QTRY_VERIFY(::kill(helper, 0) != 0);
    }

    void stillImageButtonsAndDisplay()
    {
        mWindow->SetCurrentFile(Clip("still.bmp"));
        mWindow->PlayList() << Clip("still.bmp");
        mWindow->SetLabelText(QStringLiteral("ID_PLAYBACK_TIME"), QStringLiteral("kept"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QVERIFY(mWindow->Media());
        QVERIFY(!Enabled("ID_PLAYBACK_PLAY"));
        QVERIFY(!Enabled("ID_PLAYBACK_PAUSE"));
        QVERIFY(!Enabled("ID_PLAYBACK_STOP"));
        QVERIFY(!Enabled("ID_JUMP_BACKWARD"));
        QVERIFY(!Enabled("ID_JUMP_FORWARD"));
        QVERIFY(Enabled("ID_PLAYBACK_NEXTCHAPTER"));
        QVERIFY(Enabled("ID_PLAYBACK_PREVIOUSCHAPTER"));
        mWindow->RefreshDisplay();
        QCOMPARE(Label("ID_SONG_NAME"), QStringLiteral("still.bmp"));
        QCOMPARE(Label("ID_PLAYBACK_TIME"), QStringLiteral("kept"));
    }

    // A ".ifo" path opens the DVD engine: its window shows, playback starts, the transport
    // buttons come on; closing takes it all away.
    void dvdThroughThePlayer()
    {
        const QString ifo = QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                            QStringLiteral("/main/VIDEO_TS/VIDEO_TS.IFO");
        mWindow->SetCurrentFile(Clip("clip.wav"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QVERIFY(mWindow->Media());
        mWindow->SetCurrentFile(ifo);
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QVERIFY(!mWindow->Media());
        DvdEngine* dvd = mWindow->Dvd();
        QVERIFY(dvd);
        QCOMPARE(dvd->State(), DvdEngine::Playing);
        QCOMPARE(dvd->Window()->windowTitle(), QStringLiteral("DVD Video Window"));
        QVERIFY(QTest::qWaitForWindowExposed(dvd->Window()));
        QCOMPARE(dvd->SubpictureShown(), 0); // the disc leaves its subpictures off
        QVERIFY(Enabled("ID_PLAYBACK_PLAY"));
        QVERIFY(Enabled("ID_JUMP_FORWARD"));
        QTRY_VERIFY_WITH_TIMEOUT(dvd->InMenu(), 10000);
        mWindow->RefreshDisplay();
        QCOMPARE(Label("ID_PLAYBACK_STATUS"), QStringLiteral("PLAY"));
        // The lines are the disc's now: not the file played before it.
        QCOMPARE(Label("ID_SONG_NAME"), DisplayNameOf(ifo));
        QVERIFY(Label("TEXT_POS").startsWith(QStringLiteral("DVD")));
        // The player's own pause and stop reach the disc.
        mWindow->SendCommand(ID_PLAYBACK_PAUSE);
        QCOMPARE(dvd->State(), DvdEngine::Paused);
        mWindow->RefreshDisplay();
        QCOMPARE(Label("ID_PLAYBACK_STATUS"), QStringLiteral("PAUSE"));
        mWindow->SendCommand(ID_PLAYBACK_PLAY);
        QCOMPARE(dvd->State(), DvdEngine::Playing);
        QVERIFY(mPrompts.calls.isEmpty());
        // The parental level cannot change while the disc plays; once stopped its dialog opens.
        mWindow->SendCommand(ID_DVD_PARENTAL);
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constFirst().text,
                 QStringLiteral("Can't change parental control level during playback. Please "
                                "stop (twice) first."));
        QCOMPARE(mPrompts.calls.constFirst().caption, QStringLiteral("Error"));
        mWindow->SendCommand(ID_PLAYBACK_STOP);
        QCOMPARE(dvd->State(), DvdEngine::Stopped);
        QString caption;
        int levels = 0;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 200 && !caption.size(); ++i) {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    caption = dialog->windowTitle();
                    if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("1002")))
                        levels = list->count();
                    dialog->reject();
                    return;
                }
                QTest::qWait(20);
            }
        });
        mWindow->SendCommand(ID_DVD_PARENTAL);
        QCOMPARE(caption, QStringLiteral("Parental Levels"));
        QCOMPARE(levels, 8);
        QCOMPARE(mPrompts.calls.size(), 1);
        // Closed captions: the player's command switches the disc's.
        mWindow->SendCommand(ID_DVD_CLOSEDCAPTION);
        QVERIFY(dvd->ClosedCaptionsOn());
        mWindow->SendCommand(ID_DVD_CLOSEDCAPTION);
        QVERIFY(!dvd->ClosedCaptionsOn());
        mWindow->SendCommand(ID_PLAYBACK_PLAY);
        QCOMPARE(dvd->State(), DvdEngine::Playing);
        mPrompts.calls.clear();
        // The window's close box asks the player, which closes the disc.
        dvd->Window()->close();
        QTRY_VERIFY(!mWindow->Dvd());
        QVERIFY(!Enabled("ID_PLAYBACK_PLAY"));
        // A file after the disc: no DVD line left over.
        mWindow->SetCurrentFile(Clip("clip.wav"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        mWindow->RefreshDisplay();
        QCOMPARE(Label("TEXT_POS"), QString());
        QCOMPARE(Label("ID_SONG_NAME"), QStringLiteral("clip.wav"));
        mWindow->SendCommand(ID_FILE_CLOSE);
        QVERIFY(mPrompts.calls.isEmpty());
    }

    // A DVD-Video image opens with the DVD engine, from the open dialog's own filter row as
    // from the list: its menu shows and title 1 plays.
    void dvdImageThroughThePlayer()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("Main Disc.iso"));
        const QString made = MakeDiscImage(
            QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QStringLiteral("/main"), image);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        mPrompts.openAnswers = {QStringList{image}};
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QCOMPARE(mPrompts.calls.size(), 1);
        QVERIFY(mPrompts.calls.constFirst().filters.contains(
            QStringLiteral("DVD-Video image (*.iso) (*.iso *.ISO)")));
        DvdEngine* dvd = mWindow->Dvd();
        QVERIFY(dvd);
        QVERIFY(!mWindow->Media());
        QTRY_VERIFY_WITH_TIMEOUT(dvd->InMenu() && dvd->StillOn(), 10000);
        QVERIFY(dvd->PlayChapterInTitle(1, 1));
        QTRY_VERIFY_WITH_TIMEOUT(dvd->CurrentTitle() == 1 && dvd->CurrentSeconds() >= 1, 10000);
        mWindow->RefreshDisplay();
        QCOMPARE(Label("ID_PLAYBACK_STATUS"), QStringLiteral("PLAY"));
        mWindow->SendCommand(ID_FILE_CLOSE);
        QVERIFY(!mWindow->Dvd());
        QCOMPARE(mPrompts.calls.size(), 1);
    }

    // Picks `path` (item texts up to their tab) in the pop-up menu that opens next, with the
    // keyboard as a user would; `chosen` says whether every item was there and enabled.
    static void ChooseInPopup(const QStringList& path, bool* chosen)
    {
        *chosen = false;
        QTimer::singleShot(0, [path, chosen] {
            const auto closeAll = [] {
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            };
            QWidget* previous = nullptr;
            for (const QString& text : path) {
                QMenu* menu = nullptr;
                for (int i = 0; i < 200 && !menu; ++i) {
                    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu || menu == previous) {
                        menu = nullptr;
                        QTest::qWait(20);
                    }
                }
                if (!menu)
                    return closeAll();
                QAction* item = nullptr;
                for (QAction* a : menu->actions())
                    if (a->text().section(QLatin1Char('\t'), 0, 0) == text)
                        item = a;
                if (!item || !item->isEnabled())
                    return closeAll();
                menu->setActiveAction(item);
                previous = menu;
                if (item->menu()) {
                    QTest::keyClick(menu, Qt::Key_Right);
                    continue;
                }
                *chosen = true;
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            closeAll();
        });
    }
    // Right-clicks the disc's picture and picks `path` from its pop-up.
    static bool FromDiscPopup(DvdEngine* dvd, const QStringList& path)
    {
        bool chosen = false;
        ChooseInPopup(path, &chosen);
        QWidget* window = dvd->Window();
        QTest::mouseClick(window, Qt::RightButton, {}, window->rect().center());
        return chosen;
    }

    // The main disc opened as a user opens it, once its menu's picture shows; null if not.
    DvdEngine* OpenMainDiscAtItsMenu()
    {
        mWindow->SetCurrentFile(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                                QStringLiteral("/main/VIDEO_TS/VIDEO_TS.IFO"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        DvdEngine* dvd = mWindow->Dvd();
        if (!dvd || !QTest::qWaitForWindowExposed(dvd->Window()))
            return nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return dvd->InMenu() && dvd->StillOn() && dvd->Window()->Output()->HasFrame(); },
            10000);
        return shown ? dvd : nullptr;
    }
    // The menu's "Title 1" button.
    static void ClickTitleOne(VideoWindow* window)
    {
        QTest::mouseClick(window, Qt::LeftButton, {},
                          QPoint(210 * window->width() / 720, 210 * window->height() / 576));
    }

    // On a disc's menu the arrows and a double click are the menu's (a button moves, nothing
    // else); in the film the arrows are the player's (here the volume) and a double click is
    // full screen.
    void discArrowsAndDoubleClick()
    {
        mWindow->SetVolume(50);
        DvdEngine* dvd = OpenMainDiscAtItsMenu();
        QVERIFY(dvd);
        VideoWindow* window = dvd->Window();
        const int button = dvd->Navigator().CurrentButton();
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(dvd->Navigator().CurrentButton() != button);
        // Through the window system layer: press, release, press (as a double click), release.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(300);
        QCOMPARE(mWindow->Volume(), 50);
        QVERIFY(!dvd->FullScreen());
        QVERIFY(dvd->InMenu());

        ClickTitleOne(window);
        QTRY_VERIFY_WITH_TIMEOUT(!dvd->InMenu() && dvd->CurrentTitle() == 1, 10000);
        QTest::keyClick(window, Qt::Key_Up);
        QTRY_COMPARE(mWindow->Volume(), 55);
        QTest::keyClick(mWindow.get(), Qt::Key_Down);
        QTRY_COMPARE(mWindow->Volume(), 50);
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, window->rect().center());
        QTRY_VERIFY(dvd->FullScreen());
        QTest::qWait(600); // not a triple click
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, window->rect().center());
        QTRY_VERIFY(!dvd->FullScreen());
    }

    // The disc's pop-up, driven as a user: the film plays, "Root menu / Resume" shows the menu
    // and, chosen again, resumes the film where it was; the title menu; the angle sub-menu is
    // grayed with one angle; a chapter chosen in the dialog plays; the information boxes open.
    void discPopupDrivenAsAUser()
    {
        DvdEngine* dvd = OpenMainDiscAtItsMenu();
        QVERIFY(dvd);
        VideoWindow* window = dvd->Window();
        ClickTitleOne(window);
        QTRY_VERIFY2_WITH_TIMEOUT(!dvd->InMenu() && dvd->CurrentTitle() == 1 &&
                                      dvd->CurrentSeconds() >= 5,
                                  qPrintable(QStringLiteral("menu %1, title %2, at %3 s")
                                                 .arg(dvd->InMenu())
                                                 .arg(dvd->CurrentTitle())
                                                 .arg(dvd->CurrentSeconds())),
                                  10000);
        const std::int64_t at = dvd->CurrentSeconds();
        QVERIFY(FromDiscPopup(dvd, {QStringLiteral("Root menu / Resume")}));
        QTRY_VERIFY_WITH_TIMEOUT(dvd->InMenu(), 5000);
        QTest::qWait(500);
        QVERIFY(FromDiscPopup(dvd, {QStringLiteral("Root menu / Resume")}));
        QTRY_VERIFY_WITH_TIMEOUT(!dvd->InMenu() && dvd->CurrentTitle() == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(dvd->CurrentSeconds() >= at, 5000);
        QVERIFY2(dvd->CurrentSeconds() <= at + 2,
                 qPrintable(QString::number(dvd->CurrentSeconds())));
        // The title menu, and back to the film with its key.
        QVERIFY(FromDiscPopup(dvd, {QStringLiteral("Title menu")}));
        QTRY_VERIFY_WITH_TIMEOUT(dvd->InMenu(), 5000);
        QTest::keyClick(window, Qt::Key_O);
        QTRY_VERIFY_WITH_TIMEOUT(!dvd->InMenu() && dvd->CurrentTitle() == 1, 5000);
        // One angle: the sub-menu cannot be opened.
        QVERIFY(!FromDiscPopup(dvd, {QStringLiteral("Angle"), QStringLiteral("1")}));
        // A chapter chosen in the dialog.
        QTimer::singleShot(0, [] {
            for (int i = 0; i < 200; ++i) {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    dialog->findChild<QSpinBox*>(QStringLiteral("1007"))->setValue(3);
                    dialog->accept();
                    return;
                }
                QTest::qWait(20);
            }
        });
        QVERIFY(FromDiscPopup(dvd, {QStringLiteral("Go to chapter...")}));
        QTRY_COMPARE_WITH_TIMEOUT(dvd->CurrentChapter(), 3u, 5000);
        // The information boxes, each with its own text.
        mPrompts.calls.clear();
        for (const char* item : {"Disc text...", "Audio attributes...", "Video attributes...",
                                 "Subpicture attributes..."}) {
            QVERIFY2(FromDiscPopup(dvd, {QStringLiteral("Information"), QLatin1String(item)}),
                     item);
            QTRY_VERIFY_WITH_TIMEOUT(!mPrompts.calls.isEmpty(), 5000);
            const PromptCall box = mPrompts.calls.takeLast();
            QCOMPARE(box.kind, QStringLiteral("box"));
            QVERIFY2(!box.text.isEmpty(), item);
            mPrompts.calls.clear();
        }
        mWindow->SendCommand(ID_FILE_CLOSE);
    }

    void missingDvdFailsCleanly()
    {
        mWindow->SetCurrentFile(mClips + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QVERIFY(!mWindow->Media());
        QVERIFY(!mWindow->Dvd());
        QCOMPARE(mPrompts.calls.constLast().caption,
                 QStringLiteral("RenderDvdVideoVolume Failed!"));
    }

    void slidersDriveTheEngine()
    {
        mWindow->SetCurrentFile(Clip("clip.mpg"));
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        MediaEngine* engine = mWindow->Media();
        QVERIFY(engine);
        engine->Pause();

        // The volume slider sets the engine's volume along the curve.
        SkinSlider* volume = mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"));
        volume->setValue(2);
        mWindow->OnSliderChanged(QStringLiteral("IDC_SLIDER1_VOLUME"), 8, 2);
        QCOMPARE(mWindow->Volume(), 2);
        QCOMPARE(engine->RememberedVolume(), -4900);

        // The position slider seeks to its share of the clip.
        SkinSlider* position = mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"));
        position->setValue(300);
        mWindow->OnSliderChanged(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), 8, 300);
        QVERIFY(qAbs(engine->CurrentPosition() - engine->StopPosition() / 2) < 10000000 / 10);

        // While a slider is held nothing refreshes.
        mWindow->SetSliderHeld(1);
        mWindow->SetLabelText(QStringLiteral("ID_PLAYBACK_TIME"), QStringLiteral("held"));
        position->setValue(17);
        mWindow->RefreshDisplay();
        QCOMPARE(Label("ID_PLAYBACK_TIME"), QStringLiteral("held"));
        QCOMPARE(position->value(), 17);
        mWindow->SetSliderHeld(0);
        mWindow->RefreshDisplay();
        QVERIFY(qAbs(position->value() - 300) <= 1);
        QCOMPARE(Label("ID_PLAYBACK_STATUS"), QStringLiteral("PAUSE"));

        // Commands reach the open engine.
        mWindow->SendCommand(ID_PLAYBACK_PLAY);
        QCOMPARE(engine->State(), MediaEngine::Running);
        mWindow->SendCommand(ID_PLAYBACK_FASTFORWARD);
        QCOMPARE(engine->State(), MediaEngine::Scanning);
        QCOMPARE(engine->Rate(), 2.0);
        mWindow->SendCommand(ID_PLAYBACK_STOP);
        QCOMPARE(engine->State(), MediaEngine::Stopped);
        mWindow->SendCommand(ID_PLAYBACK_REPEAT);
        QVERIFY(engine->Repeat());
        QTest::keyClick(mWindow.get(), Qt::Key_C); // the engine's key for Pause, posted
        mWindow->SendCommand(ID_PLAYBACK_PLAY);
        QTRY_COMPARE(engine->State(), MediaEngine::Paused);
    }

    void refreshIsQuietWhenNothingChanges()
    {
        // A name too long for its label scrolls on between the once-a-second refreshes.
        const QString longName =
            mClips + QStringLiteral("/a rather long title that has to scroll.wav");
        QFile::copy(Clip("clip.wav"), longName);
        mWindow->SetCurrentFile(longName);
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        mWindow->RefreshDisplay();
        SkinLabel* song = mWindow->FindLabel(QStringLiteral("ID_SONG_NAME"));
        QVERIFY(song->Scrolling());
        song->ScrollStep();
        song->ScrollStep();
        mWindow->RefreshDisplay();
        QCOMPARE(song->Offset(), 2);

        // Painting the window refreshes the display; an unchanged display must not ask for
        // another paint, or the window repaints for ever.
        mWindow->SendCommand(ID_FILE_CLOSE);
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QTest::qWait(300);
        mWindow->installEventFilter(&counter);
        mWindow->update();
        QTest::qWait(500);
        mWindow->removeEventFilter(&counter);
        QVERIFY2(counter.paints <= 3, qPrintable(QString::number(counter.paints)));
    }

    void closingTheVideoWindowClosesTheSource()
    {
        mWindow->SetCurrentFile(Clip("clip.avi"));
        mWindow->PlayList() << Clip("clip.avi");
        mWindow->SendCommand(ID_FILE_SELECTDISC);
        QVERIFY(mWindow->Media());
        mWindow->Media()->Window()->close();
        QTRY_VERIFY(!mWindow->Media());
        QCOMPARE(mWindow->PlayList().size(), 1);
    }
};

MARVOLIN_TEST_MAIN(TestSources)
#include "tst_sources.moc"
