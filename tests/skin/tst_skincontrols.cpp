/*
 * Drives the skin's buttons, labels, progress bars and sliders with mouse, wheel and key events,
 * and checks both ends of the result: the pixels a control paints and what the host is told. The
 * controls come from a skin file that the host reads in InitSkin, so each test gets a new host
 * from init and gives it up in cleanup, while the pictures are written once. The host keeps its
 * notices in lists such as buttons, ejects and changes, which the tests compare. Some notices are
 * posted, so a test has to let the event loop run before it can see them.
 */
#include "SkinFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for the slot it
// is named after, and init and cleanup run around every row, not just around every test.
class TestSkinControls : public QObject {
    Q_OBJECT
private:
    // Declared ahead of mHost, so it is destroyed after the host that was built with it.
    ScriptedPrompts mPrompts;
    QTemporaryDir mDir;
    std::unique_ptr<RecordingHost> mHost;

    // Picks a button by its place in the host's list, counted from 0: 0 gives ID_PLAYBACK_PLAY, 2
    // ID_FILE_EXIT and 4 ID_PLAYBACK_STOP. The index has to be in range, as nothing checks it
    // here.
    SkinButton* Button(int i) { return mHost->Buttons()[size_t(i)].get(); }
    SkinSlider* Slider(const char* name) { return mHost->FindSlider(QString::fromLatin1(name)); }
    // Renders the widget into a picture and reads one pixel of it, so the answer does not depend
    // on what the screen shows at that moment.
    static QColor Shown(QWidget* w, QPoint at = QPoint(2, 2))
    {
        return w->grab().toImage().pixelColor(at);
    }

private Q_SLOTS:
    void initTestCase() { fixture::WritePictures(mDir.path()); }

    void init()
    {
        mHost = std::make_unique<RecordingHost>(mPrompts);
        // The skin file has to be set before InitSkin, which makes the controls that Button and
        // Slider look up.
        mHost->SetSkinFile(fixture::WriteSkin(mDir, fixture::StandardIni()));
        mHost->InitSkin();
        mHost->move(60, 60);
        mHost->show();
        mHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mHost.get()));
        // Parks the pointer in the screen's corner, outside the window at (60, 60), so that no
        // control starts out hovered.
        QCursor::setPos(0, 0);
    }
    void cleanup() { mHost.reset(); }

    void buttonLooks()
    {
        SkinButton* play = Button(0);
        QCOMPARE(play->CurrentLook(), BitmapButton::Look::Normal);
        QCOMPARE(Shown(play), fixture::kNormal);
        // The hover look needs the window active, which the window system may give late, so it
        // is asked for again while waiting. The move is a real pointer move on the test's own
        // X server.
        int step = 0;
        // The comma expression runs all three parts on each try and yields the last. x goes 5, 6,
        // 5, 6, so every try really moves the pointer; a move to the place where it already is may
        // bring no event.
        QTRY_VERIFY_WITH_TIMEOUT((mHost->activateWindow(),
                                  QTest::mouseMove(play, QPoint(5 + (step++ % 2), 5)),
                                  play->Hover()),
                                 15000);
        QCOMPARE(Shown(play), fixture::kOver);
        QTest::mousePress(play, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(play->CurrentLook(), BitmapButton::Look::Pressed);
        QCOMPARE(Shown(play), fixture::kSelected);
        QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!play->Hover()); // a click ends the hover look
        QTest::mouseMove(mHost.get(), QPoint(5, 50));
        QTRY_VERIFY(!play->Hover()); // the pointer has left it
        play->setEnabled(false);
        QCOMPARE(play->CurrentLook(), BitmapButton::Look::Disabled);
        QCOMPARE(Shown(play), fixture::kDisabled);

        // The fixed look never changes.
        SkinButton* exit = Button(2);
        // Hovered, pressed and disabled in turn, this button keeps the normal picture, though its
        // click still reaches the host as the list below shows.
        QTest::mouseMove(exit, QPoint(5, 5));
        QTest::mousePress(exit, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Shown(exit), fixture::kNormal);
        QTest::mouseRelease(exit, Qt::LeftButton, {}, QPoint(5, 5));
        exit->setEnabled(false);
        QCOMPARE(Shown(exit), fixture::kNormal);
        QCOMPARE(mHost->buttons,
                 QStringList{QStringLiteral("ID_PLAYBACK_PLAY")} << QStringLiteral("ID_FILE_EXIT"));
    }

    // A command needs the press and the release on the same enabled button.
    void clicksReachTheHostOnlyWhenCompleted()
    {
        SkinButton* stop = Button(4);
        QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(mHost->buttons, QStringList{QStringLiteral("ID_PLAYBACK_STOP")});
        // Empties the record, so that the checks for an empty list below see only what happens
        // from here on.
        mHost->Forget();
        // Pressed, then released outside the button.
        QTest::mousePress(stop, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(stop, QPoint(60, 3));
        QTest::mouseRelease(stop, Qt::LeftButton, {}, QPoint(60, 3));
        QVERIFY(mHost->buttons.isEmpty());
        // Disabled.
        stop->setEnabled(false);
        QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(mHost->buttons.isEmpty());
    }

    // Unlike the other buttons, this one reports a release outside itself too: the second press is
    // let go at x 70 and still counts, with the point of the release.
    void ejectSendsItsScreenPointNotACommand()
    {
        SkinButton* eject = Button(3);
        QTest::mouseClick(eject, Qt::LeftButton, {}, QPoint(7, 8));
        QTest::mousePress(eject, Qt::LeftButton, {}, QPoint(7, 8));
        QTest::mouseRelease(eject, Qt::LeftButton, {}, QPoint(70, 8));
        // This check has to stand before any wait that runs the event loop, or the posted points
        // would already be there.
        QVERIFY(mHost->ejects.isEmpty()); // posted: arrives after the button's own handling
        QTRY_COMPARE(mHost->ejects.size(), 2);
        QCOMPARE(mHost->ejects[0], eject->mapToGlobal(QPoint(7, 8)));
        QCOMPARE(mHost->ejects[1], eject->mapToGlobal(QPoint(70, 8)));
        QVERIFY(mHost->buttons.isEmpty());
    }

    // Five right clicks give four notices. The slider was clicked fourth, so finding the window's
    // point at index 3 shows that the slider added none.
    void rightClicksOpenTheMenuExceptOnSliders()
    {
        QTest::mouseClick(Button(0), Qt::RightButton, {}, QPoint(4, 4));
        QTest::mouseClick(mHost->Labels()[0].get(), Qt::RightButton, {}, QPoint(4, 4));
        QTest::mouseClick(mHost->ProgressBars()[0].get(), Qt::RightButton, {}, QPoint(4, 4));
        QTest::mouseClick(Slider("IDC_SLIDER1_VOLUME"), Qt::RightButton, {}, QPoint(50, 4));
        QTest::mouseClick(mHost.get(), Qt::RightButton, {}, QPoint(5, 50));
        QTRY_COMPARE(mHost->rightUps.size(), 4);
        QCOMPARE(mHost->rightUps[0], Button(0)->mapToGlobal(QPoint(4, 4)));
        QCOMPARE(mHost->rightUps[3], mHost->mapToGlobal(QPoint(5, 50)));
        QVERIFY(mHost->buttons.isEmpty());
        QCOMPARE(Slider("IDC_SLIDER1_VOLUME")->value(), 0);
    }

    void labelsAndProgressBars()
    {
        SkinLabel* label = mHost->Labels()[0].get();
        QTest::mouseMove(label, QPoint(3, 3));
        // The host hears of the hover by the label's name, while the label itself takes no hover
        // look.
        QTRY_VERIFY(mHost->hovers.contains(QStringLiteral("ID_SONG_NAME")));
        QVERIFY(!label->Hover());
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(mHost->labels, QStringList{QStringLiteral("ID_SONG_NAME")});

        SkinProgressBar* bar = mHost->ProgressBars()[0].get();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(3, 3));
        // The second press is let go at x 80, off the bar, so the host has just the one BAR from
        // the full click.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(80, 3));
        QCOMPARE(mHost->progress, QStringList{QStringLiteral("BAR")});
        // The bar draws nothing: the host's picture shows where it lies.
        QCOMPARE(mHost->grab().toImage().pixelColor(bar->geometry().center()), fixture::kNormal);
    }

    void labelScrolling()
    {
        SkinLabel* label = mHost->Labels()[0].get();
        QVERIFY(!label->Scrolling());
        QCOMPARE(label->ShownText(), QStringLiteral("Short"));

        const QString text = QStringLiteral("A title far too long for sixty pixels");
        label->SetText(text);
        // Capacity is the number of characters that fit; a text longer than that makes the label
        // scroll.
        QVERIFY(label->Capacity() < text.size());
        QVERIFY(label->Scrolling());
        QVERIFY(label->ScrollTimer().isActive());
        QCOMPARE(label->ScrollTimer().interval(), 500);
        QCOMPARE(label->Offset(), 0);
        QCOMPARE(label->ShownText(), text); // long enough as it is
        // The real timer moves it on.
        QTRY_VERIFY_WITH_TIMEOUT(label->Offset() >= 1, 3000);

        // From here the steps are made by hand. Nothing below runs the event loop, so the timer
        // cannot add a step of its own between them.
        label->SetText(text); // the same text again starts over
        QCOMPARE(label->Offset(), 0);
        label->ScrollStep();
        QCOMPARE(label->Offset(), 1);
        QCOMPARE(label->ShownText(), text.mid(1));
        // The text has 37 characters. One step was made above and this loop makes 34 more, so the
        // offset is 35 and just the last two characters are left in front.
        for (int i = 1; i < text.size() - 2; ++i)
            label->ScrollStep();
        // Near the end the text comes round again after three blanks.
        QCOMPARE(label->ShownText(), text.right(2) + QStringLiteral("   ") + text);
        // Offset 37, the text's own length, is still a valid place: the view begins with the three
        // blanks. The step after it goes back to 0, so a full round takes 38 steps.
        label->ScrollStep();
        label->ScrollStep();
        QCOMPARE(label->Offset(), text.size());
        QVERIFY(label->ShownText().startsWith(QStringLiteral("   ") + text));
        label->ScrollStep();
        QCOMPARE(label->Offset(), 0);

        // A name of millions of letters (a list's entry can be anything) is drawn from what
        // fits, not laid out whole on every paint.
        const QString huge(20'000'000, QLatin1Char('n'));
        label->SetText(huge);
        QVERIFY(label->Scrolling());
        const QString shown = label->ShownText();
        // The bound grows with the label and not with the text: a capacity of 10 would allow 144
        // characters out of the 20 million. The check after it makes sure that enough is left to
        // fill the label.
        QVERIFY2(shown.size() <= label->Capacity() * 8 + 64,
                 qPrintable(QString::number(shown.size())));
        QVERIFY(shown.size() >= label->Capacity());
        label->repaint();

        label->SetText(QStringLiteral("Fits"));
        QVERIFY(!label->Scrolling());
        QVERIFY(!label->ScrollTimer().isActive());
        QCOMPARE(label->ShownText(), QStringLiteral("Fits"));
    }

    void sliderClickRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("position");
        // A quarter of the 200 pixels gives 150 here and 25 on the volume slider, so the result
        // follows each slider's own range.
        QTest::newRow("position slider")
            << QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION") << 50 << 150;
        QTest::newRow("volume slider") << QStringLiteral("IDC_SLIDER1_VOLUME") << 50 << 25;
        QTest::newRow("other range, right end") << QStringLiteral("BIG") << 199 << 99;
    }
    void sliderClickRule()
    {
        QFETCH(QString, name);
        QFETCH(int, x);
        QFETCH(int, position);
        SkinSlider* slider = mHost->FindSlider(name);
        QCOMPARE(slider->width(), 200);
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, 6));
        QCOMPARE(slider->value(), position);
        // The host counts a press anywhere on the slider as holding it; the slider's own Held is
        // true just for a press on the thumb.
        QCOMPARE(mHost->SliderHeld(), 1);
        QVERIFY(!slider->Held());
        // The jump to 150 has brought the thumb under the pointer, about 47 pixels in, and still
        // the move drags nothing: what counts is where the thumb was when the button went down.
        QTest::mouseMove(slider, QPoint(x + 30, 6));
        QCOMPARE(slider->value(), position); // no drag beside the thumb
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x + 30, 6));
        QCOMPARE(mHost->SliderHeld(), 0);
        // One change for the press, code 4 with the slider held, and one for the release, code 8.
        // The move between them adds none.
        QCOMPARE(mHost->changes.size(), 2);
        QCOMPARE(mHost->changes[0].code, 4);
        QCOMPARE(mHost->changes[0].held, 1);
        QCOMPARE(mHost->changes[0].position, position);
        QCOMPARE(mHost->changes[1].code, 8);
        QCOMPARE(mHost->changes[1].name, name);
    }

    void sliderThumbDrag()
    {
        SkinSlider* slider = Slider("IDC_SLIDER1_PLAYBACK_POSITION");
        QCOMPARE(slider->ThumbRect(), QRect(0, 0, 10, 12));
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, 6));
        QCOMPARE(slider->value(), 0); // a press on the thumb moves nothing
        QVERIFY(slider->Held());
        QCOMPARE(Shown(slider, QPoint(5, 6)), fixture::kThumbDown);
        // The thumb is 10 pixels wide on a slider of 200, which leaves 190 of travel. It was
        // gripped 5 pixels from its left edge, so the pointer at 100 puts that edge at 95, half
        // way.
        QTest::mouseMove(slider, QPoint(100, 6));
        QCOMPARE(slider->value(), 300); // 95 of 190 pixels of travel
        QCOMPARE(slider->ThumbRect().left(), 95);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 6));
        QVERIFY(!slider->Held());
        QCOMPARE(Shown(slider, QPoint(100, 6)), fixture::kThumb);
        QCOMPARE(mHost->changes.last().code, 8);
        QCOMPARE(mHost->changes.last().position, 300);
        QCOMPARE(mHost->SliderHeld(), 0);
    }

    // Keys never move a slider; the wheel moves the volume slider alone, a step per notch,
    // and the host hears of it as of a drag let go.
    void keysAndWheelOnSliders()
    {
        SkinSlider* volume = Slider("IDC_SLIDER1_VOLUME");
        SkinSlider* position = Slider("IDC_SLIDER1_PLAYBACK_POSITION");
        volume->setValue(40);
        position->setValue(40);
        // These are keys a plain QSlider would act on. The position slider's value is checked
        // further down, together with the wheel.
        for (SkinSlider* slider : {volume, position})
            for (Qt::Key key :
                 {Qt::Key_Right, Qt::Key_Left, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home})
                QTest::keyClick(slider, key);
        QCOMPARE(volume->value(), 40);
        // The event goes straight to the slider and is handled before sendEvent returns. A delta
        // of 120 is one notch.
        const auto wheel = [](SkinSlider* slider, int delta) {
            QWheelEvent event(QPointF(5, 6), slider->mapToGlobal(QPointF(5, 6)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(slider, &event);
        };
        mHost->changes.clear();
        wheel(position, 120);
        QCOMPARE(position->value(), 40);
        QVERIFY(mHost->changes.isEmpty());
        // Two notches of 5 each: 40 becomes 50.
        wheel(volume, 240);
        QCOMPARE(volume->value(), 50);
        QCOMPARE(mHost->changes.last().code, 8);
        QCOMPARE(mHost->changes.last().position, 50);
        wheel(volume, -60); // half a notch: nothing yet
        QCOMPARE(volume->value(), 50);
        // The two halves add up to one notch down, so 50 becomes 45.
        wheel(volume, -60);
        QCOMPARE(volume->value(), 45);
        // A hundred notches would add 500; the value stops at the maximum.
        wheel(volume, 12000);
        QCOMPARE(volume->value(), volume->maximum());
    }

    void thumbPlacementAtTheEdges()
    {
        // Thumbs larger than their slider: a vertical one is kept at the top, a horizontal one
        // may start left of the slider.
        QTemporaryDir dir;
        fixture::WritePictures(dir.path());
        fixture::SavePicture(dir.filePath(QStringLiteral("tall.png")), QSize(10, 30), Qt::yellow);
        fixture::SavePicture(dir.filePath(QStringLiteral("wide.png")), QSize(30, 10), Qt::yellow);
        // Declared after dir, so the host is gone before its folder is removed.
        RecordingHost host(mPrompts);
        host.SetSkinFile(
            fixture::WriteSkin(dir, "[BACKGROUND]\nMain=main.bmp\nMask=mask.png\n[TRACKBARINFO]\n"
                                    "1=V,tall.png,tall.png,10,10,20,20,v,10,0\n"
                                    "2=H,wide.png,wide.png,40,10,20,20,H,10,0\n"));
        host.InitSkin();
        SkinSlider* v = host.FindSlider(QStringLiteral("V"));
        SkinSlider* h = host.FindSlider(QStringLiteral("H"));
        QCOMPARE(v->orientation(), Qt::Vertical);
        // The slider is 20 high and the thumb 30, so the travel would be -10; the top stays at 0
        // instead.
        QCOMPARE(v->ThumbRect(), QRect(0, 0, 10, 30));
        h->setValue(0);
        QCOMPARE(h->ThumbRect().left(), 0);
        h->setValue(10);
        // Across, the negative travel is used as it is: 20 - 30 = -10 at the maximum of 10, so the
        // thumb's right end meets the slider's.
        QCOMPARE(h->ThumbRect().left(), -10);
    }
};

// The .moc file has to be included below because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object would be missing at link time.
MARVOLIN_TEST_MAIN(TestSkinControls)
#include "tst_skincontrols.moc"
