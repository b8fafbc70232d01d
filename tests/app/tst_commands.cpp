/*
 * Drives a real PlayerWindow with commands, keys, clicks and modal dialogs, and checks the list,
 * index, prompts and page requests that follow. Each test starts with a deleted settings file, a
 * new store and a window on the built skin. Most window tests put a spy on CommandReceived: a
 * command given to SendCommand is delivered during the call, while one that the window posts shows
 * up only once events are processed. So the tests poll for expected commands, and wait a little
 * before claiming that none came. The stepping rules are checked apart from the window, as plain
 * functions.
 */
#include "app/AboutBox.h"
#include "app/PlayListStep.h"
#include "app/PlayerWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/SettingsStore.h"
#include "playlist/UrlDialog.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// CommandReceived carries the command id as its first argument. The ids keep the order in which
// they were received, so comparing the list checks order and number together.
QList<int> Ids(const QSignalSpy& spy)
{
    QList<int> ids;
    for (const auto& args : spy)
        ids << args.at(0).toInt();
    return ids;
}

// The pointer moves over `widget` (sent straight to it, so no other window sees a move).
void PointerOver(QWidget* widget, QPoint at)
{
    // No button is pressed in this event, so it is a plain hover and not a drag. sendEvent returns
    // after the widget has handled it, so a caller can check the hint at once.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Runs `play` inside the next modal dialog, as the user would.
void InNextDialog(QObject* context, const std::function<void(QDialog*)>& play)
{
    // The zero timer fires only when an event loop runs, which here is the dialog's own. So this
    // must be called before the command that opens the dialog, since that call blocks until the
    // dialog ends. `play` has to close the dialog, or the test hangs there.
    QTimer::singleShot(0, context, [play] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Returns from the lambda only; the test function goes on, marked as failed.
        QVERIFY(dialog);
        play(dialog);
    });
}
} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    ManualClock mClock;
    std::unique_ptr<SettingsStore> mStore;
    // Declared after the store, prompts and clock it is built on, so that it is destroyed before
    // them.
    std::unique_ptr<PlayerWindow> mWindow;
    // Targets the window asked to have opened, in order; the opener set in StartWithSkin fills it.
    QStringList mOpened;

    // Called by init, and again by a test that needs its own skin; the second call replaces the
    // first window. A failed check in here ends only this helper, not the test that called it.
    void StartWithSkin(const QString& skinFile)
    {
        // Written before the window is built, because the window takes its skin from the settings.
        mStore->WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), skinFile);
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        // Records the page instead of starting a browser, and reports success.
        mWindow->SetUrlOpener([this](const QString& target) {
            mOpened << target;
            return true;
        });
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
        mWindow->show();
        mWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    }

private Q_SLOTS:
    void init()
    {
        // Deleted before the store is made, so that a skin, page address or switch left by an
        // earlier test can't reach this one.
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                      QStringLiteral("/Tovrand/marvolin.conf"));
        mStore = std::make_unique<SettingsStore>(QStringLiteral("marvolin"));
        // One TestCommands object serves all the test functions, so what the last test recorded
        // has to be dropped here.
        mPrompts.calls.clear();
        mOpened.clear();
        StartWithSkin(testsupport::BuildDir() + QStringLiteral("/skin/skin1.ini"));
    }
    void cleanup()
    {
        // The window goes first, as it was built on the store.
        mWindow.reset();
        mStore.reset();
    }

    // `index` is the position after the step and `play` the entry to open, with -1 for none. From
    // entry 3 of 4, next without loop stays at 3 and plays nothing; with loop it wraps to 0 and
    // plays 0.
    void stepping_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("play");
        QTest::newRow("next, one entry") << true << 0 << 1 << false << 0 << -1;
        QTest::newRow("next, one entry, loop") << true << 0 << 1 << true << 0 << 0;
        QTest::newRow("next, middle") << true << 1 << 4 << false << 2 << 2;
        QTest::newRow("next, last entry") << true << 3 << 4 << false << 3 << -1;
        QTest::newRow("next, last entry, loop") << true << 3 << 4 << true << 0 << 0;
        // Loop has nothing to wrap to in an empty list, so `play` must be -1 and not 0.
        QTest::newRow("next, empty list, loop") << true << 0 << 0 << true << 0 << -1;
        QTest::newRow("previous at 0") << false << 0 << 4 << false << 0 << -1;
        // Previous doesn't wrap, even with loop on: StepBackward takes only the current index, so
        // `count` and `loop` don't matter in the rows for it.
        QTest::newRow("previous at 0, loop") << false << 0 << 4 << true << 0 << -1;
        QTest::newRow("previous") << false << 3 << 4 << false << 2 << 2;
    }
    void stepping()
    {
        QFETCH(bool, forward);
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(bool, loop);
        QFETCH(int, index);
        QFETCH(int, play);
        // Random choice is off here, so the last argument, the random number, is just 0.
        const PlayListStep step =
            forward ? StepForward(current, count, false, loop, 0) : StepBackward(current);
        QCOMPARE(step.index, index);
        QCOMPARE(step.play, play);
    }

    void randomStepStaysInRange()
    {
        // Each list length from 1 to 7 is tried with numbers from 0 to 32745 in steps of 37. A
        // random step must land inside the list and play the entry it lands on.
        for (int count = 1; count <= 7; ++count)
            for (int r = 0; r < 32768; r += 37) {
                const PlayListStep step = StepForward(0, count, true, false, r);
                QVERIFY(step.index >= 0 && step.index < count);
                QCOMPARE(step.play, step.index);
            }
        // The loop above stops short of 32767, so the top number is tried by itself: with 3
        // entries it gives the last index, 2, and not 3.
        QCOMPARE(StepForward(0, 3, true, false, 32767).index, 2);
        // With no entries no index is valid, so even random and loop together play nothing.
        QCOMPARE(StepForward(0, 0, true, true, 500).play, -1);
    }

    void playIndexOpensOnlyExistingEntries()
    {
        mWindow->PlayList() << QStringLiteral("/a.mp3") << QStringLiteral("/b.mp3");
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        // With two entries the valid indexes are 0 and 1, so this tries one past the end, and the
        // next line one before the start.
        QVERIFY(!mWindow->PlayIndex(2));
        QVERIFY(!mWindow->PlayIndex(-1));
        QVERIFY(mWindow->PlayIndex(1));
        QCOMPARE(mWindow->CurrentFile(), QStringLiteral("/b.mp3"));
        // PlayIndex sets the current file at once but only posts the select command, so nothing
        // has arrived yet. The single id in the next check also shows that the two refused calls
        // posted nothing.
        QVERIFY(commands.isEmpty());
        QTRY_COMPARE(Ids(commands), QList<int>{ID_FILE_SELECTDISC});
    }

    void nextAndPreviousNeedSomethingOpen()
    {
        // After Close the list and index stay, but Next and Previous open nothing.
        mWindow->PlayList() << QStringLiteral("/a.mp3") << QStringLiteral("/b.mp3")
                            << QStringLiteral("/c.mp3");
        mWindow->SetCurrentIndex(1);
        mWindow->SendCommand(ID_FILE_CLOSE);
        // Made after the close, so that ID_FILE_CLOSE isn't in the list compared below.
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        mWindow->SendCommand(ID_PLAYBACK_NEXTCHAPTER);
        mWindow->SendCommand(ID_PLAYBACK_PREVIOUSCHAPTER);
        // Gives a posted select command time to arrive. A polling check would pass as soon as the
        // two expected ids were there and miss a third.
        QTest::qWait(20);
        QCOMPARE(Ids(commands), (QList<int>{ID_PLAYBACK_NEXTCHAPTER, ID_PLAYBACK_PREVIOUSCHAPTER}));
        QCOMPARE(mWindow->CurrentIndex(), 1);
        QCOMPARE(mWindow->PlayList().size(), 3);
    }

    void openUrlLeavesExactlyThatEntry()
    {
        // Two entries and index 1 to begin with, so that both the replaced list and the index
        // reset to 0 can be seen.
        mWindow->PlayList() << QStringLiteral("/a.mp3") << QStringLiteral("/b.mp3");
        mWindow->SetCurrentIndex(1);
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        // More than 400 characters with a query part, so a cut or altered address would fail the
        // comparison.
        const QString url = QStringLiteral("http://radio.example.org/stream.mp3?session=") +
                            QString(400, QLatin1Char('x'));
        // Queued before the command is sent, because SendCommand returns only when the dialog has
        // closed.
        InNextDialog(this, [&](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Input a URL to open here"));
            auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // OK is disabled while the field is empty. The spaces set around the address next must
            // not end up in the list entry.
            QVERIFY(!ok->isEnabled());
            dialog->findChild<QLineEdit*>(QStringLiteral("edit1041"))
                ->setText(QStringLiteral("  ") + url + QStringLiteral(" "));
            QVERIFY(ok->isEnabled());
            ok->click();
        });
        mWindow->SendCommand(ID_FILE_OPENURL);
        QCOMPARE(mWindow->PlayList().Entries(), QStringList{url});
        QCOMPARE(mWindow->CurrentIndex(), 0);
        QCOMPARE(mWindow->CurrentFile(), url);
        QTRY_COMPARE(Ids(commands), (QList<int>{ID_FILE_OPENURL, ID_FILE_SELECTDISC}));

        // Cancel changes nothing.
        commands.clear();
        // Text is typed before the reject, so this shows that cancelling drops an address and not
        // merely that an empty field does nothing.
        InNextDialog(this, [](QDialog* dialog) {
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("http://other"));
            dialog->reject();
        });
        mWindow->SendCommand(ID_FILE_OPENURL);
        QTest::qWait(20);
        QCOMPARE(mWindow->PlayList().Entries(), QStringList{url});
        QCOMPARE(Ids(commands), QList<int>{ID_FILE_OPENURL});
    }

    // Each of these three buttons reports its command, but with one entry and nothing open it
    // changes neither the list nor the window, and no prompt appears.
    void buttonsWithoutEffect()
    {
        QTemporaryDir dir;
        QImage main(200, 40, QImage::Format_RGB32);
        main.fill(Qt::darkGray);
        main.save(dir.filePath(QStringLiteral("main.png")));
        QFile ini(dir.filePath(QStringLiteral("skin.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[BACKGROUND]\nMain=main.png\n[BUTTON]\n1=BUTTON_PLAYLIST,10,10,20,20,a,F\n"
                  "2=BUTTON_NEXTTRACK,40,10,20,20,b,F\n3=BUTTON_PREVTRACK,70,10,20,20,c,F\n");
        // Closing writes out the buffered text, so that the window finds the whole skin file when
        // it starts.
        ini.close();
        StartWithSkin(ini.fileName());
        mWindow->PlayList() << QStringLiteral("/a.mp3");
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        // The buttons are clicked in the order the window holds them, which the expected ids show
        // to be the order of the numbers in the skin file.
        for (const auto& button : mWindow->Buttons())
            QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(Ids(commands),
                     (QList<int>{BUTTON_PLAYLIST, BUTTON_NEXTTRACK, BUTTON_PREVTRACK}));
        // A follow-up command would arrive in this pause and raise the count above 3.
        QTest::qWait(20);
        QCOMPARE(commands.size(), 3);
        QCOMPARE(mWindow->PlayList().Entries(), QStringList{QStringLiteral("/a.mp3")});
        QVERIFY(mWindow->isVisible());
        QVERIFY(mPrompts.calls.isEmpty());
    }

    void keys()
    {
        mWindow->PlayList() << QStringLiteral("/a.mp3");
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        QSignalSpy closed(mWindow.get(), &PlayerWindow::Closed);
        // With nothing open, four keys give only two commands. Escape is among the keys, yet the
        // window must stay open and the list must be kept.
        QTest::keyClick(mWindow.get(), Qt::Key_Escape);
        QTest::keyClick(mWindow.get(), Qt::Key_Space);
        QTest::keyClick(mWindow.get(), Qt::Key_K);
        QTest::keyClick(mWindow.get(), Qt::Key_X); // an engine's key: nothing is open
        QTRY_COMPARE(Ids(commands), (QList<int>{ID_FILE_CLOSE, ID_CHANGE_SKIN}));
        QVERIFY(closed.isEmpty());
        QVERIFY(mWindow->isVisible());
        QCOMPARE(mWindow->PlayList().Entries(), QStringList{QStringLiteral("/a.mp3")});
    }

    // The steps build on one another: the list filled here is the one closed below, and exit comes
    // last because it closes the window.
    void playerLevelCommands()
    {
        mWindow->PlayList() << QStringLiteral("/a.mp3") << QStringLiteral("/b.mp3");
        mWindow->SetCurrentIndex(1);
        // Puts the buttons in their state for an opened source without opening one, so that
        // closing the list has something to disable.
        mWindow->UpdateTransportButtons(ID_FILE_SELECTDISC);
        QVERIFY(mWindow->FindButton(QStringLiteral("ID_PLAYBACK_PLAY"))->isEnabled());

        // The command is a switch: the first one turns loop on (1), the second turns it off again
        // (0).
        mWindow->SendCommand(IDC_BUTTON1_FILELIST_LOOP);
        QCOMPARE(mWindow->LoopList(), 1);
        mWindow->SendCommand(IDC_BUTTON1_FILELIST_LOOP);
        QCOMPARE(mWindow->LoopList(), 0);

        mWindow->SendCommand(IDC_BUTTON_CLOSE_PLAYLIST);
        QVERIFY(mWindow->PlayList().isEmpty());
        QCOMPARE(mWindow->CurrentIndex(), 0);
        QVERIFY(!mWindow->FindButton(QStringLiteral("ID_PLAYBACK_PLAY"))->isEnabled());
        QVERIFY(!mWindow->FindButton(QStringLiteral("ID_JUMP_FORWARD"))->isEnabled());

        QCOMPARE(mWindow->AutoStart(), 0);
        mWindow->SendCommand(ID_AUTOSTART);
        QCOMPARE(mWindow->AutoStart(), 1);
        // Switching auto start on leaves all 32 bits set in both masks.
        QCOMPARE(mWindow->VcdAbsentMask(), 0xFFFFFFFFu);
        QCOMPARE(mWindow->DvdAbsentMask(), 0xFFFFFFFFu);

        mWindow->SendCommand(ID_WEBSITE);
        mWindow->SendCommand(ID_POPUP_HELP);
        mWindow->SendCommand(ID_HELP_PAGE);
        // Both help commands lead to the same page, so three commands give the home page once and
        // the help page twice.
        QCOMPARE(mOpened,
                 (QStringList{mWindow->HomePage(), mWindow->HelpPage(), mWindow->HelpPage()}));
        QCOMPARE(mWindow->HelpPage(),
                 testsupport::BuildDir() + QStringLiteral("/help/supportmediatype.html"));
        QVERIFY(QFileInfo::exists(mWindow->HelpPage()));

        QSignalSpy closed(mWindow.get(), &PlayerWindow::Closed);
        mWindow->SendCommand(ID_FILE_EXIT);
        QVERIFY(closed.isEmpty()); // posted
        QTRY_COMPARE(closed.size(), 1);
    }

    void pageAddressesAreSettings()
    {
        mStore->WriteString(QStringLiteral("Setup"), QStringLiteral("HomePage"),
                            QStringLiteral("https://home.example/"));
        mStore->WriteString(QStringLiteral("Setup"), QStringLiteral("HelpPage"),
                            QStringLiteral("/usr/share/doc/x.html"));
        // A second window is built because the one from init was made before these values were
        // written. It is neither initialised nor started: the addresses are known from
        // construction on.
        PlayerWindow window(*mStore, mPrompts, mClock, testsupport::BuildDir());
        QCOMPARE(window.HomePage(), QStringLiteral("https://home.example/"));
        QCOMPARE(window.HelpPage(), QStringLiteral("/usr/share/doc/x.html"));
        // No setting was written for this page, so the built-in address holds.
        QCOMPARE(window.SupportPage(), QStringLiteral("https://marvolin.tovrand.com/support"));
    }

    void hintAndToolTips()
    {
        QCOMPARE(PlayerWindow::OnToolTipText(ID_PLAYBACK_PLAY), QStringLiteral("Play"));
        QCOMPARE(PlayerWindow::OnToolTipText(ID_PLAYBACK_FASTBACKWARD), QStringLiteral("Rewind"));
        QCOMPARE(PlayerWindow::OnToolTipText(ID_DVD_ROOTMENU),
                 QStringLiteral("Root Menu / Resume"));
        QCOMPARE(PlayerWindow::OnToolTipText(ID_PLAYBACK_STEPFORWARD),
                 QStringLiteral("Step Forward"));
        // A command without a tip gives an empty string, which the hint check below relies on.
        QCOMPARE(PlayerWindow::OnToolTipText(ID_SETUP), QString());

        SkinLabel* hint = mWindow->FindLabel(QStringLiteral("TEXT_HINT"));
        mWindow->UpdateTransportButtons(ID_FILE_SELECTDISC); // disabled buttons see no pointer
        PointerOver(mWindow->FindButton(QStringLiteral("ID_PLAYBACK_STOP")), QPoint(4, 4));
        QCOMPARE(hint->Text(), QStringLiteral("Stop"));
        PointerOver(mWindow->FindButton(QStringLiteral("ID_SETUP")), QPoint(4, 4));
        // A button without a tip clears the hint; otherwise "Stop" would stay while the pointer is
        // on another button.
        QCOMPARE(hint->Text(), QString());
        PointerOver(mWindow->FindButton(QStringLiteral("ID_PLAYBACK_NEXTCHAPTER")), QPoint(4, 4));
        QCOMPARE(hint->Text(), QStringLiteral("Next Chapter"));
        // The window's own surface clears the hint as well, once the pointer has left the button.
        PointerOver(mWindow.get(), QPoint(6, 60));
        QCOMPARE(hint->Text(), QString());
    }

    void aboutBox()
    {
        // This runs while SendCommand(ID_ABOUT) below is blocked in the dialog, so the local
        // variables it captures are still alive.
        InNextDialog(this, [&](QDialog* dialog) {
            auto* about = qobject_cast<AboutBox*>(dialog);
            QVERIFY(about);
            QCOMPARE(about->windowTitle(), QStringLiteral("About Marvolin"));
            QStringList texts;
            for (QLabel* label : about->findChildren<QLabel*>())
                texts << label->text();
            QVERIFY(texts.contains(QStringLiteral("Marvolin Version 1.0")));
            QVERIFY(texts.contains(QStringLiteral("Website:")));
            QVERIFY(texts.contains(QStringLiteral("Support:")));
            QCOMPARE(about->WebsiteLink()->Text(), mWindow->HomePage());
            QCOMPARE(about->SupportLink()->Text(), mWindow->SupportPage());

            QTest::mouseClick(about->WebsiteLink(), Qt::LeftButton, {}, QPoint(3, 3));
            QTest::mouseClick(about->SupportLink(), Qt::LeftButton, {}, QPoint(3, 3));
            // The links go through the opener set on the window, in the order clicked.
            QCOMPARE(mOpened, (QStringList{mWindow->HomePage(), mWindow->SupportPage()}));
            QVERIFY(about->isVisible()); // the box stays open

            // Drawn as a link: blue text with an underline, nothing else.
            const QImage shot = about->WebsiteLink()->grab().toImage();
            // Pixels in exactly this colour are background and are skipped.
            const QColor background = about->palette().color(QPalette::Window);
            int blue = 0;
            int other = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c == background)
                        continue;
                    // Blue must exceed both red and green by more than 40: (0, 0, 255) counts,
                    // while a pale edge pixel such as (180, 180, 220) doesn't, as 220 is not above
                    // 220.
                    if (c.blue() > c.red() + 40 && c.blue() > c.green() + 40)
                        ++blue;
                    else
                        ++other;
                }
            QVERIFY(blue > 50);
            QVERIFY(about->WebsiteLink()->LinkFont().underline());
            // Return ends the box; without it the SendCommand below would not come back.
            QTest::keyClick(about, Qt::Key_Return);
        });
        QSignalSpy commands(mWindow.get(), &PlayerWindow::CommandReceived);
        mWindow->SendCommand(ID_ABOUT);
        QCOMPARE(Ids(commands), QList<int>{ID_ABOUT});

        // The close box and Escape end it as OK does.
        for (int way = 0; way < 2; ++way) {
            AboutBox about(QStringLiteral("a"), QStringLiteral("b"), {}, mWindow.get());
            // Set before Run, which blocks until the box ends. Way 0 closes the box, way 1 presses
            // Escape, and for both Run must return true.
            QTimer::singleShot(0, &about, [&about, way] {
                if (way == 0)
                    about.close();
                else
                    QTest::keyClick(&about, Qt::Key_Escape);
            });
            QVERIFY(about.Run());
        }
    }
};

MARVOLIN_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
