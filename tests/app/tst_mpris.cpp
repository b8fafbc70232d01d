// The desktop's media controls, as a desktop shell drives them: this test is the MPRIS client
// (QtDBus) on a private session bus (dbus-run-session), the real player the other process.
#include "support/TestMain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace {
// The bus name ends in the word that loopShuffleAndRate hands to playerctl as --player, so the two
// must change together. The path and the two interface names are the ones MPRIS fixes for any
// player.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.marvolin");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Built from XDG_CONFIG_HOME at the moment of the call. The player started by initTestCase
// inherits this test's environment, so both processes mean the same file.
QString ConfFile()
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Tovrand/marvolin.conf");
}

// A tone of `seconds` in a WAV file, with the tags given (name=value).
bool MakeTone(const QString& path, int seconds, int hertz, const QStringList& tags = {})
{
    // The sound comes from ffmpeg's own lavfi generator, so no sample file is needed. -nostdin and
    // -y keep ffmpeg from waiting for an answer when the file already exists. The first arg()
    // fills %1 with the pitch and the second %2 with the length: 440 and 30 give
    // "sine=frequency=440:duration=30:sample_rate=44100".
    QStringList arguments{
        QStringLiteral("-nostdin"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(hertz).arg(seconds)};
    // ffmpeg applies options to the next file named, so the tags go in before the output path,
    // which is appended last when the process starts.
    for (const QString& tag : tags)
        arguments << QStringLiteral("-metadata") << tag;
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), arguments << path);
    // False covers three cases: ffmpeg could not be started, it ran past 60 seconds, or it ended
    // with an error. The exit code means something only after the process has finished, hence the
    // order of the two conditions.
    return ff.waitForFinished(60000) && ff.exitCode() == 0;
}
} // namespace

// The desktop's screen saver, as this test's own service on the private bus: it hands out
// cookies and records what the player asks.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Requests in the order they arrive. Inhibit is written with the application's name and
    // UnInhibit without its cookie, so the tests can compare the text and the number of entries.
    QStringList calls;
    // Cookies handed out and not yet given back. Its size is the number of inhibitions in force,
    // and an empty set means the screen saver may run.
    QSet<uint> held;

public Q_SLOTS:
    // The return value travels back to the player as the reply. The second argument, the reason,
    // is accepted because the D-Bus signature needs it, but is not recorded. The call is served by
    // this test's event loop, so what it records shows up while a QTRY macro or qWait is running.
    uint Inhibit(const QString& application, const QString&)
    {
        calls << QStringLiteral("Inhibit ") + application;
        // The counter is raised before it is used, so the first cookie is 1, the second 2, and a
        // cookie is not handed out twice.
        held.insert(++mNext);
        return mNext;
    }
    // A cookie that is not in the set still adds a line to the calls but leaves the set as it was,
    // so a wrong cookie shows as an inhibition that stays held.
    void UnInhibit(uint cookie)
    {
        calls << QStringLiteral("UnInhibit");
        held.remove(cookie);
    }

private:
    uint mNext = 0;
};

// One player process serves all the tests, which run in the order they are declared and start from
// the state the one before left: seeking needs the playing 30-second tone that transport ends on,
// and the screen saver test needs that no picture has been shown earlier. A new test must leave
// the player in a state the next one can start from.
class TestMpris : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes; // PropertiesChanged of the Player interface, in order
    // Positions in microseconds, as Seeked carries them. The tests clear the list before a call,
    // so that its first entry is the answer to that call.
    QList<qlonglong> seeks;

public Q_SLOTS:
    // The parameter types must agree with the SLOT text given to connect in initTestCase. The
    // unnamed last argument lists properties that changed without their new value being sent; it
    // is dropped, so a property named only there does not count as announced.
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList&)
    {
        // The signal belongs to the shared Properties interface and its first argument tells whose
        // properties changed. Without this test, changes of the root interface would be mixed in
        // with the player's.
        if (interface == kPlayer)
            changes << changed;
    }
    void OnSeeked(qlonglong position) { seeks << position; }

private:
    // Holds the media made by the tests. It goes away with the test object, after cleanupTestCase
    // has ended the player that reads from it.
    QTemporaryDir mDir;
    ScreenSaver mScreenSaver;
    QProcess mPlayer;
    QByteArray mErrors;

    QString File(const char* name) const { return mDir.filePath(QLatin1String(name)); }
    // Asks the player afresh at each call and blocks for the reply. An error gives an invalid
    // QVariant, which turns into an empty string, 0 or false, so a polling QTRY macro simply tries
    // again instead of stopping at the first failure.
    static QVariant Get(const QString& interface, const QString& name)
    {
        QDBusInterface properties(kService, kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        const QDBusReply<QDBusVariant> reply =
            properties.call(QStringLiteral("Get"), interface, name);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    // The map is nested in the property's variant and arrives still packed as a QDBusArgument.
    // Reading the variant as a QVariantMap would not unpack it; qdbus_cast does.
    static QVariantMap Metadata()
    {
        const QVariant value = Get(kPlayer, QStringLiteral("Metadata"));
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    static QString Url() { return Metadata().value(QStringLiteral("xesam:url")).toString(); }
    static QString Status() { return Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    // In microseconds. MPRIS does not announce Position through PropertiesChanged, so the tests
    // read it directly instead of looking for it in the recorded changes.
    static qlonglong Position() { return Get(kPlayer, QStringLiteral("Position")).toLongLong(); }
    // Waits for the reply, which tells that the call was accepted but not that its effect has
    // come; the callers poll the status, the URL or the seeks for that. A failed check marks the
    // test as failed and leaves this helper, while the calling test goes on to its next line.
    static void Call(const QString& method, const QVariantList& arguments = {})
    {
        QDBusInterface player(kService, kPath, kPlayer);
        const QDBusMessage reply = player.callWithArgumentList(QDBus::Block, method, arguments);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    // A PropertiesChanged since `from` that says `name` is `value`.
    bool Announced(qsizetype from, const QString& name, const QVariant& value) const
    {
        // Callers take changes.size() before they act and pass it as the start, so older signals
        // cannot satisfy the check: with 3 recorded, the search begins at changes[3]. An invalid
        // value matches whatever was announced under that name, which serves for Metadata, where
        // the name alone is looked for.
        for (qsizetype i = from; i < changes.size(); ++i)
            if (changes[i].contains(name) && (!value.isValid() || changes[i].value(name) == value))
                return true;
        return false;
    }

private Q_SLOTS:
    // The order matters: the media, the screen saver service and the signal connections are all in
    // place before the player starts, so that its first requests find an answer and its first
    // signals are recorded.
    void initTestCase()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run under dbus-run-session");
        // Thirty seconds leave room for the jumps to 25 s made later. These two files carry no
        // tags, so transport can check that the file name serves as the title; three.wav is given
        // a title and an artist for the opposite case.
        for (const char* name : {"one.wav", "two.wav"})
            QVERIFY(MakeTone(File(name), 30, 440));
        QVERIFY(
            MakeTone(File("three.wav"), 30, 440,
                     {QStringLiteral("title=Night Train"), QStringLiteral("artist=The Porters")}));
        // The entries are bare names, to be found beside the list itself. Closing the file writes
        // it out before the player is started with it.
        QFile list(File("list.m3u"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("one.wav\ntwo.wav\n");
        list.close();
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        // The slots are exported under the interface name from the class's Q_CLASSINFO line.
        // Without that line QtDBus would derive a name from the class, and calls to
        // org.freedesktop.ScreenSaver would not reach them.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &mScreenSaver,
                                   QDBusConnection::ExportAllSlots));
        // The connection is made by service name while nobody owns that name yet; it takes effect
        // for the player once that registers.
        QVERIFY(bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(bus.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), this,
                            SLOT(OnSeeked(qlonglong))));
        mPlayer.setProgram(testsupport::BuildDir() + QStringLiteral("/marvolin"));
        mPlayer.setArguments({File("list.m3u")});
        connect(&mPlayer, &QProcess::readyReadStandardError,
                [this] { mErrors += mPlayer.readAllStandardError(); });
        mPlayer.start();
        // The name on the bus is the sign that the player can be asked. The event loop runs during
        // the wait, and after 20 seconds without the name the whole test fails here.
        QVERIFY(QTest::qWaitFor(
            [&] { return bus.interface()->isServiceRegistered(kService).value(); }, 20000));
    }
    void cleanupTestCase()
    {
        // volumeStopAndOpen ends the player itself, so usually there is nothing left to do. If a
        // check failed before that point, the process is still running and must not outlive the
        // test.
        if (mPlayer.state() != QProcess::NotRunning) {
            mPlayer.kill();
            mPlayer.waitForFinished();
        }
    }

    // These properties describe the program and not what it plays, so they are compared at once,
    // without polling. Of the two lists a single entry each is required, so a further type or
    // scheme does not disturb the test.
    void application()
    {
        QCOMPARE(Get(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Marvolin"));
        QCOMPARE(Get(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("marvolin"));
        QVERIFY(Get(kRoot, QStringLiteral("CanRaise")).toBool());
        QVERIFY(Get(kRoot, QStringLiteral("SupportedMimeTypes"))
                    .toStringList()
                    .contains(QStringLiteral("video/mpeg")));
        QVERIFY(Get(kRoot, QStringLiteral("SupportedUriSchemes"))
                    .toStringList()
                    .contains(QStringLiteral("file")));
    }

    // The list given at start plays; pause, play, next, previous and stop are seen in the
    // status and the metadata, each announced.
    void transport()
    {
        // The longer limit covers the start of the program and the opening of the list's first
        // file.
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 15000);
        QVERIFY(Url().endsWith(QLatin1String("/one.wav")));
        const QVariantMap metadata = Metadata();
        // The length is in microseconds: the 30-second tone should report about 30000000, and the
        // bound of 29000000 allows for rounding.
        QVERIFY(metadata.value(QStringLiteral("mpris:length")).toLongLong() > 29000000);
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("one.wav"));
        QVERIFY(Get(kPlayer, QStringLiteral("CanGoNext")).toBool());
        QVERIFY(Get(kPlayer, QStringLiteral("CanSeek")).toBool());

        // Taken before the call, so that the signal it causes counts and earlier ones do not. The
        // status and the announcement are awaited separately because they reach the test by
        // different ways, one as a reply and the other as a signal.
        qsizetype from = changes.size();
        Call(QStringLiteral("PlayPause"));
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Paused"), 5000);
        QTRY_VERIFY(Announced(from, QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")));
        from = changes.size();
        Call(QStringLiteral("PlayPause"));
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 5000);
        QTRY_VERIFY(Announced(from, QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));

        from = changes.size();
        Call(QStringLiteral("Next"));
        QTRY_VERIFY_WITH_TIMEOUT(Url().endsWith(QLatin1String("/two.wav")), 10000);
        // The new map is not compared; it is enough that Metadata was announced at all, since the
        // URL has already been checked.
        QTRY_VERIFY(Announced(from, QStringLiteral("Metadata"), QVariant()));
        Call(QStringLiteral("Previous"));
        QTRY_VERIFY_WITH_TIMEOUT(Url().endsWith(QLatin1String("/one.wav")), 10000);
        // Ends on one.wav and playing, which is where seeking begins.
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 5000);
    }

    // Seek and SetPosition move the position, each answered with Seeked.
    void seeking()
    {
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 5000);
        // The tone keeps playing between this reading and the seek, so the checks below can only
        // set a lower bound.
        const qlonglong before = Position();
        seeks.clear();
        // Seek is relative and counts in microseconds, while Seeked reports the absolute position.
        // From 2000000 a seek of 10000000 should arrive near 12000000, and 11000000 is the least
        // accepted, a second of slack.
        Call(QStringLiteral("Seek"), {qlonglong(10000000)});
        QTRY_VERIFY(!seeks.isEmpty());
        QVERIFY2(seeks.constFirst() >= before + 9000000, qPrintable(QString::number(seeks[0])));
        QTRY_VERIFY(Position() >= before + 9000000);
        // SetPosition must name the current track by its id, which D-Bus carries as an object
        // path. Another type in the metadata would give an empty path here, caught by the next
        // check.
        const QDBusObjectPath track =
            Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        QVERIFY(!track.path().isEmpty());
        seeks.clear();
        // An absolute position this time, so Seeked must repeat it exactly; the polled Position is
        // given a second of slack. Wrapping the path with fromValue keeps it an object path on the
        // bus instead of a string.
        Call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(25000000)});
        QTRY_VERIFY(!seeks.isEmpty());
        QCOMPARE(seeks.constFirst(), qlonglong(25000000));
        QTRY_VERIFY(Position() >= 24000000);
        // Another track's position is ignored.
        seeks.clear();
        Call(QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/marvolin/Track/77"))),
              qlonglong(1000000)});
        // There is no event to wait for when nothing should happen, so half a second is let pass
        // with the event loop running, in which a wrong Seeked would arrive. Had the position been
        // taken, it would also read near 1 s instead of above 24 s.
        QTest::qWait(500);
        QVERIFY(seeks.isEmpty());
        QVERIFY(Position() >= 24000000);
    }

    // Keys pressed on the player window through the X server, as a user presses them: the
    // arrows skip by the settings' amounts (20 s on, 10 s back) and step the volume; the
    // keyboard's media keys pause and play.
    void keysOnThePlayerWindow()
    {
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 5000);
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(mPlayer.processId())});
        QVERIFY(search.waitForFinished(5000));
        // xdotool prints one window id to a line. The first is used, and value(0) gives an empty
        // string when there is none, which the next check reports.
        const QString window = QString::fromLatin1(search.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .value(0);
        QVERIFY2(!window.isEmpty(), "the player window is not on the X server");
        // Focus and key go in a single xdotool command, and --sync holds the key back until the
        // window has the focus; sent earlier, it would go to another window. A failure inside the
        // lambda leaves the lambda only.
        auto press = [&](const char* key) {
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                       {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                        window, QStringLiteral("key"), QLatin1String(key)}),
                     0);
        };
        const QDBusObjectPath track =
            Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        // From 5 s the right arrow leads to about 25 s and the left one back to about 15 s. The
        // bounds of 24, 18 and 14 s leave room for the playing time in between. The wait for less
        // than 7 s is needed first: the position left by the seeking test could by itself satisfy
        // the check for 24 s.
        Call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(5000000)});
        QTRY_VERIFY(Position() < 7000000);
        press("Right");
        QTRY_VERIFY2(Position() >= 24000000, qPrintable(QString::number(Position())));
        press("Left");
        QTRY_VERIFY2(Position() < 18000000, qPrintable(QString::number(Position())));
        QVERIFY(Position() >= 14000000);

        // One key press is worth 0.05, so from 0.5 two presses down give 0.4 and one up 0.45. The
        // checks are relative to whatever the volume was, and QCOMPARE's tolerance for doubles
        // absorbs the rounding of the fractions.
        const double volume = Get(kPlayer, QStringLiteral("Volume")).toDouble();
        press("Down");
        press("Down");
        QTRY_COMPARE(Get(kPlayer, QStringLiteral("Volume")).toDouble(), volume - 0.1);
        press("Up");
        QTRY_COMPARE(Get(kPlayer, QStringLiteral("Volume")).toDouble(), volume - 0.05);

        press("XF86AudioPause");
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Paused"), 5000);
        press("XF86AudioPlay");
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 5000);
    }

    // The volume written reaches the player's slider (kept in its settings at exit) and is
    // read back; Stop stops; OpenUri plays another file, and a disc.
    // What a desktop's controls (playerctl here) set and read back: loop, shuffle and the
    // speed of play, which a scan reports and which Rate sets within what the file allows.
    void loopShuffleAndRate()
    {
        // Opens the tone again from its beginning, so that it does not run out while the settings
        // and the speed are being tried.
        Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(File("one.wav")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(Url().endsWith(QLatin1String("/one.wav")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 10000);
        // Returns what playerctl prints, or a text beginning with "failed: ". A successful setting
        // prints nothing, so comparing with an empty string checks for success and shows the error
        // text when there was one.
        const auto playerctl = [](const QStringList& arguments) -> QString {
            QProcess run;
            run.start(QStringLiteral("playerctl"),
                      QStringList{QStringLiteral("--player=marvolin")} + arguments);
            if (!run.waitForFinished(10000) || run.exitCode() != 0)
                return QStringLiteral("failed: ") + QString::fromUtf8(run.readAllStandardError());
            return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
        };
        // Each value differs from the one before it, so each step is a real change that has to be
        // announced. None comes last and leaves looping off for the tests that follow.
        for (const QString& loop :
             {QStringLiteral("Track"), QStringLiteral("Playlist"), QStringLiteral("None")}) {
            const qsizetype from = changes.size();
            QCOMPARE(playerctl({QStringLiteral("loop"), loop}), QString());
            QTRY_COMPARE(playerctl({QStringLiteral("loop")}), loop);
            QTRY_VERIFY(Announced(from, QStringLiteral("LoopStatus"), loop));
        }
        // playerctl writes On and Off for what MPRIS keeps as a boolean. Switched back off at the
        // end, so that the order of play is the plain one again.
        QCOMPARE(playerctl({QStringLiteral("shuffle"), QStringLiteral("On")}), QString());
        QTRY_COMPARE(playerctl({QStringLiteral("shuffle")}), QStringLiteral("On"));
        QCOMPARE(playerctl({QStringLiteral("shuffle"), QStringLiteral("Off")}), QString());
        QTRY_COMPARE(playerctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));

        QCOMPARE(Get(kPlayer, QStringLiteral("MinimumRate")).toDouble(), 0.1);
        QCOMPARE(Get(kPlayer, QStringLiteral("MaximumRate")).toDouble(), 4.0);
        QDBusInterface properties(kService, kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        // Set takes its value as a D-Bus variant, so the number is wrapped in QDBusVariant; a bare
        // double would give the call another signature. The reply is not looked at, since the rate
        // read back afterwards shows the outcome.
        const auto setRate = [&](double rate) {
            properties.call(QStringLiteral("Set"), kPlayer, QStringLiteral("Rate"),
                            QVariant::fromValue(QDBusVariant(rate)));
        };
        const qsizetype from = changes.size();
        setRate(2.0);
        QTRY_COMPARE(Get(kPlayer, QStringLiteral("Rate")).toDouble(), 2.0);
        QTRY_VERIFY(Announced(from, QStringLiteral("Rate"), 2.0));
        // At double speed one second of waiting should move the position by about 2000000
        // microseconds. The bound of 1500000 lies well above the 1000000 of normal speed and still
        // tolerates a slow reply.
        const qlonglong before = Position();
        QTest::qWait(1000);
        const qlonglong moved = Position() - before;
        QVERIFY2(moved > 1500000, qPrintable(QString::number(moved)));
        setRate(9.0); // held to the fastest offered
        QTRY_COMPARE(Get(kPlayer, QStringLiteral("Rate")).toDouble(), 4.0);
        setRate(1.0);
        QTRY_COMPARE(Get(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
        QCOMPARE(Status(), QStringLiteral("Playing"));
        setRate(0.0); // a pause
        QTRY_COMPARE(Status(), QStringLiteral("Paused"));
        Call(QStringLiteral("Play"));
        QTRY_COMPARE(Status(), QStringLiteral("Playing"));
    }

    // The screen saver is held off while a picture plays, and only then: not while sound
    // alone plays (as since the start), not while paused; given back at once.
    void screenSaverHeldWhileAPicturePlays()
    {
        // Everything played so far was sound, so not a single request may have come. This holds
        // only while no test before this one opens a film or a disc.
        QVERIFY2(mScreenSaver.calls.isEmpty(), qPrintable(mScreenSaver.calls.join(u',')));
        QProcess ff;
        // Thirty seconds of a test pattern with no sound track, so the picture alone must be what
        // holds the screen saver off.
        ff.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25:duration=30"),
                  QStringLiteral("-c:v"), QStringLiteral("mpeg4"), File("film.mkv")});
        QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
        Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(File("film.mkv")).toString()});
        QTRY_COMPARE_WITH_TIMEOUT(mScreenSaver.held.size(), 1, 10000);
        // One request and no more, with the application's name as its first argument.
        QCOMPARE(mScreenSaver.calls, QStringList{QStringLiteral("Inhibit Marvolin")});
        Call(QStringLiteral("Pause"));
        // Two seconds is the limit set for giving the cookie back once the picture stands still.
        QTRY_VERIFY_WITH_TIMEOUT(mScreenSaver.held.isEmpty(), 2000);
        Call(QStringLiteral("Play"));
        QTRY_COMPARE_WITH_TIMEOUT(mScreenSaver.held.size(), 1, 2000);
        // Here the release comes from a change of file: playback goes on, but without a picture.
        Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(File("two.wav")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(Url().endsWith(QLatin1String("/two.wav")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mScreenSaver.held.isEmpty(), 2000);
        QTest::qWait(1000);
        // Inhibit and UnInhibit for the first stretch of play, then the same pair for the second,
        // make four. The second of waiting before it gives a surplus request time to arrive.
        QCOMPARE(mScreenSaver.calls.size(), 4);
    }

    // Must stay the last test, because it ends the player. The volume set at its beginning is
    // looked for in the settings file at its end, so nothing in between may change the volume.
    void volumeStopAndOpen()
    {
        const qsizetype from = changes.size();
        QDBusInterface properties(kService, kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        // The value is wrapped as a variant, as Set requires. This time the reply is checked, so a
        // refusal is reported with its message and not as a timeout below.
        const QDBusMessage set =
            properties.call(QStringLiteral("Set"), kPlayer, QStringLiteral("Volume"),
                            QVariant::fromValue(QDBusVariant(0.3)));
        QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        QTRY_COMPARE(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.3);
        QTRY_VERIFY(Announced(from, QStringLiteral("Volume"), 0.3));

        Call(QStringLiteral("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Stopped"), 5000);
        // Opened from the stopped state and with no Play after it: OpenUri itself must start the
        // playback.
        Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(File("three.wav")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(Url().endsWith(QLatin1String("/three.wav")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 10000);
        // Its tags name it: the title and the artist, not the file's name.
        QTRY_COMPARE(Metadata().value(QStringLiteral("xesam:title")).toString(),
                     QStringLiteral("Night Train"));
        // MPRIS gives the artists as a list of strings, so a single artist tag arrives as a list
        // of one.
        QCOMPARE(Metadata().value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{QStringLiteral("The Porters")});
        // Without a cover the key is left out altogether. That makes its appearance after the next
        // file a sure sign of that file's own cover.
        QVERIFY(!Metadata().contains(QStringLiteral("mpris:artUrl")));

        // An MP3 with its cover inside: the desktop is given the picture as a file.
        QProcess ff;
        // Two generated inputs, a tone and a red square of 64 by 64, are both mapped into the
        // file. A single frame is kept and marked attached_pic, which makes it a cover picture and
        // not a video track.
        ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"),
                                            QStringLiteral("-loglevel"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-y"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=20"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("color=c=red:size=64x64:duration=1"),
                                            QStringLiteral("-map"),
                                            QStringLiteral("0"),
                                            QStringLiteral("-map"),
                                            QStringLiteral("1"),
                                            QStringLiteral("-frames:v"),
                                            QStringLiteral("1"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("libmp3lame"),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("png"),
                                            QStringLiteral("-id3v2_version"),
                                            QStringLiteral("3"),
                                            QStringLiteral("-disposition:v"),
                                            QStringLiteral("attached_pic"),
                                            File("cover.mp3")});
        QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
        Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(File("cover.mp3")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(Metadata().contains(QStringLiteral("mpris:artUrl")), 10000);
        const QUrl art(Metadata().value(QStringLiteral("mpris:artUrl")).toString());
        // A desktop shell is another process and has to open the picture by itself, so the URL
        // must lead to a real file. The test does the same by loading it with QImage.
        QVERIFY(art.isLocalFile());
        QImage cover(art.toLocalFile());
        QCOMPARE(cover.size(), QSize(64, 64));
        // The colour may shift a little in ffmpeg's conversions, so the pixel is only required to
        // be nearly pure red.
        const QRgb red = cover.pixel(10, 10);
        QVERIFY2(qRed(red) > 240 && qGreen(red) < 20 && qBlue(red) < 20,
                 qPrintable(QString::number(red, 16)));

        // A disc: its title and chapter in the metadata; Next is the next chapter.
        const QString disc = QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                             QStringLiteral("/nomenu/VIDEO_TS/VIDEO_TS.IFO");
        // The disc is named by its VIDEO_TS.IFO, in a folder that the environment variable
        // MARVOLIN_DVD_DIR must point to.
        Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(disc).toString()});
        // A function and not a stored value, so that the polling below asks the player again each
        // time. Only the ending is compared, which leaves open what the title begins with.
        const auto title = [] {
            return Metadata().value(QStringLiteral("xesam:title")).toString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(title().endsWith(QLatin1String("title 1, chapter 1")),
                                  qPrintable(title()), 15000);
        QCOMPARE(Status(), QStringLiteral("Playing"));
        QVERIFY(Get(kPlayer, QStringLiteral("CanGoNext")).toBool());
        Call(QStringLiteral("Next"));
        QTRY_VERIFY2_WITH_TIMEOUT(title().endsWith(QLatin1String("title 1, chapter 2")),
                                  qPrintable(title()), 10000);

        // A request to quit, unlike the kill in cleanupTestCase, lets the player write its
        // settings. The file is read only after the process has ended with code 0, when it is
        // complete.
        mPlayer.terminate();
        QVERIFY(mPlayer.waitForFinished(15000));
        QCOMPARE(mPlayer.exitCode(), 0);
        // The volume of 0.3 on the bus is 30 on the slider's scale of 0 to 100, and that is the
        // number kept. It is compared as text, the form it has in the file.
        QSettings settings(ConfFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Setup/Volume")).toString(), QStringLiteral("30"));
    }
};

MARVOLIN_TEST_MAIN(TestMpris)
#include "tst_mpris.moc"
