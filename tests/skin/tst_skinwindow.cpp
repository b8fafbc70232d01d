/*
 * Builds skin windows from ini files and pictures and checks them as a user would meet them:
 * controls, shape on screen, error boxes, a change of skin, dragging and hovering. Before each
 * test init makes a fresh directory with the standard pictures and clears the recorded prompts;
 * Load then writes the ini file and starts the host with it. The host records clicks and hovers by
 * control name, and the prompts object records the boxes. Tests that need visibility, screen
 * pixels or mouse input show the window first and wait for it.
 */
#include "SkinFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

class TestSkinWindow : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    // Held by pointer so that init can replace it; the old directory and its files are deleted at
    // that moment.
    std::unique_ptr<QTemporaryDir> mDir;

    // The skin file has to be set before InitSkin, which reads it. The window isn't shown here, so
    // a test can move it first.
    std::unique_ptr<RecordingHost> Load(const QByteArray& ini)
    {
        auto host = std::make_unique<RecordingHost>(mPrompts);
        host->SetSkinFile(fixture::WriteSkin(*mDir, ini));
        host->InitSkin();
        return host;
    }
    // Grabs from the screen and not from the widget, because only the screen shows what lies
    // behind a hole in the window.
    static QColor ScreenPixel(const QPoint& at)
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), 1, 1)
            .toImage()
            .pixelColor(0, 0);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and before every data row, so box counts start
    // from zero each time.
    void init()
    {
        mDir = std::make_unique<QTemporaryDir>();
        fixture::WritePictures(mDir->path(), QSize(240, 100), QSize(260, 120));
        mPrompts.calls.clear();
    }

    void buildsWindowAndControlsFromTheSkin()
    {
        auto host = Load(fixture::StandardIni());
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        // A mask larger than the main picture gives the window its size.
        QCOMPARE(host->size(), QSize(260, 120));
        QCOMPARE(host->Buttons().size(), size_t(6));
        QCOMPARE(host->Labels().size(), size_t(2));
        QCOMPARE(host->Sliders().size(), size_t(3));
        QCOMPARE(host->ProgressBars().size(), size_t(1));
        // Numbers count from 0 in the order of the list, whereas the keys in the ini file start at
        // 1.
        for (size_t i = 0; i < host->Buttons().size(); ++i)
            QCOMPARE(host->Buttons()[i]->number, int(i));
        QCOMPARE(host->Buttons()[2]->name, QStringLiteral("ID_FILE_EXIT"));
        QVERIFY(host->Buttons()[2]->FixedLook());
        QCOMPARE(host->Buttons()[0]->geometry(), QRect(40, 10, 30, 20));
        QCOMPARE(host->Buttons()[0]->toolTip(), QStringLiteral("Play"));
        QCOMPARE(host->Labels()[0]->Text(), QStringLiteral("Short"));
        QCOMPARE(host->Labels()[0]->TextColour(), QColor(255, 255, 0));
        QCOMPARE(host->Sliders()[0]->maximum(), 600);
        QCOMPARE(host->Sliders()[0]->orientation(), Qt::Horizontal);
        QCOMPARE(host->ProgressBars()[0]->toolTip(), QStringLiteral("Progress"));
        QVERIFY(host->ProgressBars()[0]->horizontal);
        // A zero-sized rectangle: the control exists and can be neither seen nor clicked.
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // A child isn't visible before its window is, so this check and the next one mean
        // something only after show().
        QVERIFY(!host->Buttons()[5]->isVisible());
        QVERIFY(host->Buttons()[0]->isVisible());
    }

    void windowTakesTheMaskShapeOnScreen()
    {
        // A blue backdrop under the skin shows through wherever the mask is white.
        QWidget backdrop(nullptr, Qt::Window | Qt::FramelessWindowHint);
        backdrop.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        backdrop.setPalette(palette);
        // The backdrop spans 50 to 449 across and 50 to 349 down, so it lies behind the whole
        // skin, which covers 260x120 from (100, 100). It is shown first so that the skin comes up
        // on top.
        backdrop.setGeometry(50, 50, 400, 300);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        auto host = Load(fixture::StandardIni());
        host->move(100, 100);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        const QPoint origin = host->mapToGlobal(QPoint(0, 0));
        QCOMPARE(origin, QPoint(100, 100));
        // The screen may be painted a little after the window is exposed, so the first pixel is
        // tried repeatedly. The later ones can then be read at once.
        QTRY_COMPARE(ScreenPixel(origin + QPoint(20, 20)), QColor(0, 0, 255)); // the hole
        QCOMPARE(ScreenPixel(origin + QPoint(1, 1)), QColor(0, 0, 255));       // the cut corner
        // The cut corner is 3x3, so x = 4 is already outside it. The hole covers 10 to 29 across,
        // which makes 9 and 30 below the nearest solid pixels on either side.
        QCOMPARE(ScreenPixel(origin + QPoint(4, 1)), fixture::kNormal);
        QCOMPARE(ScreenPixel(origin + QPoint(9, 20)), fixture::kNormal);
        QCOMPARE(ScreenPixel(origin + QPoint(30, 20)), fixture::kNormal);
        // The few pixels above are samples; this compares the whole mask, and an empty
        // exclusive-or means no pixel differs.
        QVERIFY((host->mask() ^
                 (QRegion(0, 0, 260, 120) - QRegion(10, 10, 20, 20) - QRegion(0, 0, 3, 3)))
                    .isEmpty());
    }

    void missingSkinFileLeavesTheWindowBare()
    {
        RecordingHost host(mPrompts);
        // An unusual size, to show that a missing skin file leaves it alone.
        host.resize(123, 45);
        host.SetSkinFile(mDir->filePath(QStringLiteral("none.ini")));
        host.InitSkin();
        QVERIFY(host.Buttons().empty());
        QVERIFY(host.Labels().empty());
        QCOMPARE(host.size(), QSize(123, 45));
        QVERIFY(mPrompts.calls.isEmpty());
        // By-name operations on a bare window do nothing.
        host.SetLabelText(QStringLiteral("TEXT_HINT"), QStringLiteral("x"));
        host.EnableButton(QStringLiteral("ID_PLAYBACK_PLAY"), false);
        host.SetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME"), 5);
        // An unknown slider reads as 0, and the 5 set just before isn't kept anywhere.
        QCOMPARE(host.GetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME")), 0);
    }

    void badPicturesAreReported_data()
    {
        QTest::addColumn<QByteArray>("background");
        QTest::addColumn<QStringList>("boxes"); // expected box texts, by their first words
        // Tells whether the window should end up with a mask.
        QTest::addColumn<bool>("shaped");
        // Without a Mask key the mask is taken from Main, so one missing file causes two boxes:
        // first the region, then the list of pictures.
        QTest::newRow("main missing") << QByteArray("Main=nothere.bmp\r\n")
                                      << QStringList{QStringLiteral("Can not initialize region!"),
                                                     QStringLiteral("Some pictures")}
                                      << false;
        // The mask itself is good, so the window still gets its shape.
        QTest::newRow("over undecodable")
            << QByteArray("Main=main.bmp\r\nMask=mask.png\r\nOver=garbage.png\r\n")
            << QStringList{QStringLiteral("Some pictures")} << true;
        // An empty value doesn't fall back to Main. There is no region, but no file failed to load
        // either, so just one box appears.
        QTest::newRow("mask empty value")
            << QByteArray("Main=main.bmp\r\nMask=\r\n")
            << QStringList{QStringLiteral("Can not initialize region!")} << false;
        // An all-white mask leaves an empty region. It is reported as a failure and not applied,
        // as it would leave nothing of the window to see.
        QTest::newRow("mask all white")
            << QByteArray("Main=main.bmp\r\nMask=white.png\r\n")
            << QStringList{QStringLiteral("Can not initialize region!")} << false;
        // Main serves as its own mask, and this gives a shape without any box.
        QTest::newRow("main only") << QByteArray("Main=main.bmp\r\n") << QStringList{} << true;
    }
    void badPicturesAreReported()
    {
        QFETCH(QByteArray, background);
        QFETCH(QStringList, boxes);
        QFETCH(bool, shaped);
        QFile garbage(mDir->filePath(QStringLiteral("garbage.png")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a png");
        garbage.close();
        fixture::SavePicture(mDir->filePath(QStringLiteral("white.png")), QSize(50, 50), Qt::white);

        QByteArray ini = fixture::StandardIni();
        // Swaps the background section and keeps everything from [BUTTON] on. This relies on
        // [BUTTON] coming after the background section in the standard text.
        ini = "[BACKGROUND]\r\n" + background + ini.mid(ini.indexOf("[BUTTON]"));
        auto host = Load(ini);
        QStringList texts = mPrompts.BoxTexts();
        // Comparing the counts first keeps texts[i] within the list, since a failed comparison
        // leaves the test.
        QCOMPARE(texts.size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(texts[i].startsWith(boxes[i]), qPrintable(texts[i]));
        for (const PromptCall& call : mPrompts.calls)
            if (call.text == QLatin1String("Can not initialize region!"))
                QCOMPARE(call.caption, QStringLiteral("error"));
        // In this row the second box has to name the file that couldn't be loaded.
        if (QTest::currentDataTag() == QByteArray("main missing"))
            QVERIFY(texts[1].contains(QStringLiteral("nothere.bmp")));
        // The skin goes on without the bad pictures: every control is there.
        QCOMPARE(host->Buttons().size(), size_t(6));
        QCOMPARE(host->Sliders().size(), size_t(3));
        // A widget without a mask returns an empty region.
        QCOMPARE(!host->mask().isEmpty(), shaped);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        host->grab(); // paints every control, pictures or not
    }

    void secondSkinReplacesTheFirst()
    {
        auto host = Load(fixture::StandardIni());
        host->move(150, 160);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // A QPointer becomes null when its object is destroyed, so it can be asked about the old
        // button after the change of skin.
        QPointer<SkinButton> old = host->Buttons()[0].get();
        fixture::SavePicture(mDir->filePath(QStringLiteral("small.bmp")), QSize(120, 30),
                             Qt::darkCyan);
        // The second skin has its own file name and only one button. Any label or slider found
        // later would be a leftover of the first skin.
        host->SetSkinFile(fixture::WriteSkin(
            *mDir, "[BACKGROUND]\nMain=small.bmp\n[BUTTON]\n1=ID_FILE_EXIT,1,1,10,10,x,F\n",
            QStringLiteral("small.ini")));
        host->LoadSkin();
        QVERIFY(old.isNull());
        QCOMPARE(host->Buttons().size(), size_t(1));
        QVERIFY(host->Labels().empty());
        QVERIFY(host->Sliders().empty());
        // Searches the widget tree as well as the list, so an old button still attached to the
        // window would be noticed.
        QCOMPARE(host->findChildren<BitmapButton*>().size(), 1);
        QCOMPARE(host->size(), QSize(120, 30));
        // The size follows the new picture, but the window stays where it was moved to.
        QCOMPARE(host->pos(), QPoint(150, 160));
    }

    void draggingTheBackgroundMovesTheWindow()
    {
        auto host = Load(fixture::StandardIni());
        host->move(100, 100);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // On a control: the window stays.
        SkinButton* button = host->Buttons()[0].get();
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(button, QPoint(25, 15));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(25, 15));
        QCOMPARE(host->pos(), QPoint(100, 100));
        // On the background: it follows the pointer.
        QTest::mousePress(host.get(), Qt::LeftButton, {}, QPoint(5, 50));
        // The pointer goes from (5, 50) to (45, 70), that is 40 right and 20 down, which takes the
        // window from (100, 100) to (140, 120). Having followed, it has the pointer at (5, 50)
        // again, which is why the release is sent there.
        QTest::mouseMove(host.get(), QPoint(45, 70));
        QTRY_COMPARE(host->pos(), QPoint(140, 120));
        QTest::mouseRelease(host.get(), Qt::LeftButton, {}, QPoint(5, 50));
    }

    void byNameReachesTheFirstControl()
    {
        auto host = Load(fixture::StandardIni());
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // Buttons 0 and 1 share this name. Only the first is disabled, and a click on the second
        // still reports the common name.
        host->EnableButton(QStringLiteral("ID_PLAYBACK_PLAY"), false);
        QVERIFY(!host->Buttons()[0]->isEnabled());
        QVERIFY(host->Buttons()[1]->isEnabled());
        QTest::mouseClick(host->Buttons()[1].get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(host->buttons, QStringList{QStringLiteral("ID_PLAYBACK_PLAY")});

        host->SetSliderRange(QStringLiteral("IDC_SLIDER1_VOLUME"), 50);
        // 70 lies beyond the range set just before, so the slider stops at 50.
        host->SetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME"), 70);
        QCOMPARE(host->GetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME")), 50);
        host->SetLabelText(QStringLiteral("TEXT_HINT"), QStringLiteral("over"));
        QCOMPARE(host->FindLabel(QStringLiteral("TEXT_HINT"))->Text(), QStringLiteral("over"));
    }

    void hoverOverTheBackgroundHasNoName()
    {
        auto host = Load(fixture::StandardIni());
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // Sent straight to the widgets: a move over a control is that control's alone.
        auto over = [](QWidget* widget, QPoint at) {
            // No button is held, so this is a plain hover and not a drag.
            QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &move);
        };
        over(host->Buttons()[0].get(), QPoint(3, 3));
        over(host->Labels()[0].get(), QPoint(3, 3));
        over(host->Sliders()[0].get(), QPoint(50, 3));
        over(host->ProgressBars()[0].get(), QPoint(3, 3));
        over(host.get(), QPoint(5, 50));
        // One entry for each move, in the order sent. If a control passed its move on to the
        // window, an extra empty name would show up here; only the move over the background at (5,
        // 50) gives one.
        QCOMPARE(host->hovers,
                 (QStringList{QStringLiteral("ID_PLAYBACK_PLAY"), QStringLiteral("ID_SONG_NAME"),
                              QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"),
                              QStringLiteral("BAR"), QString()}));
    }
};

MARVOLIN_TEST_MAIN(TestSkinWindow)
#include "tst_skinwindow.moc"
