/*
 * Drives a real PlayerWindow through skin changes, the skins menu and chooser, and the play-list
 * window, with scripted answers in place of dialogs. Each test calls Start() for a window on fresh
 * settings, sends it commands or keys, then compares skin paths, sizes and widget states. The skin
 * that the toggle goes back to belongs to the process, not to the window, so it survives Start()
 * and makes the order of the tests matter.
 */
#include "app/PlayerWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/SettingsStore.h"
#include "playlist/PlaylistDialog.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QTreeWidget>

class TestSkinSwitch : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    // No test advances this clock, so time read from it stands still.
    ManualClock mClock;
    // Declared before mWindow, so destroyed after it: the window is built on a reference to this
    // store.
    std::unique_ptr<SettingsStore> mStore;
    std::unique_ptr<PlayerWindow> mWindow;

    QString Skin(const char* name) const
    {
        return testsupport::BuildDir() + QStringLiteral("/skin/") + QLatin1String(name);
    }
    // Settings are written before the window is built, so that StartUp() finds them. An empty
    // `skin` ends up as skin1.ini.
    void Start(const QString& skin)
    {
        mWindow.reset(); // it writes to its store as it goes
        // Drops what an earlier start saved; a missing file is no error here.
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                      QStringLiteral("/Tovrand/marvolin.conf"));
        mStore = std::make_unique<SettingsStore>(QStringLiteral("marvolin"));
        mStore->WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), skin);
        // Differs from the slider's maximum of 100, so the toggle test can tell a kept volume from
        // a reset one.
        mStore->WriteInt(QStringLiteral("Setup"), QStringLiteral("Volume"), 40);
        mWindow =
            std::make_unique<PlayerWindow>(*mStore, mPrompts, mClock, testsupport::BuildDir());
        mWindow->Init(QStringLiteral("Marvolin"));
        mWindow->StartUp();
        mWindow->show();
    }

private Q_SLOTS:
    // Clears only the recorded calls. Queued openAnswers stay, so a test must use up those it
    // adds.
    void init() { mPrompts.calls.clear(); }
    // Qt Test runs this after a failed check too, so the next test never meets an old window.
    void cleanup()
    {
        mWindow.reset();
        mStore.reset();
    }

    // Runs first: the process-wide toggle state starts clean only once.
    void toggleGoesToTheSmallSkinAndBack()
    {
        Start(QString());
        QCOMPARE(mWindow->CurrentSkin(), Skin("skin1.ini"));
        const QSize normal = mWindow->size();
        mWindow->SendCommand(ID_CHANGE_SKIN);
        QCOMPARE(mWindow->CurrentSkin(), Skin("small.ini"));
        QCOMPARE(mWindow->SkinFile(), Skin("small.ini"));
        QCOMPARE(mWindow->size(), QSize(330, 40));
        // Sliders come back with the player's ranges and values, whatever the file said.
        SkinSlider* position = mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"));
        QCOMPARE(position->maximum(), 600);
        QCOMPARE(position->value(), mWindow->Position());
        QVERIFY(!mWindow->FindButton(QStringLiteral("ID_PLAYBACK_PLAY"))->isEnabled());

        // The key's command may run only once events are processed, hence the polling check; the
        // SendCommand() checks compare at once.
        QTest::keyClick(mWindow.get(), Qt::Key_K);
        QTRY_COMPARE(mWindow->CurrentSkin(), Skin("skin1.ini"));
        QCOMPARE(mWindow->size(), normal);
        QCOMPARE(mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"))->value(), 40);
        QCOMPARE(mWindow->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"))->maximum(), 100);
        QVERIFY(mPrompts.calls.isEmpty());

        // The skin in use is what the next start wears.
        mWindow->SendCommand(ID_CHANGE_SKIN);
        mWindow->OnDestroy();
        // Start() put a different value under this key, so small.ini must come from the window.
        QCOMPARE(mStore->ReadString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"), {}),
                 Skin("small.ini"));
        mWindow->SendCommand(ID_CHANGE_SKIN); // back, for the next test
    }

    void smallSkinNamesAreCaseSensitive()
    {
        // A copy named in capitals is not taken for the small skin: the first toggle goes to it.
        const QString upper = Skin("SMALL.INI");
        // QFile::copy() does not overwrite, and a run that failed midway leaves its copy behind.
        // The two names must be separate files, which takes a case-sensitive file system.
        QFile::remove(upper);
        QVERIFY(QFile::copy(Skin("small.ini"), upper));
        Start(upper);
        mWindow->SendCommand(ID_CHANGE_SKIN);
        QCOMPARE(mWindow->CurrentSkin(), Skin("small.ini"));
        // The toggle remembers the path it left, capitals included, and returns to it.
        mWindow->SendCommand(ID_CHANGE_SKIN);
        QCOMPARE(mWindow->CurrentSkin(), upper);
        QFile::remove(upper);

        // Started with the small skin itself: the first toggle goes to the default skin.
        Start(Skin("small.ini"));
        // The window is new and the capitals file is already deleted, so this checks the
        // remembered path alone.
        mWindow->SendCommand(ID_CHANGE_SKIN);
        QCOMPARE(mWindow->CurrentSkin(), upper); // the one saved earlier in this process
    }

    void skinsMenuAndChooser()
    {
        Start(QString());
        QMenu menu;
        mWindow->FillSkinMenu(menu);
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("skin1"), QStringLiteral("small"), QStringLiteral("-"),
                              QStringLiteral("Other skin..."), QStringLiteral("Small skin\tk")}));
        QVERIFY(menu.actions().at(0)->isChecked());
        // A skin's command is ID_SKIN_FIRST plus its place in the menu: small is second, so + 1.
        QCOMPARE(menu.actions().at(1)->data().toInt(), int(ID_SKIN_FIRST + 1));
        // Index 3, because the separator takes index 2.
        QCOMPARE(menu.actions().at(3)->data().toInt(), int(ID_CHOOSE_SKIN));

        mWindow->SendCommand(ID_SKIN_FIRST + 1);
        QCOMPARE(mWindow->SkinFile(), Skin("small.ini"));
        QCOMPARE(mWindow->CurrentSkin(), Skin("small.ini"));

        // A chosen file is worn and remembered; a cancelled choice changes nothing.
        mPrompts.openAnswers << QStringList{Skin("skin1.ini")};
        mWindow->SendCommand(ID_CHOOSE_SKIN);
        QCOMPARE(mWindow->SkinFile(), Skin("skin1.ini"));
        QCOMPARE(mWindow->CurrentSkin(), Skin("skin1.ini"));
        // The single queued answer is used up, so this call counts as cancelled.
        mWindow->SendCommand(ID_CHOOSE_SKIN);
        QCOMPARE(mWindow->SkinFile(), Skin("skin1.ini"));
        QCOMPARE(mWindow->CurrentSkin(), Skin("skin1.ini"));
        QCOMPARE(mPrompts.calls.constLast().filters, QStringList{QStringLiteral("Skin (*.ini)")});
        QCOMPARE(mWindow->ApplySkin(QString()), 0);
    }

    void playlistWindowShowsTheList()
    {
        Start(QString());
        mWindow->PlayList() << QStringLiteral("/a.mp3") << QStringLiteral("/b.mp3");
        mWindow->SendCommand(ID_OPEN_PLAYLIST);
        PlaylistDialog* dialog = mWindow->Playlist();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->List()->topLevelItemCount(), 2);
        // Rows count from 0 like the play list: row 1 is /b.mp3, which accept() makes the current
        // entry.
        dialog->List()->topLevelItem(1)->setSelected(true);
        dialog->accept();
        QCOMPARE(mWindow->CurrentIndex(), 1);
        QCOMPARE(mWindow->CurrentFile(), QStringLiteral("/b.mp3"));
        QVERIFY(!dialog->isVisible());
        mWindow->SendCommand(ID_OPEN_PLAYLIST);
        QCOMPARE(mWindow->Playlist(), dialog); // the same window, shown again
    }
};

MARVOLIN_TEST_MAIN(TestSkinSwitch)
#include "tst_skinswitch.moc"
