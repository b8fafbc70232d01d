#include "app/PlayerApp.h"
#include "app/PlayerWindow.h"
#include "assoc/Associations.h"
#include "assoc/MimeAppsList.h"
#include "media/MediaEngine.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "support/Clips.h"
#include "support/Folders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QString ConfFile()
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Tovrand/marvolin.conf");
}

QString SetupValue(const QString& name)
{
    QSettings raw(ConfFile(), QSettings::IniFormat);
    return raw.value(QStringLiteral("Setup/") + name).toString();
}

QString Player()
{
    return testsupport::BuildDir() + QStringLiteral("/marvolin");
}

// This process as the running player's channel alone: what later starts hand over is collected
// in `received`, on `context`'s thread.
bool ServeAsThePlayer(SingleInstance& primary, QObject* context, QStringList* received)
{
    if (primary.Claim({}) != SingleInstance::Role::Primary)
        return false;
    QObject::connect(&primary, &SingleInstance::HandOver, context,
                     [received](const QStringList& files) { *received << files; });
    return true;
}

// Starts the real player as a second process and waits for it to end, serving our own
// event loop meanwhile (the running player in this process must answer it).
int RunSecondStart(const QStringList& arguments, QByteArray* errors = nullptr,
                   int timeoutMs = 15000)
{
    QProcess second;
    second.setProgram(Player());
    second.setArguments(arguments);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start();
    if (!second.waitForStarted(5000))
        return -1;
    if (!finished.wait(timeoutMs)) {
        second.kill();
        second.waitForFinished();
        return -2;
    }
    if (errors)
        *errors = second.readAllStandardError();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
}

// The real player as a process of its own, its boxes logged on its error output.
class RealPlayer {
public:
    explicit RealPlayer(const QStringList& arguments, const QString& program = Player())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("marvolin.prompts.debug=true"));
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments(arguments);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors += process.readAllStandardError(); });
        process.start();
    }
    ~RealPlayer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits until the player shows a box whose text holds `text`. (A sanitized player on a
    // loaded machine can take many times its usual second to start.)
    bool BoxShown(const char* text, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
            [&] { return errors.contains("message box:") && errors.contains(text); }, timeoutMs);
    }
    // For a failure's message: whether the player runs, ended or never started. What it printed
    // and, when it still runs, where its threads stand are logged in full (a test message is
    // cut short).
    QByteArray Report() const
    {
        QByteArray state;
        if (process.state() == QProcess::Running)
            state = "the player is running";
        else if (process.error() == QProcess::FailedToStart)
            state = "the player did not start: " + process.errorString().toUtf8();
        else if (process.exitStatus() == QProcess::CrashExit)
            state = "the player crashed";
        else
            state = "the player ended with code " + QByteArray::number(process.exitCode());
        QByteArray details = "the player printed:\n" + errors;
        if (process.state() == QProcess::Running)
            details += "\nits threads:\n" + Threads();
        qWarning().noquote() << details;
        return state + " (what it printed is logged above)";
    }
    // Ends the player as a logout does; true when it ended normally with code 0.
    bool EndsCleanlyOnSignal()
    {
        process.terminate();
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15000) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QProcess process;
    QByteArray errors;

private:
    // Where a player that says nothing stands: every thread's stack, read with gdb.
    QByteArray Threads() const
    {
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"),
                  {QStringLiteral("-p"), QString::number(process.processId()),
                   QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-ex"),
                   QStringLiteral("thread apply all bt 30")});
        if (!gdb.waitForFinished(60000)) {
            gdb.kill();
            gdb.waitForFinished();
        }
        const QByteArray out = gdb.readAllStandardOutput();
        return out.isEmpty() ? "(gdb gave nothing: " + gdb.readAllStandardError() + ")\n"
                             : out.left(60000);
    }
};

// Answers the player's boxes with Enter until one naming `name` has been shown. (A box just shown
// may not have the keyboard yet: Enter is pressed again until it is answered.)
bool AnswerUntilShown(RealPlayer& player, const char* name)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Return")});
        if (QTest::qWaitFor([&] { return player.errors.contains(name); }, 4000))
            return true;
    }
    return false;
}

// A file the player cannot play: random bytes under a video name.
QString DamagedFile(const QTemporaryDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray bytes(4096, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    file.write(bytes);
    return file.fileName();
}

QList<int> Commands(const QSignalSpy& spy)
{
    QList<int> ids;
    for (const QList<QVariant>& args : spy)
        ids << args.at(0).toInt();
    return ids;
}
} // namespace

class TestPlayerStartUp : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    ManualClock mClock;

    std::unique_ptr<PlayerApp> StartPrimary(const QStringList& arguments)
    {
        auto app = std::make_unique<PlayerApp>(QStringLiteral("marvolin"), testsupport::BuildDir(),
                                               mPrompts, mClock);
        const PlayerApp::Start start = app->StartUp(arguments);
        if (start != PlayerApp::Start::Running)
            return nullptr;
        return app;
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(ConfFile());
        mPrompts.calls.clear();
    }

    void sourceFromArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("source");
        const QString cwd = QDir::currentPath();
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("relative") << QStringLiteral("clips/a b.mp3")
                                  << cwd + QStringLiteral("/clips/a b.mp3");
        QTest::newRow("dot-dot") << QStringLiteral("/m/x/../y.avi") << QStringLiteral("/m/y.avi");
        QTest::newRow("absolute") << QStringLiteral("/m/y.avi") << QStringLiteral("/m/y.avi");
        QTest::newRow("http") << QStringLiteral("http://example.org/live?x=1&y=2")
                              << QStringLiteral("http://example.org/live?x=1&y=2");
        QTest::newRow("mms") << QStringLiteral("mms://media.example.org/s")
                             << QStringLiteral("mms://media.example.org/s");
        QTest::newRow("file url") << QStringLiteral("file:///m/a%20b.mp3")
                                  << QStringLiteral("/m/a b.mp3");
        QTest::newRow("colon in name")
            << QStringLiteral("/m/a:b.mp3") << QStringLiteral("/m/a:b.mp3");
    }
    void sourceFromArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, source);
        QCOMPARE(PlayerApp::SourceFromArgument(argument), source);
    }

    void startWithFileOpensOnlyThatFile()
    {
        auto app = StartPrimary({QStringLiteral("marvolin"), QStringLiteral("some dir/clip.mpg")});
        QVERIFY(app);
        PlayerWindow* window = app->Window();
        QSignalSpy commands(window, &PlayerWindow::CommandReceived);
        const QString expected = QDir::currentPath() + QStringLiteral("/some dir/clip.mpg");
        QCOMPARE(window->PlayList().Entries(), QStringList{expected});
        QCOMPARE(window->CurrentIndex(), 0);
        QCOMPARE(window->CurrentFile(), expected);
        // The open is posted, not run inside the start-up.
        QVERIFY(commands.isEmpty());
        QTRY_COMPARE(Commands(commands), QList<int>{ID_FILE_SELECTDISC});

        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Marvolin"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_COMPARE(window->pos(), QPoint(160, area.y() + area.height() - 250));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    }

    // A clip named at start-up begins to preroll while the window sets up; the posted open
    // takes that graph up: it plays once, in one video window. A damaged clip says so once,
    // after the window is up; a file handed over before the open plays instead.
    void startWithClipPlaysItOnce_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("handedOver");
        QTest::addColumn<bool>("plays");
        QTest::newRow("clip") << QStringLiteral("clip.mp4") << QString() << true;
        QTest::newRow("damaged clip") << QStringLiteral("damaged.avi") << QString() << false;
        QTest::newRow("another handed over first")
            << QStringLiteral("clip.mp4") << QStringLiteral("clip.avi") << true;
    }
    void startWithClipPlaysItOnce()
    {
        QFETCH(QString, named);
        QFETCH(QString, handedOver);
        QFETCH(bool, plays);
        QTemporaryDir dir;
        QVERIFY(!MakeClips(dir).isEmpty());
        DamagedFile(dir, QStringLiteral("damaged.avi"));
        auto app = StartPrimary({QStringLiteral("marvolin"), dir.filePath(named)});
        QVERIFY(app);
        PlayerWindow* window = app->Window();
        // The window is up before anything about the clip is shown.
        QVERIFY(window->isVisible());
        QVERIFY(mPrompts.BoxTexts().isEmpty());
        if (!handedOver.isEmpty())
            window->OnHandOver({dir.filePath(handedOver)});
        const QString playing = dir.filePath(handedOver.isEmpty() ? named : handedOver);
        const auto videoWindows = [] {
            int count = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                count += qobject_cast<VideoWindow*>(widget) != nullptr;
            return count;
        };
        if (!plays) {
            QTRY_COMPARE(mPrompts.BoxTexts().size(), 1);
            QVERIFY(mPrompts.BoxTexts().constFirst().startsWith(
                QStringLiteral("Cannot play the file.")));
            QTest::qWait(300);
            QCOMPARE(mPrompts.BoxTexts().size(), 1);
            QVERIFY(!window->Media());
            QCOMPARE(videoWindows(), 0);
            return;
        }
        QTRY_VERIFY(window->Media() && window->Media()->State() == MediaEngine::Running);
        QCOMPARE(window->Media()->FileName(), playing);
        QCOMPARE(videoWindows(), 1);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* video = qobject_cast<VideoWindow*>(widget)) {
                QTRY_VERIFY(video->isVisible());
                QTRY_VERIFY(video->Output()->HasFrame());
            }
        QVERIFY2(mPrompts.BoxTexts().isEmpty(), qPrintable(mPrompts.BoxTexts().join(u'|')));
    }

    // Opened from a file manager while the player runs: xdg-open (Debian's, reading the
    // desktop file the first run wrote, as on a desktop it does not know) and gio open both
    // start our Exec line, and that start hands its file to the running player.
    void fileManagerOpensInTheRunningPlayer_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("xdg-open") << "xdg-open";
        QTest::newRow("gio open") << "gio";
    }
    void fileManagerOpensInTheRunningPlayer()
    {
        QFETCH(QString, opener);
        if (QStandardPaths::findExecutable(opener).isEmpty())
            QSKIP("the opener is not installed");
        QTemporaryDir dir;
        QVERIFY(!MakeClips(dir).isEmpty());
        auto app = StartPrimary({QStringLiteral("marvolin")});
        QVERIFY(app);
        PlayerWindow* window = app->Window();
        // The desktop file the installed player writes at its first run (this process is the
        // test, so it is written again for the real program beside it).
        SettingsStore settings(QStringLiteral("marvolin"));
        AssociationStore store(
            settings, testsupport::BuildDir() + QStringLiteral("/marvolin"),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/applications"),
            MimeAppsList::DefaultPath());
        QVERIFY(store.ApplyAssociations(AssociationStore::FirstRunBoxes(), nullptr));
        // This test's folders first (the defaults are chosen in its own mimeapps.list), then
        // the system's, where the MIME database that names a file's kind lives.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral(":/usr/share"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                   QFile::decodeName(qgetenv("XDG_CONFIG_HOME")));
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "BROWSER"})
            env.remove(QString::fromLatin1(name));
        // No session bus here: gio must not start one of its own (it waits for it).
        if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        const QString clip = dir.filePath(QStringLiteral("clip.wav"));
        QProcess open;
        open.setProcessEnvironment(env);
        open.setProcessChannelMode(QProcess::ForwardedChannels);
        open.start(opener, opener == QLatin1String("gio")
                               ? QStringList{QStringLiteral("open"), clip}
                               : QStringList{clip});
        QVERIFY(open.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(window->Media() && window->Media()->FileName() == clip, 20000);
        // The opener and the start it made end (the window's loop answering meanwhile).
        QTRY_VERIFY_WITH_TIMEOUT(open.state() == QProcess::NotRunning, 20000);
        QCOMPARE(open.exitCode(), 0);
        window->SendCommand(ID_FILE_CLOSE);
    }

    void startWithoutFileOpensNothing()
    {
        auto app = StartPrimary({QStringLiteral("marvolin")});
        QVERIFY(app);
        QSignalSpy commands(app->Window(), &PlayerWindow::CommandReceived);
        QTest::qWait(50);
        QVERIFY(commands.isEmpty());
        QVERIFY(app->Window()->PlayList().isEmpty());
    }

    // Several files named (a file manager's "%U"), at the first start or handed over by a
    // second one: all of them become the play list, in order, and the first plays.
    void severalFilesNamedAreAllTaken_data()
    {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("at the first start") << false;
        QTest::newRow("handed over") << true;
    }
    void severalFilesNamedAreAllTaken()
    {
        QFETCH(bool, handedOver);
        const QStringList files = {QStringLiteral("/media/one.mp3"),
                                   QStringLiteral("/media/two clip.avi"),
                                   QStringLiteral("/media/three.ogg")};
        auto app = StartPrimary(handedOver ? QStringList{QStringLiteral("marvolin")}
                                           : QStringList{QStringLiteral("marvolin")} + files);
        QVERIFY(app);
        if (handedOver)
            QCOMPARE(RunSecondStart(files), 0);
        QTRY_COMPARE(app->Window()->PlayList().Entries(), files);
        // They were opened from the first on (none of them exist, so each says it cannot play).
        QTRY_VERIFY(!mPrompts.BoxTexts().isEmpty());
    }

    void secondStartHandsOverItsFile_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << QStringLiteral("/media/new clip.avi")
                              << QStringLiteral("/media/new clip.avi");
        QTest::newRow("relative") << QStringLiteral("rel.mp3")
                                  << QDir::currentPath() + QStringLiteral("/rel.mp3");
        QTest::newRow("url") << QStringLiteral("http://example.org/a.mp3")
                             << QStringLiteral("http://example.org/a.mp3");
        // Longer than any fixed buffer of the old designs: handed over whole.
        const QString longName =
            QStringLiteral("/media/") + QString(3000, QLatin1Char('n')) + QStringLiteral(".mp3");
        QTest::newRow("long name") << longName << longName;
    }
    void secondStartHandsOverItsFile()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        auto app = StartPrimary({QStringLiteral("marvolin"), QStringLiteral("/media/first.mp3")});
        QVERIFY(app);
        PlayerWindow* window = app->Window();
        window->PlayList() << QStringLiteral("/media/second.mp3");
        window->SetCurrentIndex(1);
        window->showMinimized();
        QTest::qWait(50);
        QSignalSpy commands(window, &PlayerWindow::CommandReceived);

        QCOMPARE(RunSecondStart({argument}), 0);
        QTRY_COMPARE(window->PlayList().Entries(), QStringList{expected});
        QCOMPARE(window->CurrentIndex(), 0);
        // The open took the handed-over name (none of these exist, so its box says so, naming
        // it).
        QTRY_VERIFY(Commands(commands).contains(ID_FILE_SELECTDISC));
        const auto named = [&] {
            return !mPrompts.BoxTexts().isEmpty() &&
                   mPrompts.BoxTexts().constLast().contains(QLatin1Char('"') + expected +
                                                            QLatin1String("\": "));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(named(), qPrintable(mPrompts.BoxTexts().join(u'|').left(300)),
                                  10000);
        QVERIFY(window->CurrentFile().isEmpty());
        QVERIFY(!window->Media());
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
    }

    void secondStartWithoutFileOnlyRaises()
    {
        auto app = StartPrimary({QStringLiteral("marvolin"), QStringLiteral("/media/first.mp3")});
        QVERIFY(app);
        PlayerWindow* window = app->Window();
        QTest::qWait(50); // let the start-up's own open go by
        window->PlayList() << QStringLiteral("/media/second.mp3");
        window->SetCurrentIndex(1);
        window->showMinimized();
        QSignalSpy commands(window, &PlayerWindow::CommandReceived);

        QCOMPARE(RunSecondStart({}), 0);
        QTRY_VERIFY(!window->isMinimized());
        QTest::qWait(50);
        QCOMPARE(window->PlayList().Entries(), (QStringList{QStringLiteral("/media/first.mp3"),
                                                            QStringLiteral("/media/second.mp3")}));
        QCOMPARE(window->CurrentIndex(), 1);
        QVERIFY(commands.isEmpty());
    }

    void shutDownWritesVolumeAndSkin()
    {
        {
            SettingsStore store(QStringLiteral("marvolin"));
            store.WriteInt(QStringLiteral("Setup"), QStringLiteral("Volume"), 37);
            store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), QString());
        }
        auto app = StartPrimary({QStringLiteral("marvolin")});
        QVERIFY(app);
        QSignalSpy commands(app->Window(), &PlayerWindow::CommandReceived);
        QSignalSpy closed(app->Window(), &PlayerWindow::Closed);
        app->Window()->SetVolume(64);
        app->Window()->close();
        QCOMPARE(closed.count(), 1);
        app->ShutDown();
        // The source is closed when the window closes and once more when it goes away.
        QCOMPARE(Commands(commands), (QList<int>{ID_FILE_CLOSE, ID_FILE_CLOSE}));
        QCOMPARE(SetupValue(QStringLiteral("Volume")), QStringLiteral("64"));
        QCOMPARE(SetupValue(QStringLiteral("mCurrentSkin")),
                 testsupport::BuildDir() + QStringLiteral("/skin/skin1.ini"));
    }

    void shutDownKeepsAChosenSkin()
    {
        {
            SettingsStore store(QStringLiteral("marvolin"));
            store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"),
                              QStringLiteral("/skins/mine.ini"));
        }
        auto app = StartPrimary({QStringLiteral("marvolin")});
        QVERIFY(app);
        app->ShutDown();
        QCOMPARE(SetupValue(QStringLiteral("mCurrentSkin")), QStringLiteral("/skins/mine.ini"));
        QCOMPARE(SetupValue(QStringLiteral("Volume")), QStringLiteral("100"));
    }

    // A second start hands a file over while the player's "cannot play" box is open: the
    // source the box belongs to must outlive it. Answered (Enter, as a user does), the box
    // goes, then the handed-over file is tried and gets its own box; the player stays up and,
    // asked to end, ends normally with its settings written.
    void handOverWhileBoxIsOpen()
    {
        QTemporaryDir dir;
        const QString first = DamagedFile(dir, QStringLiteral("first.avi"));
        const QString second = DamagedFile(dir, QStringLiteral("second.avi"));
        RealPlayer player({first});
        QVERIFY2(player.BoxShown("Cannot play the file"), player.Report().constData());
        QCOMPARE(RunSecondStart({second}), 0);
        QTest::qWait(500);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QStringLiteral("Return")}),
                 0);
        QVERIFY2(QTest::qWaitFor([&] { return player.errors.count("message box:") == 2; }, 10000),
                 player.Report().constData());
        // The box was the handed-over file's.
        QVERIFY2(AnswerUntilShown(player, "second.avi"), player.Report().constData());
        QCOMPARE(player.process.state(), QProcess::Running);
        QVERIFY2(player.EndsCleanlyOnSignal(), player.Report().constData());
        QCOMPARE(SetupValue(QStringLiteral("Volume")), QStringLiteral("100"));
    }

    // Two later starts while a box is open: once it is answered, both files are opened in the
    // order they came (each hand-over replaced the one before ahead of its open: the first file
    // was lost, and an open dialog nobody asked for came up).
    void twoHandOversWhileBoxIsOpen()
    {
        QTemporaryDir dir;
        const QString first = DamagedFile(dir, QStringLiteral("first.avi"));
        RealPlayer player({first});
        QVERIFY2(player.BoxShown("Cannot play the file"), player.Report().constData());
        QCOMPARE(RunSecondStart({DamagedFile(dir, QStringLiteral("second.avi"))}), 0);
        QCOMPARE(RunSecondStart({DamagedFile(dir, QStringLiteral("third.avi"))}), 0);
        QVERIFY2(AnswerUntilShown(player, "second.avi"), player.Report().constData());
        QVERIFY2(AnswerUntilShown(player, "third.avi"), player.Report().constData());
        QVERIFY2(player.errors.indexOf("second.avi") < player.errors.indexOf("third.avi"),
                 player.Report().constData());
        QTest::qWait(500);
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                 QStringLiteral("Open Media Files")});
        search.waitForFinished(5000);
        QVERIFY2(search.readAllStandardOutput().trimmed().isEmpty(),
                 "an open dialog came up that nobody asked for");
        QCOMPARE(player.process.state(), QProcess::Running);
    }

    // A hundred starts at the same moment, each with a file of its own, while a player runs:
    // every one hands its file over and ends (none gives up and runs as a player of its own),
    // and the running player gets every file. (The player here is the channel alone, in this
    // process, so that the test counts what arrives.)
    void hundredStartsAtOnceAllHandOver()
    {
        SingleInstance primary(QStringLiteral("marvolin"));
        QStringList received;
        QVERIFY(ServeAsThePlayer(primary, this, &received));
        QTemporaryDir dir;
        std::vector<std::unique_ptr<QProcess>> starts;
        QStringList sent;
        for (int i = 0; i < 100; ++i) {
            sent << dir.filePath(QStringLiteral("clip-%1.mp3").arg(i));
            auto start = std::make_unique<QProcess>();
            start->setProgram(Player());
            start->setArguments({sent.constLast()});
            start->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            starts.push_back(std::move(start));
        }
        for (auto& start : starts)
            start->start();
        const auto allEnded = [&] {
            return std::all_of(starts.begin(), starts.end(),
                               [](const auto& s) { return s->state() == QProcess::NotRunning; });
        };
        QVERIFY(QTest::qWaitFor(allEnded, 60000));
        int handedOver = 0;
        for (const auto& start : starts)
            handedOver += start->exitStatus() == QProcess::NormalExit && start->exitCode() == 0;
        QCOMPARE(handedOver, 100);
        received.sort();
        sent.sort();
        QCOMPARE(received, sent);
    }

    // A second start while the running player's own thread is busy for seconds (a disc drive
    // slow to answer, a helper that stopped answering): it is answered at once and ends, and the
    // player takes its file as soon as its thread is free. (It waited 3 s for an answer, gave up
    // and ran as a player of its own.) Here the busy thread is this test's, which runs the
    // channel as the player would.
    void secondStartAnsweredWhileThePlayerIsBusy()
    {
        SingleInstance primary(QStringLiteral("marvolin"));
        QStringList received;
        QVERIFY(ServeAsThePlayer(primary, this, &received));
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.mp3"));
        QElapsedTimer clock;
        clock.start();
        qint64 endedMs = -1;
        int exitCode = -1;
        std::thread second([&] {
            QProcess start;
            start.setProgram(Player());
            start.setArguments({clip});
            start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            start.start();
            if (start.waitForFinished(9000)) {
                endedMs = clock.elapsed();
                exitCode = start.exitCode();
            } else {
                start.kill();
                start.waitForFinished();
            }
        });
        QThread::sleep(6); // the player's thread busy, its event loop not running
        const bool nothingYet = received.isEmpty();
        second.join();
        QVERIFY2(endedMs >= 0 && endedMs < 6000,
                 qPrintable(QStringLiteral("the second start ended after %1 ms").arg(endedMs)));
        QCOMPARE(exitCode, 0);
        QVERIFY(nothingYet);
        QVERIFY(QTest::qWaitFor([&] { return received == QStringList{clip}; }, 3000));
    }

    // A named pipe where a file to play is expected, named on the command line, as a list's
    // entry, or as a picture: the player says what it is at once instead of waiting in its open
    // for a writer, answers a second start, and ends on a signal.
    void namedPipesDoNotHoldThePlayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inList");
        QTest::newRow("a clip named") << "pipe.mp3" << false;
        QTest::newRow("a picture named") << "pipe.jpg" << false;
        QTest::newRow("a list's entry") << "pipe.avi" << true;
    }
    void namedPipesDoNotHoldThePlayer()
    {
        QFETCH(QString, name);
        QFETCH(bool, inList);
        QTemporaryDir dir;
        const QString pipe = dir.filePath(name);
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QString argument = pipe;
        if (inList) {
            argument = dir.filePath(QStringLiteral("list.m3u"));
            QFile list(argument);
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(QFile::encodeName(pipe) + "\n");
        }
        RealPlayer player({argument});
        QVERIFY2(player.BoxShown("named pipe"), player.Report().constData());
        QCOMPARE(RunSecondStart({}, nullptr, 5000), 0);
        QVERIFY2(player.EndsCleanlyOnSignal(), player.Report().constData());
    }

    // A disc whose title has an empty VOB: its error box is open (its owner the video window)
    // when the player is asked to end; it ends normally.
    void endWhileDvdErrorBoxIsOpen()
    {
        QTemporaryDir dir;
        const QString disc = dir.filePath(QStringLiteral("VIDEO_TS"));
        QVERIFY(CopyFolder(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) +
                               QStringLiteral("/nomenu/VIDEO_TS"),
                           disc));
        QVERIFY(QFile::resize(disc + QStringLiteral("/VTS_01_1.VOB"), 0));
        RealPlayer player({disc + QStringLiteral("/VIDEO_TS.IFO")});
        QVERIFY2(player.BoxShown("Can't playback this DVD-Video disc"),
                 player.Report().constData());
        QVERIFY2(player.EndsCleanlyOnSignal(), player.Report().constData());
        QCOMPARE(SetupValue(QStringLiteral("Volume")), QStringLiteral("100"));
    }

    // The manual page and the program agree: every option --help lists is described there,
    // and --version names the version the page is for.
    void commandLineAgreesWithTheManPage()
    {
        QFile page(QFile::decodeName(qgetenv("MARVOLIN_BUILD_DIR")) +
                   QStringLiteral("/marvolin.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString manual = QString::fromUtf8(page.readAll()).remove(QLatin1Char('\\'));
        QProcess help;
        help.start(Player(), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(15000));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromUtf8(help.readAllStandardOutput());
        static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
        QStringList options;
        for (auto it = option.globalMatch(text); it.hasNext();)
            options << it.next().captured(0);
        QVERIFY(options.contains(QStringLiteral("--version")));
        for (const QString& name : options)
            QVERIFY2(manual.contains(name), qPrintable(name));
        // Its key table is the command table's, and it names the settings of the environment.
        for (const CommandInfo& info : AllCommands())
            if (info.key) {
                const QString entry = QStringLiteral(".B %1\n%2 (")
                                          .arg(info.key == ' ' ? QStringLiteral("space")
                                                               : QString(QLatin1Char(info.key)),
                                               QString::fromLatin1(info.menuText).remove(u'&'));
                QVERIFY2(manual.contains(entry), qPrintable(entry));
            }
        for (const char* variable :
             {"MARVOLIN_AUDIO_SINK", "MARVOLIN_DRIVE_ROOTS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            QVERIFY2(manual.contains(QLatin1String(variable)), variable);
        QProcess version;
        version.start(Player(), {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(15000));
        const QString said = QString::fromUtf8(version.readAllStandardOutput()).trimmed();
        QVERIFY2(said.startsWith(QLatin1String("marvolin ")), qPrintable(said));
        QVERIFY2(manual.contains(QStringLiteral("\"%1\"").arg(said)), qPrintable(said));

        // On a terminal without a display (an ssh session, a script) both are answered too.
        QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
        bare.remove(QStringLiteral("DISPLAY"));
        bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
        bare.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString& asked : {QStringLiteral("--version"), QStringLiteral("--help")}) {
            QProcess answer;
            answer.setProcessEnvironment(bare);
            answer.start(Player(), {asked});
            QVERIFY(answer.waitForFinished(15000));
            QCOMPARE(answer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(answer.exitCode(), 0);
            const QString out = QString::fromUtf8(answer.readAllStandardOutput());
            QVERIFY2(
                out.contains(asked == QLatin1String("--version") ? said : QStringLiteral("--help")),
                qPrintable(out + QString::fromUtf8(answer.readAllStandardError())));
        }
        // Anything else there gets a line saying what is wrong and exit code 2, not an abort in
        // the window system's set-up.
        // So does a window system asked for by name that is not there (a Wayland compositor,
        // an X server).
        const QString noRuntime = QDir::temp().filePath(QStringLiteral("marvolin-no-runtime"));
        struct Refused {
            QStringList arguments;
            QString platform;
            QString reason;
        };
        const QList<Refused> refused = {
            {{QStringLiteral("--bogus")}, {}, QStringLiteral("Unknown option 'bogus'")},
            {{}, {}, QStringLiteral("no display")},
            {{QStringLiteral("clip.mpg")}, {}, QStringLiteral("no display")},
            {{}, QStringLiteral("wayland"), QStringLiteral("no display")},
            {{}, QStringLiteral("xcb"), QStringLiteral("no display")},
            {{QStringLiteral("-platform"), QStringLiteral("wayland")},
             {},
             QStringLiteral("no display")},
        };
        for (const auto& [arguments, platform, reason] : refused) {
            QProcess answer;
            QProcessEnvironment env = bare;
            if (!platform.isEmpty())
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), noRuntime);
            answer.setProcessEnvironment(env);
            answer.start(Player(), arguments);
            QVERIFY(answer.waitForFinished(15000));
            const QString err = QString::fromUtf8(answer.readAllStandardError());
            QCOMPARE(answer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(answer.exitCode(), 2);
            QVERIFY2(err.contains(reason), qPrintable(err));
        }
    }

    // Another program holds 1,100 connections to the instance channel of a player that may
    // open 1,024 files: the next start still hands its file over.
    void handOverAfterAFloodOfConnections()
    {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1300)
            QSKIP("this test needs 1,300 descriptors of its own");
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? 4096 : std::min<rlim_t>(limit.rlim_max, 4096);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);

        QTemporaryDir dir;
        const QString file = DamagedFile(dir, QStringLiteral("after.avi"));
        const QString socket =
            QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/marvolin.instance");
        QFile::remove(socket); // left by a player an earlier failure killed
        RealPlayer player(
            {QStringLiteral("-c"), QStringLiteral("ulimit -n 1024 && exec \"$0\""), Player()},
            QStringLiteral("sh"));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 60000),
                 player.Report().constData());
        QTest::qWait(300);

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        std::vector<int> held;
        for (int i = 0; i < 1100; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            QVERIFY(fd >= 0);
            held.push_back(fd);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            if (i % 50 == 0)
                QTest::qWait(10); // the player accepts meanwhile
        }
        // The player answers every one of them (busy, or refused when a served one sends
        // nothing) instead of holding them.
        auto unanswered = [&] {
            std::vector<pollfd> polls;
            for (int fd : held)
                polls.push_back({fd, POLLIN, 0});
            ::poll(polls.data(), polls.size(), 0);
            return std::count_if(polls.begin(), polls.end(),
                                 [](const pollfd& p) { return !(p.revents & (POLLIN | POLLHUP)); });
        };
        const bool answered = QTest::qWaitFor([&] { return unanswered() == 0; }, 60000);
        const QByteArray why = QByteArray::number(qlonglong(unanswered())) +
                               QByteArray(" of 1100 not answered; ") + player.Report();
        QVERIFY2(answered, why.constData());
        QCOMPARE(RunSecondStart({file}, nullptr, 30000), 0);
        QVERIFY2(player.BoxShown("Cannot play the file"), player.Report().constData());
        for (int fd : held)
            ::close(fd);
        QVERIFY2(player.EndsCleanlyOnSignal(), player.Report().constData());
    }

    void realPlayerEndsCleanlyAndRefusesTooLongNames()
    {
        // The running player is a real process here; this process is the second start.
        QProcess first;
        first.setProgram(Player());
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start();
        QVERIFY(first.waitForStarted(5000));
        const QString socket =
            QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/marvolin.instance");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
        QTest::qWait(200);

        const QString tooLong =
            QStringLiteral("/m/") + QString(SingleInstance::kMaxNameBytes, QLatin1Char('z'));
        PlayerApp second(QStringLiteral("marvolin"), testsupport::BuildDir(), mPrompts, mClock);
        QCOMPARE(second.StartUp({QStringLiteral("marvolin"), tooLong}),
                 PlayerApp::Start::HandedOver);
        QVERIFY(!second.Window());
        QCOMPARE(mPrompts.calls.size(), 1);
        QVERIFY(mPrompts.calls[0].text.startsWith(
            QStringLiteral("The file name is too long to open:\n/m/zzz")));
        QVERIFY(mPrompts.calls[0].text.size() < 300);

        // Asked to end (as at logout), the player closes normally and keeps its settings.
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(SetupValue(QStringLiteral("Volume")), QStringLiteral("100"));
        QVERIFY(
            SetupValue(QStringLiteral("mCurrentSkin")).endsWith(QStringLiteral("/skin/skin1.ini")));
        QVERIFY(!QFileInfo::exists(socket));
    }
};

MARVOLIN_TEST_MAIN(TestPlayerStartUp)
#include "tst_playerstartup.moc"
