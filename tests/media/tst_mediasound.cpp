// A file played as the user hears and sees it: the player's own audio sink on a real sound server
// (a private PulseAudio daemon with a null sink, recorded from its monitor), owning the clock.
#include "MediaFixture.h"
#include "media/MediaEngine.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "support/ScriptedPrompts.h"
#include "support/SoundRecorder.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QSignalSpy>

#include <cmath>

// Makes short clips of known tones with ffmpeg, plays them through a real MediaEngine and judges
// the result from what a recorder hears. Each test starts its recorder before it opens its clip,
// so the first sound is on the recording, then compares stretches of it, addressed in milliseconds
// of the recorder's own time, with the tone, level or gap expected. The tests share only the
// temporary folder that holds the clips. Waiting goes through Qt's event loop, so the engine's
// timers and signals keep running meanwhile.
class TestMediaSound : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mDir;

    // Runs ffmpeg quietly with `args`; true when it made its file.
    static bool Ffmpeg(const QStringList& args)
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                 QStringLiteral("error"), QStringLiteral("-y")} +
                         args);
        // waitForFinished gives false both when ffmpeg cannot be started and when it takes over 60
        // s, so the exit code is read only after a real finish.
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test below runs without a sound
        // server.
        if (!SoundRecorder::Available())
            QSKIP("no sound server (PULSE_SERVER is not set)");
        // Removed before the first engine is built, so a value inherited from the environment is
        // gone by the time a clip opens.
        qunsetenv("MARVOLIN_AUDIO_SINK");
    }

    // A 10 s MP4 (MPEG-4 picture, AAC 440 Hz): heard throughout, and at its end the picture
    // shown is the one of the sound being played, within 40 ms.
    void fileHeardInStep()
    {
        const QString clip = mDir.filePath(QStringLiteral("ten.mp4"));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=320x240:rate=25:duration=10"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), QStringLiteral("-shortest"), clip}));

        SoundRecorder rec;
        QVERIFY(rec.Start());
        RecordingOwner owner;
        ScriptedPrompts prompts;
        SteadyClock clock;
        MediaEngine engine(owner, prompts, clock);
        engine.SetFileName(clip);
        QVERIFY(engine.OpenClip());
        QVERIFY(engine.Window());
        // Polls until the latest 60 ms are practically all sound; silence before the start keeps
        // the share down.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return SoundRecorder::HeardShare(rec.Between(rec.Now() - 60, rec.Now())) > 0.99;
            },
            5000));
        // Start of the measured stretch: the window just found full of sound reaches back about 60
        // ms.
        const qint64 from = rec.Now() - 60;

        // Near the end: the shown picture's time against the sound's place.
        QTest::qWait(8500);
        GstSample* sample = nullptr;
        // The property hands over a reference of its own, released below. The segment and buffer
        // belong to the sample, so the time must be worked out before the unref.
        g_object_get(engine.Window()->Output()->Sink(), "last-sample", &sample, nullptr);
        QVERIFY(sample);
        const GstSegment* segment = gst_sample_get_segment(sample);
        // A buffer's timestamp counts within its segment; converted to stream time it is on the
        // same scale as the position queried below.
        const GstClockTime shown = gst_segment_to_stream_time(
            segment, GST_FORMAT_TIME, GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
        gst_sample_unref(sample);
        gint64 heard = -1;
        QVERIFY(gst_element_query_position(engine.Pipeline(), GST_FORMAT_TIME, &heard));
        // 40 ms is one picture at 25 per second (1000 / 25), so the picture may be off by one
        // frame at most.
        QVERIFY2(std::abs(qint64(shown) - heard) <= 40 * GST_MSECOND,
                 qPrintable(QStringLiteral("picture %1 ms, sound %2 ms")
                                .arg(qint64(shown / GST_MSECOND))
                                .arg(heard / GST_MSECOND)));

        // About 1.5 s of the 10 s clip are left here, so the spy is in place before the end is
        // due.
        QSignalSpy ended(&engine, &MediaEngine::ClipEnded);
        QVERIFY(!ended.isEmpty() || ended.wait(5000));
        // Stops 300 ms short of the clip's 10 s, because the stretch may begin a little after the
        // first sound and must not run into the silence after the end.
        const std::vector<float> sound = rec.Between(from, from + 9700);
        QVERIFY2(SoundRecorder::HeardShare(sound) >= 0.99,
                 qPrintable(QStringLiteral("heard %1, longest gap %2 ms: %3")
                                .arg(SoundRecorder::HeardShare(sound))
                                .arg(SoundRecorder::LongestGapMs(sound))
                                .arg(QString::fromLatin1(SoundRecorder::Profile(sound)))));
        // Measured late in the clip, where the tone must still be within 3 % of 440 Hz, that is
        // 426.8 to 453.2.
        const double tone = SoundRecorder::Hertz(rec.Between(from + 8000, from + 9500));
        QVERIFY2(std::abs(tone - 440) < 440 * 0.03, qPrintable(QString::number(tone)));
        QVERIFY(prompts.calls.isEmpty());
    }

    // The player's volume is 60 %: the very first sound of a clip is at that level, not at
    // full volume until the player gets round to setting it.
    void firstSoundAtThePlayersVolume()
    {
        const QString clip = mDir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3"), clip}));

        SoundRecorder rec;
        QVERIFY(rec.Start());
        RecordingOwner owner;
        // Set before the engine exists, so the level is already known when the clip opens.
        owner.transport.volume = 60;
        ScriptedPrompts prompts;
        SteadyClock clock;
        MediaEngine engine(owner, prompts, clock);
        engine.SetFileName(clip);
        // Taken before opening, so the onset cannot fall ahead of the stretch searched.
        const qint64 opened = rec.Now();
        QVERIFY(engine.OpenClip());
        QSignalSpy ended(&engine, &MediaEngine::ClipEnded);
        QVERIFY(ended.wait(8000));
        const std::vector<float> sound = rec.Between(opened, rec.Now());
        // The onset: the first 10 ms window with sound in it (any level).
        const std::size_t window = SoundRecorder::kRate / 100;
        // Samples past the end of the recording add nothing but still count in the divisor, so
        // they weigh as silence.
        const auto rms = [&](std::size_t from, std::size_t count) {
            double sum = 0;
            for (std::size_t i = from; i < from + count && i < sound.size(); ++i)
                sum += double(sound[i]) * sound[i];
            return std::sqrt(sum / double(count));
        };
        std::size_t onset = 0;
        while (onset + window <= sound.size() && rms(onset, window) < 0.002)
            onset += window;
        // A silent recording runs the search to its end and fails here. Passing also guarantees
        // that both measurements below, which reach at most one second past the onset, stay inside
        // the recording.
        QVERIFY2(onset + SoundRecorder::kRate <= sound.size(), "no second of sound was heard");
        // ffmpeg's sine has amplitude 1/8; 60 % on the player's slider is 10^(-800/2000).
        const double expected = 0.125 / std::sqrt(2.0) * std::pow(10.0, -0.4);
        const double first = rms(onset, SoundRecorder::kRate / 10);
        // The second half of the first second, when the level has settled.
        const double later = rms(onset + SoundRecorder::kRate / 2, SoundRecorder::kRate / 2);
        QVERIFY2(
            std::abs(later - expected) < expected * 0.15,
            qPrintable(QStringLiteral("steady level %1, expected %2").arg(later).arg(expected)));
        // Only an upper limit, about 0.0405: the onset window may begin with some silence, which
        // lowers the first value.
        QVERIFY2(first < expected * 1.15,
                 qPrintable(QStringLiteral("first 100 ms at %1, the player's level is %2")
                                .arg(first)
                                .arg(expected)));
    }

    // Played fast or slow, a 660 Hz tone is still heard at 660 Hz (it was heard an octave up
    // at 2x and down at 0.5x), and it is heard at all.
    void pitchKeptAtOtherRates_data()
    {
        QTest::addColumn<float>("rate");
        QTest::newRow("fast forward 2x") << 2.0f;
        QTest::newRow("slow forward 0.5x") << 0.5f;
    }
    void pitchKeptAtOtherRates()
    {
        QFETCH(float, rate);
        const QString clip = mDir.filePath(QStringLiteral("tone660.wav"));
        // Both rows play the same file, so only the first to run has to make it.
        if (!QFile::exists(clip))
            QVERIFY(
                Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=660:sample_rate=48000:duration=30"), clip}));
        SoundRecorder rec;
        QVERIFY(rec.Start());
        RecordingOwner owner;
        ScriptedPrompts prompts;
        SteadyClock clock;
        MediaEngine engine(owner, prompts, clock);
        engine.SetFileName(clip);
        QVERIFY(engine.OpenClip());
        const auto heard = [&] {
            return SoundRecorder::Hertz(rec.Between(rec.Now() - 300, rec.Now()));
        };
        // The tone must be right at normal speed first, so a wrong pitch later is due to the rate.
        QVERIFY(QTest::qWaitFor([&] { return std::abs(heard() - 660) < 20; }, 5000));
        QVERIFY(engine.ScanForward(rate));
        // Long enough for the sound at normal speed to leave the 300 ms window that is measured.
        QTest::qWait(1500);
        const double hertz = heard();
        // Without pitch correction the tone would be 1320 Hz at 2x and 330 Hz at 0.5x, both far
        // outside the 20 Hz allowed.
        QVERIFY2(std::abs(hertz - 660) < 20, qPrintable(QString::number(hertz)));
    }

    // A film with two sound tracks (English 440 Hz, German 1000 Hz): the first is heard, both
    // are offered by their languages in the picture's menu, a switch is heard within 300 ms
    // with no longer gap, and the file opened again plays the track chosen.
    void soundTracksChosen()
    {
        const QString clip = mDir.filePath(QStringLiteral("two-tracks.mkv"));
        // The three -map options matter: left to itself ffmpeg keeps only one sound stream. Their
        // order makes 440 Hz track 0 and 1000 Hz track 1.
        QVERIFY(Ffmpeg({QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=320x240:rate=25:duration=12"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=12"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=12"),
                        QStringLiteral("-map"),
                        QStringLiteral("0"),
                        QStringLiteral("-map"),
                        QStringLiteral("1"),
                        QStringLiteral("-map"),
                        QStringLiteral("2"),
                        QStringLiteral("-c:v"),
                        QStringLiteral("mpeg4"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("libvorbis"),
                        QStringLiteral("-metadata:s:a:0"),
                        QStringLiteral("language=eng"),
                        QStringLiteral("-metadata:s:a:1"),
                        QStringLiteral("language=ger"),
                        clip}));
        SoundRecorder rec;
        QVERIFY(rec.Start());
        RecordingOwner owner;
        ScriptedPrompts prompts;
        SteadyClock clock;
        // Looks at the last 200 ms. With 3 % either way, 427 to 453 Hz and 970 to 1030 Hz cannot
        // be mistaken for each other.
        const auto heardTone = [&](double hertz) {
            return std::abs(SoundRecorder::Hertz(rec.Between(rec.Now() - 200, rec.Now())) - hertz) <
                   hertz * 0.03;
        };
        {
            // This engine lives in a block of its own and is gone before the file is opened again,
            // so the choice must outlast it.
            MediaEngine engine(owner, prompts, clock);
            engine.SetFileName(clip);
            QVERIFY(engine.OpenClip());
            QVERIFY(QTest::qWaitFor([&] { return heardTone(440); }, 5000));
            QTRY_COMPARE(engine.AudioTrackNames(),
                         (QStringList{QStringLiteral("English"), QStringLiteral("German")}));
            // The menu owns its submenus and actions, so it has to stay alive while `tracks` is
            // used.
            std::unique_ptr<QMenu> menu = engine.BuildVideoMenu();
            QMenu* tracks = nullptr;
            for (QAction* a : menu->actions())
                if (a->menu() && a->text() == QLatin1String("Audio track"))
                    tracks = a->menu();
            QVERIFY(tracks);
            QCOMPARE(tracks->actions().size(), 2);
            QVERIFY(tracks->actions().at(0)->isChecked());
            // A second of the first track, so the 200 ms examined from before the switch are full
            // of sound.
            QTest::qWait(1000);
            // Noted before the command is sent, so the engine's own handling time counts in the
            // delay.
            const qint64 switched = rec.Now();
            engine.OnVideoCommand(tracks->actions().at(1)->data().toInt());
            QVERIFY(QTest::qWaitFor([&] { return heardTone(1000); }, 3000));
            QTest::qWait(500);
            const std::vector<float> around = rec.Between(switched - 200, rec.Now());
            QVERIFY2(SoundRecorder::LongestGapMs(around) < 300,
                     qPrintable(QString::fromLatin1(SoundRecorder::Profile(around))));
            // The first 1000 Hz within 300 ms of the choice.
            qint64 first = switched;
            // Slides a 100 ms window on in 20 ms steps until it reads 1000 Hz: a window starting
            // 300 ms after the choice still passes, one at 320 fails. If none matches, the loop
            // ends at the present, over 500 ms on, and the check fails.
            while (first < rec.Now() &&
                   std::abs(SoundRecorder::Hertz(rec.Between(first, first + 100)) - 1000) > 30)
                first += 20;
            QVERIFY2(first - switched <= 300, qPrintable(QString::number(first - switched)));
            QCOMPARE(engine.CurrentAudioTrack(), 1);
            engine.CloseClip();
        }
        MediaEngine again(owner, prompts, clock);
        again.SetFileName(clip);
        QVERIFY(again.OpenClip());
        // No track command is sent to this engine, so hearing 1000 Hz shows the earlier choice was
        // applied on opening.
        QVERIFY(QTest::qWaitFor([&] { return heardTone(1000); }, 5000));
        QCOMPARE(again.CurrentAudioTrack(), 1);
        again.CloseClip();
        QVERIFY(prompts.calls.isEmpty());
    }
};

MARVOLIN_TEST_MAIN(TestMediaSound)
#include "tst_mediasound.moc"
