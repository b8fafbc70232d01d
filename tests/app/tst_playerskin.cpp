#include "app/PlayerWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QSignalSpy>

class TestPlayerSkin : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    ManualClock mClock;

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
    void init()
    {
        mPrompts.calls.clear();
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                      QStringLiteral("/Tovrand/marvolin.conf"));
    }

    void startsWithTheDefaultSkin()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        store.WriteInt(QStringLiteral("Setup"), QStringLiteral("Volume"), 35);
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        QCOMPARE(window->SkinFile(), testsupport::BuildDir() + QStringLiteral("/skin/skin1.ini"));
        QVERIFY(!window->mask().isEmpty());
        QVERIFY(window->Buttons().size() >= 19);
        // Nothing is open: the transport buttons wait.
        for (const char* name : {"ID_PLAYBACK_PLAY", "ID_PLAYBACK_PAUSE", "ID_PLAYBACK_STOP",
                                 "ID_PLAYBACK_NEXTCHAPTER", "ID_PLAYBACK_PREVIOUSCHAPTER",
                                 "ID_JUMP_BACKWARD", "ID_JUMP_FORWARD"})
            QVERIFY2(!window->FindButton(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(window->FindButton(QStringLiteral("ID_FILE_SELECTDISC"))->isEnabled());
        SkinSlider* position = window->FindSlider(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"));
        SkinSlider* volume = window->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"));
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

    void skinButtonsPostTheirCommands()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy commands(window.get(), &PlayerWindow::CommandReceived);
        QTest::mouseClick(window->FindButton(QStringLiteral("IDC_BUTTON1_FILELIST_LOOP")),
                          Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(commands.isEmpty()); // posted, not run inside the click
        QTRY_COMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), int(IDC_BUTTON1_FILELIST_LOOP));
    }

    void volumeSliderSetsTheVolume()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SkinSlider* volume = window->FindSlider(QStringLiteral("IDC_SLIDER1_VOLUME"));
        const int x = volume->width() / 4;
        QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(x, volume->height() / 2));
        QTest::mouseMove(volume, QPoint(x + 1, volume->height() / 2));
        QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(x + 1, volume->height() / 2));
        QCOMPARE(window->Volume(), x * 100 / volume->width());
        QCOMPARE(window->SliderHeld(), 0);
    }

    void hoverClearsTheHint()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->SetLabelText(QStringLiteral("TEXT_HINT"), QStringLiteral("old hint"));
        QTest::mouseMove(window->FindButton(QStringLiteral("ID_SETUP")), QPoint(3, 3));
        QTRY_COMPARE(window->FindLabel(QStringLiteral("TEXT_HINT"))->Text(), QString());
        window->SetLabelText(QStringLiteral("TEXT_HINT"), QStringLiteral("old hint"));
        QTest::mouseMove(window.get(), QPoint(6, 60));
        QTRY_COMPARE(window->FindLabel(QStringLiteral("TEXT_HINT"))->Text(), QString());
    }

    void missingSkinLeavesABareWindow()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        store.WriteString(QStringLiteral("Setup"), QStringLiteral("mCurrentSkin"),
                          QStringLiteral("/no/such/skin.ini"));
        auto window = Start(store);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->Buttons().empty());
        QVERIFY(mPrompts.calls.isEmpty());
        QCOMPARE(window->CurrentSkin(), QStringLiteral("/no/such/skin.ini"));
        window->SendCommand(ID_FILE_CLOSE); // by-name calls on no controls do nothing
    }
};

MARVOLIN_TEST_MAIN(TestPlayerSkin)
#include "tst_playerskin.moc"
