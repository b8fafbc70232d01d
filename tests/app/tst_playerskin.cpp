#include "app/PlayerWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"
#include "platform/SettingsStore.h"
#include "support/Clips.h"
#include "support/Folders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include <sys/stat.h>

class TestPlayerSkin : public QObject {
    Q_OBJECT
private:
    // Shared by all the tests of this class. init clears the recorded calls and nothing else, so a
    // test that installs onBox has to remove it again itself.
    ScriptedPrompts mPrompts;
    ManualClock mClock;

    // The usual way to a running window: Init, then StartUp, then shown and activated so that it
    // can take keys. The store is passed by reference; the tests declare it before the window, so
    // it is destroyed after it. Boxes raised during the start are already recorded when this
    // returns.
    std::unique_ptr<PlayerWindow> Start(SettingsStore& store)
    {
        auto window =
            std::make_unique<PlayerWindow>(store, mPrompts, mClock, testsupport::BuildDir());
        window->Init(QStringLiteral("Marvolin"));
        window->StartUp();
        window->show();
        window->activateWindow();
        return window;
    }

private Q_SLOTS:
    // QtTest calls this before each test and each data row. Removing a file that is not there does
    // no harm, so the result is not checked.
    void init()
    {
        mPrompts.calls.clear();
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                      QStringLiteral("/Tovrand/marvolin.conf"));
    }

    void startsWithTheDefaultSkin()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        // Written before the window exists, since the volume is taken from the settings at the
        // start; the slider is expected to show this 35 further down.
        store.WriteInt(QStringLiteral("Setup"), QStringLiteral("Volume"), 35);
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        QCOMPARE(window->SkinFile(), testsupport::BuildDir() + QStringLiteral("/skin/skin1.ini"));
        // A mask that is not empty shows that the skin gave the window its shape. A plain
        // rectangular window would have none.
        QVERIFY(!window->mask().isEmpty());
        // A lower bound, so that the default skin may gain buttons without breaking the test.
        QVERIFY(window->Buttons().size() >= 19);
        // Nothing is open: the transport buttons wait.
        for (const char* name : {"ID_PLAYBACK_PLAY", "ID_PLAYBACK_PAUSE", "ID_PLAYBACK_STOP",
                                 "ID_PLAYBACK_NEXTCHAPTER", "ID_PLAYBACK_PREVIOUSCHAPTER",
                                 "ID_JUMP_BACKWARD", "ID_JUMP_FORWARD"})
            QVERIFY2(!window->FindButton(QString::fromLatin1(name))->isEnabled(), name);
        // The counterpart to the disabled buttons: choosing a disc must be possible while nothing
        // is open.
        QVERIFY(window->FindButton(QStringLiteral("ID_FILE_SELECTDISC"))->isEnabled());
        SkinSlider* position = window->FindSlider(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"));
        SkinSlider* volume = window->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"));
        // The position slider counts 600 steps over the whole length, whatever that is, while the
        // volume slider counts in percent.
        QCOMPARE(position->maximum(), 600);
        QCOMPARE(position->value(), 0);
        QCOMPARE(volume->maximum(), 100);
        QCOMPARE(volume->value(), 35);
        for (const char* name : {"ID_SONG_NAME", "ID_PLAYBACK_STATUS", "TEXT_POS"})
            QCOMPARE(window->FindLabel(QString::fromLatin1(name))->Text(), QString());
        // Nothing is open: the time line shows zeros.
        QCOMPARE(window->FindLabel(QStringLiteral("ID_PLAYBACK_TIME"))->Text(),
                 QStringLiteral("00:00:00     00:00:00"));
    }

    // What an assistive tool reads (the accessibility tree the AT-SPI bridge offers): each
    // button a push button named by its command, each label static text with its text, the
    // sliders named and with their values; Tab walks the buttons, Space and Enter press them,
    // and the letters stay the window's while a button has the focus.
    void controlsAsAssistiveToolsSeeThem()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The interfaces returned belong to Qt's own cache, so the tests must not delete them.
        const auto info = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget);
        };
        QAccessibleInterface* play = info(window->FindButton(QStringLiteral("ID_PLAYBACK_PLAY")));
        QVERIFY(play);
        QCOMPARE(play->role(), QAccessible::Button);
        QCOMPARE(play->text(QAccessible::Name), QStringLiteral("Play"));
        QAccessibleInterface* loop =
            info(window->FindButton(QStringLiteral("IDC_BUTTON1_FILELIST_LOOP")));
        // The wording of this name is left open; what counts is that there is one. The loop below
        // asks the same of all the buttons and reports the command name of one that fails.
        QVERIFY(!loop->text(QAccessible::Name).isEmpty());
        for (const auto& button : window->Buttons())
            QVERIFY2(!info(button.get())->text(QAccessible::Name).isEmpty(),
                     qPrintable(button->name));
        // Without this check a skin with no labels would let the loop below pass without testing
        // anything.
        QVERIFY(!window->Labels().empty());
        for (const auto& label : window->Labels()) {
            QAccessibleInterface* read = info(label.get());
            QCOMPARE(read->role(), QAccessible::StaticText);
            // The name has to follow the text shown, and that includes labels that are empty at
            // this point.
            QCOMPARE(read->text(QAccessible::Name), label->Text());
        }
        QAccessibleInterface* volume =
            info(window->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME")));
        QCOMPARE(volume->role(), QAccessible::Slider);
        QCOMPARE(volume->text(QAccessible::Name), QStringLiteral("Volume"));
        QVERIFY(volume->valueInterface());
        QCOMPARE(volume->valueInterface()->currentValue().toInt(), window->Volume());
        QCOMPARE(info(window->FindSlider(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION")))
                     ->text(QAccessible::Name),
                 QStringLiteral("Position"));

        // Tab through the buttons to the loop switch; Space turns it on, Enter off again.
        QVERIFY(!qobject_cast<SkinButton*>(QApplication::focusWidget()));
        SkinButton* focused = nullptr;
        // The key goes to whichever widget has the focus, or to the window as long as none has.
        // Forty steps are a limit that ends the search if the loop switch cannot be reached; the
        // check after the loop then reports it.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : window.get(),
                            Qt::Key_Tab);
            focused = qobject_cast<SkinButton*>(QApplication::focusWidget());
            if (focused && focused->name == QLatin1String("IDC_BUTTON1_FILELIST_LOOP"))
                break;
        }
        QVERIFY(focused && focused->name == QLatin1String("IDC_BUTTON1_FILELIST_LOOP"));
        QCOMPARE(window->LoopList(), 0);
        QTest::keyClick(focused, Qt::Key_Space);
        // Polled because a button posts its command instead of running it within the key press, so
        // the value changes once the event loop has run.
        QTRY_COMPARE(window->LoopList(), 1);
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_COMPARE(window->LoopList(), 0);
        // A letter with a button focused is still the player's: "k" switches to the small skin.
        QTest::keyClick(focused, Qt::Key_K);
        QTRY_VERIFY(window->SkinFile().endsWith(QLatin1String("/small.ini")));
    }

    void skinButtonsPostTheirCommands()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Set up before the click, so that no signal is missed. It must be empty right after the
        // click and hold one entry a little later.
        QSignalSpy commands(window.get(), &PlayerWindow::CommandReceived);
        QTest::mouseClick(window->FindButton(QStringLiteral("IDC_BUTTON1_FILELIST_LOOP")),
                          Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(commands.isEmpty()); // posted, not run inside the click
        QTRY_COMPARE(commands.size(), 1);
        // The signal's first argument is the number of the command, and it must be the one
        // belonging to the button's name.
        QCOMPARE(commands.at(0).at(0).toInt(), int(IDC_BUTTON1_FILELIST_LOOP));
    }

    void volumeSliderSetsTheVolume()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SkinSlider* volume = window->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"));
        // A press at a quarter of the width, a drag of one pixel and the release. On a slider 200
        // wide x is 50 and the expected volume 50 * 100 / 200 = 25; the pixel more, 51, gives 25
        // as well, because the integer division drops the remainder.
        const int x = volume->width() / 4;
        QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(x, volume->height() / 2));
        QTest::mouseMove(volume, QPoint(x + 1, volume->height() / 2));
        QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(x + 1, volume->height() / 2));
        QCOMPARE(window->Volume(), x * 100 / volume->width());
        // The release must also let go of the slider, not just set the value.
        QCOMPARE(window->SliderHeld(), 0);
    }

    void hoverClearsTheHint()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The text is planted so that its clearing can be seen. It is cleared first by moving over
        // a button and then, planted anew, by moving over the window itself, as the two moves
        // arrive at different widgets.
        window->SetLabelText(QStringLiteral("TEXT_HINT"), QStringLiteral("old hint"));
        QTest::mouseMove(window->FindButton(QStringLiteral("ID_SETUP")), QPoint(3, 3));
        QTRY_COMPARE(window->FindLabel(QStringLiteral("TEXT_HINT"))->Text(), QString());
        window->SetLabelText(QStringLiteral("TEXT_HINT"), QStringLiteral("old hint"));
        QTest::mouseMove(window.get(), QPoint(6, 60));
        QTRY_COMPARE(window->FindLabel(QStringLiteral("TEXT_HINT"))->Text(), QString());
    }

    // A skin made on Windows ("pics\\name.png") loads whole; a skin chosen with "Other
    // skin..." is the one the next start shows.
    void skinFromElsewhereIsLoadedAndRemembered()
    {
        QTemporaryDir dir;
        const QString skins = testsupport::BuildDir() + QStringLiteral("/skin");
        // The pictures go into a folder spelled "Pics" while the skin text below says "pics" with
        // a backslash. Where file names are case-sensitive, the loader has to bridge both the case
        // and the separator.
        QVERIFY(CopyFolder(skins, dir.filePath(QStringLiteral("Pics"))));
        QFile original(skins + QStringLiteral("/skin1.ini"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray text = original.readAll();
        // Picture names stand after an equals sign or a comma, so both places are rewritten:
        // "=skin1_over.png" would become "=pics\skin1_over.png". The pictures are read from the
        // copy, beside the new skin file.
        text.replace("=skin1_", "=pics\\skin1_").replace(",skin1_", ",pics\\skin1_");
        const QString path = dir.filePath(QStringLiteral("windows.ini"));
        QFile skin(path);
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write(text);
        skin.close();

        {
            SettingsStore store(QStringLiteral("marvolin"));
            auto window = Start(store);
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The answer has to be queued before the command is sent, because the chooser opens
            // and is answered inside SendCommand. That is also why the skin can be checked on the
            // next line without waiting.
            mPrompts.openAnswers << QStringList{path};
            window->SendCommand(ID_CHOOSE_SKIN);
            QCOMPARE(window->SkinFile(), path);
            QVERIFY2(mPrompts.BoxTexts().isEmpty(),
                     qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
            QVERIFY(!window->mask().isEmpty());
            // The window is shut down and, with its store, gone at the end of this block. The
            // second window can know of the chosen skin only through what was saved.
            window->OnDestroy();
        }
        // A new store on the same settings file, as at the next start of the program.
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QCOMPARE(window->SkinFile(), path);
        QVERIFY(mPrompts.BoxTexts().isEmpty());
    }

    // The box about a missing picture runs while the file given on the command line opens:
    // once it is answered, the file plays and its buttons work.
    void missingPictureWhileAFileOpens()
    {
        QTemporaryDir dir;
        const QString clips = MakeClips(dir);
        QVERIFY(!clips.isEmpty());
        const QString skins = testsupport::BuildDir() + QStringLiteral("/skin");
        QVERIFY(CopyFolder(skins, dir.filePath(QStringLiteral("skin"))));
        // Taken out of the copy, so the skin folder in the build directory stays whole for the
        // other tests.
        QFile::remove(dir.filePath(QStringLiteral("skin/skin1_over.png")));
        SettingsStore store(QStringLiteral("marvolin"));
        store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"),
                          dir.filePath(QStringLiteral("skin/skin1.ini")));
        // As a real box would: the event loop runs, inside the player's nested-loop scope,
        // until the user answers.
        mPrompts.onBox = [](const PromptCall&) {
            ModalLoops::Scope scope;
            // Long enough for the opening of the file to go ahead while the box is still up, which
            // is the overlap being tested.
            QTest::qWait(800);
        };
        // Built by hand and not through Start, because the file has to be set between Init and
        // StartUp.
        auto window =
            std::make_unique<PlayerWindow>(store, mPrompts, mClock, testsupport::BuildDir());
        window->Init(QStringLiteral("Marvolin"));
        window->SetCurrentFile(clips + QStringLiteral("/clip.wav"));
        window->StartUp();
        window->show();
        // The prompts are shared with the other tests; left in place, the hook would hold up their
        // boxes too.
        mPrompts.onBox = nullptr;
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QVERIFY(mPrompts.BoxTexts().constFirst().contains(QStringLiteral("skin1_over.png")));
        // Media turns non-null once the file is open, which may come after StartUp has returned;
        // the buttons are only meaningful from then on.
        QTRY_VERIFY(window->Media());
        for (const char* name : {"ID_PLAYBACK_PLAY", "ID_PLAYBACK_PAUSE", "ID_PLAYBACK_STOP"})
            QVERIFY2(window->FindButton(QString::fromLatin1(name))->isEnabled(), name);
        window->OnDestroy();
    }

    // The DVD bookmark lives beside the settings, in the maker's folder; one left in the
    // older place is moved there, not lost.
    void bookmarkBesideTheSettings()
    {
        const QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
        const QString earlier = data + QStringLiteral("/marvolin/DVDBookMark.bmk");
        const QString now = data + QStringLiteral("/Tovrand/marvolin/DVDBookMark.bmk");
        // The case needs a bookmark in the older place and none in the newer, where an earlier run
        // may have left one.
        QFile::remove(now);
        QDir().mkpath(data + QStringLiteral("/marvolin"));
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Any bytes will do: the check is that the same content turns up in the new place, not
        // that it is a usable bookmark.
        old.write("kept");
        old.close();
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        // The move is part of the start, so it can be checked without waiting.
        QCOMPARE(window->BookmarkFile(), now);
        // The older file must be gone, which tells a move from a copy.
        QVERIFY(!QFile::exists(earlier));
        QFile moved(now);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("kept"));
    }

    // A skin that cannot be read (gone, a folder, a named pipe) would leave a bare window with
    // no way to anything: the default skin shows, the user is told which skin failed, and the
    // setting stays for the next start. Chosen later, such a skin leaves the skin shown as it is.
    void unreadableSkinGivesTheDefault_data()
    {
        // Each row runs the whole test below with init before it, so the rows do not see one
        // another's settings.
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "pipe";
    }
    void unreadableSkinGivesTheDefault()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("skin.ini"));
        // For "missing" nothing is created and the path leads nowhere. The named pipe is the hard
        // case: opening one to read normally blocks until somebody writes to it, and here nobody
        // does, so a loader that simply opened the path would hang.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        SettingsStore store(QStringLiteral("marvolin"));
        store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), path);
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->SkinFile(), testsupport::BuildDir() + QStringLiteral("/skin/skin1.ini"));
        QVERIFY(!window->Buttons().empty());
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QVERIFY2(mPrompts.BoxTexts().constFirst().contains(path),
                 qPrintable(mPrompts.BoxTexts().constFirst()));
        // Two different things: SkinFile is the skin shown, here the default, while CurrentSkin is
        // the one the settings ask for. Replacing the second with the default would lose the
        // user's choice over a folder that may be back at the next start.
        QCOMPARE(window->CurrentSkin(), path);

        mPrompts.calls.clear();
        window->SendCommand(ID_CHANGE_SKIN); // the small skin, then back
        window->SendCommand(ID_CHANGE_SKIN);
        // Cleared after the switching, so that the count below covers only the box raised by the
        // chooser.
        mPrompts.calls.clear();
        mPrompts.openAnswers << QStringList{path};
        window->SendCommand(ID_CHOOSE_SKIN);
        // The failed choice must be reported once, and the buttons of the skin shown before must
        // still be there.
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QVERIFY(!window->Buttons().empty());
        QVERIFY(window->SkinFile() != path);
    }
};

MARVOLIN_TEST_MAIN(TestPlayerSkin)
#include "tst_playerskin.moc"
