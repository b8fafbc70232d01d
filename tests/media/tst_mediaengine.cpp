/*
 * Plays real clips through a MediaEngine and checks what a user would notice: the state, the
 * position, the window, its title, the pixels, the message boxes and the commands sent to the
 * player. The clips are made once in initTestCase, and init gives each test row a new
 * RecordingOwner and an empty prompt record, so exact counts of commands and boxes hold per row.
 * Most tests get their engine from Open, or build one directly where the open is meant to fail or
 * needs another clock. Much of what they check arrives through the event loop, so they poll with
 * the QTRY macros and compare at once only what a call settles itself.
 */
#include "MediaFixture.h"
#include "media/DecoderRegistration.h"
#include "media/FilterPropertiesDialog.h"
#include "media/MediaEngine.h"
#include "media/MediaKinds.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
// The whole text expected in the box for a damaged file, line breaks included. The test matches it
// from the first character to the last, so a change of wording in the engine must be made here
// too.
const char kCannotPlay[] = "Cannot play the file.  The file is either corrupt or\nthe appropriate "
                           "decoders need to be installed.\nFor more information, please visit "
                           "our website.";
// The text expected when the name ends as a Windows Media file. The test gives garbage.avi and
// garbage.wmv the same bytes, so the name alone selects between this text and the one above.
const char kCannotPlayWindowsMedia[] =
    "The program can not play the file. The file is either corrupt or\nthe player does not "
    "support the format you are trying to play.\nIf you want more decoders, please visit our "
    "website.";
// One second in the engine's position units of 100 ns. Multiplied by 100 a position becomes
// GStreamer's nanoseconds, and divided by 10000 it becomes milliseconds: 15000000 is 1.5 s,
// 1500000000 ns or 1500 ms.
constexpr std::int64_t kSecond = 10000000;
} // namespace

// The fixture for all the engine tests. Engines are handed references to the owner, the prompts
// and the clock, and init replaces the owner before each row, so no engine may outlive the test
// function that made it.
class TestMediaEngine : public QObject {
    Q_OBJECT
private:
    // Removed with its contents when the fixture goes. All rows share it, so files made by the
    // tests need names of their own, or one row would find what another left.
    QTemporaryDir mDir;
    // The folder of prepared clips, without a slash at the end. Tests also add files to it, such
    // as the bottom-up Targa pictures.
    QString mClips;
    ScriptedPrompts mPrompts;
    SteadyClock mClock;
    // Made anew for every row, so commands, refreshes, settings and remembered track choices never
    // carry over from one row to the next. Settings a test needs go into its transport before the
    // engine opens a clip.
    std::unique_ptr<RecordingOwner> mOwner;

    // Opens a clip by its name in the clip folder, or by a full path when the name starts with a
    // slash. It returns null when the engine refuses the clip. The reason is then in mPrompts,
    // which is why callers print its box texts when the result is null.
    std::unique_ptr<MediaEngine> Open(const QString& name)
    {
        auto engine = std::make_unique<MediaEngine>(*mOwner, mPrompts, mClock);
        engine->SetFileName(name.startsWith(QLatin1Char('/')) ? name
                                                              : mClips + QLatin1Char('/') + name);
        if (!engine->OpenClip())
            return nullptr;
        return engine;
    }

private Q_SLOTS:
    // Qt Test runs this once before all other tests and runs none of them if a check in here
    // fails, so a missing clip shows up as one failure here and not as many later ones.
    void initTestCase()
    {
        mClips = MakeClips(mDir);
        QVERIFY(!mClips.isEmpty());
        // Targa files as most painting programs write them: rows stored from the bottom up.
        const QImage bmp =
            QImage(mClips + QStringLiteral("/still.bmp")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!bmp.isNull());
        // Writes the picture twice, uncompressed and in run-length packets, because a Targa reader
        // decodes the two by different paths and each must turn the rows over.
        for (const bool rle : {false, true}) {
            // The 18-byte Targa header starts as zeros, and byte 17 stays that way: a zero there
            // says that the first row stored is the bottom one. Byte 2 is the image type, 2 for
            // plain true colour and 10 for run-length true colour. Sizes are stored low byte
            // first, so a width of 200 becomes C8 00 and a height of 150 becomes 96 00.
            QByteArray data(18, '\0');
            data[2] = char(rle ? 10 : 2);
            data[12] = char(bmp.width() & 0xFF);
            data[13] = char(bmp.width() >> 8);
            data[14] = char(bmp.height() & 0xFF);
            data[15] = char(bmp.height() >> 8);
            data[16] = 24;
            // The last row goes first, to agree with the zero in byte 17. In any other order the
            // file itself would be upside down, and the comparison in stillImages would fail for a
            // correct reader.
            for (int y = bmp.height() - 1; y >= 0; --y) {
                for (int x = 0; x < bmp.width(); ++x) {
                    const QRgb colour = bmp.pixel(x, y);
                    // A packet head of 0 announces one literal pixel: the high bit is clear, and
                    // the low seven bits hold the count less one. The file is therefore valid
                    // run-length data although nothing in it is compressed.
                    if (rle)
                        data += char(0);
                    // Targa stores 24-bit pixels as blue, green, red.
                    data += char(qBlue(colour));
                    data += char(qGreen(colour));
                    data += char(qRed(colour));
                }
            }
            QFile file(mClips + (rle ? QStringLiteral("/still-bottom-up-rle.tga")
                                     : QStringLiteral("/still-bottom-up.tga")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        }
        // The Video CD track as a mounted disc shows it: RIFF "CDXA", raw 2352-byte Mode 2
        // sectors (sync, header, subheader, 2324 bytes of the stream, error code).
        QFile track(mClips + QStringLiteral("/vcd.dat"));
        QVERIFY(track.open(QIODevice::ReadOnly));
        const QByteArray stream = track.readAll();
        QByteArray sectors;
        // Each turn makes one sector of 12 + 4 + 8 + 2324 + 4 = 2352 bytes. The last piece of the
        // stream is usually shorter than 2324 bytes and is filled up with zeros, since a reader
        // steps through the track in whole sectors.
        for (qsizetype at = 0; at < stream.size(); at += 2324) {
            // The length is passed because the literal begins with a zero byte. Taken as a C
            // string it would append nothing, and every later field of the sector would be 12
            // bytes out of place.
            sectors.append("\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00", 12);
            sectors.append("\x00\x02\x00\x02", 4);                 // header: mode 2
            // The subheader is four bytes long and stands twice in a row, as the sector format
            // asks.
            sectors.append("\x01\x01\x62\x0f\x01\x01\x62\x0f", 8); // form 2, real time
            sectors.append(stream.mid(at, 2324).leftJustified(2324, '\0'));
            // The error code is left at zero and not computed.
            sectors.append(QByteArray(4, '\0'));
        }
        auto le32 = [](quint32 v) {
            QByteArray bytes(4, '\0');
            qToLittleEndian(v, bytes.data());
            return bytes;
        };
        QByteArray riff("RIFF");
        // A RIFF size counts everything after the size field itself: the form name (4), the head
        // of the fmt chunk (8), its body (16), the head of the data chunk (8) and the sectors. A
        // single sector would give 36 + 2352 = 2388.
        riff.append(le32(quint32(4 + 8 + 16 + 8 + sectors.size())));
        // The form name and the first chunk id are written in one go. The space at the end belongs
        // to the id, which must be four characters long.
        riff.append("CDXAfmt ");
        riff.append(le32(16));
        riff.append(QByteArray(16, '\0'));
        riff.append("data");
        riff.append(le32(quint32(sectors.size())));
        riff.append(sectors);
        QFile cdxa(mClips + QStringLiteral("/vcd-cdxa.dat"));
        QVERIFY(cdxa.open(QIODevice::WriteOnly));
        cdxa.write(riff);
    }

    // The stream time of the picture on screen, in nanoseconds; -1 without one.
    static qint64 ShownTime(MediaEngine& engine)
    {
        // Reading the property hands over a reference to the sample, which is released at the end.
        // The segment and the buffer are only borrowed from the sample, so they must be used
        // before that release.
        GstSample* sample = nullptr;
        g_object_get(engine.Window()->Output()->Sink(), "last-sample", &sample, nullptr);
        if (!sample)
            return -1;
        const GstSegment* segment = gst_sample_get_segment(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // A picture that began just before the segment is shown from its start: signed.
        guint64 time = 0;
        const int sign = buffer ? gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME,
                                                                  GST_BUFFER_PTS(buffer), &time)
                                : 0;
        // The conversion returns 1 or -1 as the sign and puts the size into time, or returns 0
        // when there is no result. A picture that begins 20 ms early gives -1 and 20000000, so
        // -20000000 here. A missing buffer and a failed conversion both end as -1.
        const qint64 shown = sign == 0 ? -1 : sign * qint64(time);
        gst_sample_unref(sample);
        return shown;
    }
    void init()
    {
        // Assigning the new owner destroys the previous one together with its window. The engine
        // of the previous row has to be gone by then.
        mOwner = std::make_unique<RecordingOwner>();
        mOwner->window.setGeometry(300, 600, 400, 100);
        // The prompts object lives as long as the fixture, so boxes recorded by an earlier row
        // must be dropped for the size checks to hold.
        mPrompts.calls.clear();
    }

    // The video column says whether a picture window must be visible. The knowsLength column is
    // false for the bare MPEG-2 video stream, which has no container to state a length, so the
    // length check is left out there.
    void playsEveryKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("knowsLength");
        QTest::newRow("mpeg-1") << "clip.mpg" << true << true;
        QTest::newRow("video cd track") << "clip.dat" << true << true;
        QTest::newRow("mpeg-2 program") << "clip-mpeg2.mpg" << true << true;
        QTest::newRow("mpeg-2 elementary") << "clip.m2v" << true << false;
        QTest::newRow("avi") << "clip.avi" << true << true;
        QTest::newRow("mp4") << "clip.mp4" << true << true;
        QTest::newRow("wmv") << "clip.wmv" << true << true;
        QTest::newRow("wma") << "clip.wma" << false << true;
        QTest::newRow("wav") << "clip.wav" << false << true;
        QTest::newRow("mp3") << "clip.mp3" << false << true;
        QTest::newRow("mp2") << "clip.mp2" << false << true;
        QTest::newRow("ogg") << "clip.ogg" << false << true;
        QTest::newRow("au") << "clip.au" << false << true;
        QTest::newRow("aiff") << "clip.aiff" << false << true;
        QTest::newRow("midi") << "clip.mid" << false << true;
    }
    // Follows one clip of each kind through its whole life: opened, running, ended by itself, and
    // closed with nothing left behind. The row's sound-only flag decides whether to wait for a
    // first frame.
    void playsEveryKind()
    {
        QFETCH(QString, file);
        QFETCH(bool, video);
        QFETCH(bool, knowsLength);
        auto engine = Open(file);
        QVERIFY2(engine, qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        QCOMPARE(engine->State(), MediaEngine::Running);
        QCOMPARE(engine->AudioOnly(), !video);
        // Clips of sound alone have a Window() as well, since the pointer is used for them here
        // too. Only its visibility tells the two kinds apart.
        QCOMPARE(engine->Window()->isVisible(), video);
        if (video)
            QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        // Lengths from 1.75 s to 2.25 s pass, as encoders add or drop a few frames at the ends.
        // The check polls because the length may become known only after the clip has begun to
        // play.
        if (knowsLength) {
            // Two seconds, counted from the clip's own start (some formats learn it late).
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(engine->StopPosition() - 2 * kSecond) < kSecond / 4,
                                      qPrintable(QString::number(engine->StopPosition())), 2500);
        }
        QSignalSpy ended(engine.get(), &MediaEngine::ClipEnded);
        // wait() returns true only for a signal that arrives after the call, so a signal already
        // caught by the spy has to be looked for first. Without that, a clip that had just ended
        // would cost 8 s and then fail.
        QVERIFY(!ended.isEmpty() || ended.wait(8000));
        // RecordingOwner queues each command through its window, so the list fills only once the
        // event loop has run. Comparing the whole list also proves that the command was posted
        // once and that no other came with it.
        QTRY_COMPARE(mOwner->commands, QList<int>{ID_PLAYBACK_NEXTCHAPTER});
        QCOMPARE(engine->State(), MediaEngine::Stopped);
        QVERIFY(mOwner->refreshes > 0);
        engine->CloseClip();
        QCOMPARE(engine->State(), MediaEngine::Closed);
        // Closing must let go of the window, the pipeline and the file name, not merely stop the
        // playing. Callers use these three to see whether a clip is open.
        QVERIFY(!engine->Window());
        QVERIFY(!engine->Pipeline());
        QVERIFY(engine->FileName().isEmpty());
        QVERIFY(mPrompts.calls.isEmpty());
    }

    // The last two names are the files that initTestCase writes. The rest come from the prepared
    // clips.
    void stillImages_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* name : {"still.bmp", "still.jpg", "still.gif", "still.tga",
                                 "still-rle.tga", "still-bottom-up.tga", "still-bottom-up-rle.tga"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Opens each picture format and compares the shown frame with still.bmp, which serves as the
    // reference for every row, lossy formats included.
    void stillImages()
    {
        QFETCH(QString, file);
        auto engine = Open(file);
        QVERIFY2(engine, qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        QVERIFY(!engine->AudioOnly());
        QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        QCOMPARE(engine->Window()->Output()->NativeSize(), QSize(200, 150));
        QCOMPARE(engine->Window()->pos(), QPoint(0, 0));
        // A still never ends by itself.
        QSignalSpy ended(engine.get(), &MediaEngine::ClipEnded);
        // Here a timeout is the pass: the wait must run its full 1.5 s without a signal. The empty
        // command list then shows that the player was not told to move on.
        QVERIFY(!ended.wait(1500));
        QVERIFY(mOwner->commands.isEmpty());
        QVERIFY(engine->FilterNames().contains(QStringLiteral("Still Image Source")));
        // The picture on screen is the picture in the file, the right way up: the testsrc
        // picture has colour bars at the top and a grey ramp below them.
        const QImage frame = engine->Window()->Output()->CurrentFrame();
        QCOMPARE(frame.size(), QSize(200, 150));
        const QImage reference(mClips + QStringLiteral("/still.bmp"));
        // Three points lie in the upper part and three in the lower part, near both sides and the
        // middle. A picture turned over or mirrored would therefore put wrong colours under
        // several of them.
        for (const QPoint at : {QPoint(10, 10), QPoint(190, 10), QPoint(100, 40), QPoint(10, 140),
                                QPoint(100, 120), QPoint(190, 140)}) {
            const QRgb want = reference.pixel(at), got = frame.pixel(at);
            // The differences of red, green and blue are added up, out of a possible 765. Being 29
            // off in each channel gives 87 and passes, which leaves room for JPEG loss and the GIF
            // palette, while 30 in each gives 90 and fails.
            const int off = qAbs(qRed(want) - qRed(got)) + qAbs(qGreen(want) - qGreen(got)) +
                            qAbs(qBlue(want) - qBlue(got));
            QVERIFY2(off < 90, qPrintable(QStringLiteral("at %1,%2: %3 for %4")
                                              .arg(at.x())
                                              .arg(at.y())
                                              .arg(got, 0, 16)
                                              .arg(want, 0, 16)));
        }
        engine->CloseClip();
    }

    // AIFF and AIFC as sound programs write them: each plays (whichever reader takes it), and
    // a damaged one (a sample size or channel count no file has) says so at once.
    // Files whose decoder names no positions for their channels (a NIST SPHERE file read by
    // libsndfile): more than two channels played, mixed down, as other players do. They sat at
    // OPEN for 15 s and then gave "Cannot play".
    void channelsWithoutPositions_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("4 channels") << 4;
        QTest::newRow("6 channels") << 6;
    }
    // Writes a two-second sound file by hand, with a text header followed by raw samples, and
    // requires it to open within 5 s, run, report its length and show no box.
    void channelsWithoutPositions()
    {
        QFETCH(int, channels);
        const QString path = mDir.filePath(QStringLiteral("speech-%1.nist").arg(channels));
        {
            constexpr int kRate = 8000;
            constexpr int kFrames = 2 * kRate;
            QByteArray header = QStringLiteral("NIST_1A\n   1024\nchannel_count -i %1\n"
                                               "sample_count -i %2\nsample_rate -i %3\n"
                                               "sample_n_bytes -i 2\nsample_byte_format -s2 10\n"
                                               "sample_coding -s3 pcm\nend_head\n")
                                    .arg(channels)
                                    .arg(kFrames)
                                    .arg(kRate)
                                    .toLatin1();
            // The second line of the header states its size as 1024 bytes, and the samples are
            // read from there on. Without the padding the reader would skip the start of the
            // sound, and a file with fewer samples than announced would result.
            header = header.leftJustified(1024, ' ');
            QByteArray samples;
            for (int i = 0; i < kFrames; ++i)
                for (int c = 0; c < channels; ++c) {
                    // Only the first channel carries a tone, 440 Hz at about a quarter of full
                    // scale, and the others are silent. Samples are written high byte first, as
                    // the "10" in the header's byte format says: 8000 is 1F40, so the bytes are 1F
                    // and then 40.
                    const int v = c == 0 ? int(8000 * std::sin(2 * M_PI * 440 * i / kRate)) : 0;
                    samples.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); // big-endian
                }
            // The block around this ends the file object before the engine starts. Closing it
            // writes out what is still buffered, and otherwise the engine could read a file cut
            // short.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(header + samples);
        }
        QElapsedTimer opening;
        opening.start();
        MediaEngine engine(*mOwner, mPrompts, mClock);
        engine.SetFileName(path);
        QVERIFY2(engine.OpenClip(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        // The clock was started before the engine was built, so the 5 s cover construction and
        // opening together. A clip that opens only after some internal timeout fails here.
        QVERIFY2(opening.elapsed() < 5000, qPrintable(QString::number(opening.elapsed())));
        QCOMPARE(engine.State(), MediaEngine::Running);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(engine.StopPosition() - 2 * kSecond) < kSecond / 4,
                                  qPrintable(QString::number(engine.StopPosition())), 5000);
        QVERIFY(mPrompts.BoxTexts().isEmpty());
    }

    // Two columns say what is written over the header after encoding. A bits value of 0 and a
    // channelsWritten value of -1 leave the field alone, so the first eight rows test files
    // exactly as ffmpeg writes them.
    void aiffKinds_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");            // written over the header's sample size; 0: left
        QTest::addColumn<int>("channelsWritten"); // -1: left
        QTest::addColumn<bool>("plays");
        QTest::newRow("16-bit") << "pcm_s16be" << 1 << 0 << -1 << true;
        QTest::newRow("24-bit") << "pcm_s24be" << 1 << 0 << -1 << true;
        QTest::newRow("32-bit") << "pcm_s32be" << 1 << 0 << -1 << true;
        QTest::newRow("32-bit float") << "pcm_f32be" << 1 << 0 << -1 << true;
        QTest::newRow("64-bit float") << "pcm_f64be" << 1 << 0 << -1 << true;
        QTest::newRow("stereo float AIFC") << "pcm_f32be" << 2 << 0 << -1 << true;
        QTest::newRow("IMA ADPCM AIFC") << "adpcm_ima_qt" << 1 << 0 << -1 << true;
        QTest::newRow("mu-law AIFC") << "pcm_mulaw" << 1 << 0 << -1 << true;
        QTest::newRow("100 bits a sample") << "pcm_s16be" << 1 << 100 << -1 << false;
        QTest::newRow("33 bits a sample") << "pcm_s16be" << 1 << 33 << -1 << false;
        // Here -2 asks for a sample size of 0 to be written, since 0 in this column already means
        // that the field is left alone. The test turns every negative value into 0.
        QTest::newRow("0 bits a sample") << "pcm_s16be" << 1 << -2 << -1 << false;
        // The channel column can use 0 for itself because its "left" value is -1, so this row
        // writes a count of zero over the real one.
        QTest::newRow("no channels") << "pcm_s16be" << 1 << 0 << 0 << false;
    }
    // Encodes a two-second tone with the row's codec, damages the header if the row asks for it,
    // and then expects either normal playing or a quick refusal with exactly one box.
    void aiffKinds()
    {
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, channelsWritten);
        QFETCH(bool, plays);
        // All four parameters go into the name, so rows that share a codec do not overwrite each
        // other: the 100-bit row gets pcm_s16be-1-100--1.aiff.
        const QString path = mDir.filePath(QStringLiteral("%1-%2-%3-%4.aiff")
                                               .arg(codec)
                                               .arg(channels)
                                               .arg(bits)
                                               .arg(channelsWritten));
        // Needs an ffmpeg program on the path. When it cannot be started the result is -2, so a
        // machine without it fails here and not later with a puzzling engine error.
        QCOMPARE(
            QProcess::execute(
                QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                 QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
                 QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-c:a"), codec,
                 QStringLiteral("-f"), QStringLiteral("aiff"), path}),
            0);
        if (bits || channelsWritten >= 0) {
            // COMM: channels (2 bytes), frames (4), sample size (2), after its id and size.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype comm = bytes.indexOf("COMM");
            QVERIFY(comm > 0);
            // AIFF numbers are stored high byte first: 100 is written as 00 64.
            const auto put16 = [&](qsizetype at, int value) {
                bytes[at] = char(value >> 8);
                bytes[at + 1] = char(value);
            };
            // The offsets are counted from the chunk's id. The id and the size take 8 bytes, so
            // the channel count is at 8, the frame count at 10 and the sample size at 14.
            if (bits)
                put16(comm + 14, bits < 0 ? 0 : bits);
            if (channelsWritten >= 0)
                put16(comm + 8, channelsWritten);
            // readAll left the position at the end of the file. Without the seek the changed bytes
            // would be appended, and the header at the front would stay undamaged.
            file.seek(0);
            file.write(bytes);
        }
        QElapsedTimer opening;
        opening.start();
        MediaEngine engine(*mOwner, mPrompts, mClock);
        engine.SetFileName(path);
        QCOMPARE(engine.OpenClip(), plays);
        if (plays) {
            QVERIFY2(mPrompts.BoxTexts().isEmpty(),
                     qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
            QCOMPARE(engine.State(), MediaEngine::Running);
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(engine.StopPosition() - 2 * kSecond) < kSecond / 4,
                                      qPrintable(QString::number(engine.StopPosition())), 5000);
            return;
        }
        // A damaged header must be refused within a second, with one box and nothing left open.
        // Waiting for a pipeline that never gets ready would break this limit.
        QVERIFY2(opening.elapsed() < 1000, qPrintable(QString::number(opening.elapsed())));
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QCOMPARE(engine.State(), MediaEngine::Closed);
    }

    // A file or address that does not open leaves nothing open, and its box says why: the
    // classic words where the file is damaged (with the decoder missing named), and for the
    // other causes what happened, with the name.
    void unplayableFilesLeaveNothingOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("box"); // a pattern of the whole text
        // The text contains full stops, which mean any character in a pattern. Escaping makes the
        // classic wording match only itself, while rows with a changing part, such as a path or a
        // port, are written as patterns directly.
        const QString classic = QRegularExpression::escape(QString::fromLatin1(kCannotPlay));
        QTest::newRow("empty") << "empty.mp3"
                               << R"(Cannot play ".*/empty\.mp3": the file is empty\.)";
        QTest::newRow("garbage") << "garbage.avi" << classic;
        QTest::newRow("missing") << "/no/such/clip.mpg"
                                 << R"(Cannot play "/no/such/clip.mpg": the file does not exist\.)";
        QTest::newRow("a text file named as a video")
            << "notes.mp4"
            << R"(Cannot play "notes\.mp4": the file holds a plain text document, not sound, video or a picture\.)";
        // The classic text comes first and the missing decoder is added after an empty line. The
        // code ZZZZ only has to occur somewhere in that last part, so the words around it may
        // vary.
        QTest::newRow("a decoder missing") << "zzzz.mov" << classic + R"(\n\nMissing: .*ZZZZ.*\.)";
        QTest::newRow("an address that refuses")
            << "refused"
            << R"(Cannot open "http://127\.0\.0\.1:\d+/clip\.mp3": the server refused the connection\.)";
        QTest::newRow("garbage windows media")
            << "garbage.wmv"
            << QRegularExpression::escape(QString::fromLatin1(kCannotPlayWindowsMedia));
        QTest::newRow("garbage picture") << "garbage.jpg" << classic;
    }
    // Prepares the bad file or address that the row names, opens it, and checks both sides of a
    // failure: one box with the right words, and an engine as empty as after CloseClip.
    void unplayableFilesLeaveNothingOpen()
    {
        QFETCH(QString, file);
        QFETCH(QString, box);
        // QFile::copy does not overwrite, so in every row but the first these two calls fail and
        // leave the first copies in place. Their results are not checked for that reason.
        QFile::copy(mClips + QStringLiteral("/garbage.avi"),
                    mClips + QStringLiteral("/garbage.wmv"));
        QFile::copy(mClips + QStringLiteral("/garbage.avi"),
                    mClips + QStringLiteral("/garbage.jpg"));
        QString path = file.startsWith(QLatin1Char('/')) ? file : mClips + QLatin1Char('/') + file;
        if (file == QLatin1String("notes.mp4")) {
            QFile notes(path);
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("Shopping: bread, milk, a new film for Saturday.\n");
        } else if (file == QLatin1String("zzzz.mov")) {
            // A QuickTime video whose codec is named by a code no decoder knows.
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                        QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("testsrc=size=160x120:rate=25:duration=1"),
                                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                        QStringLiteral("-f"), QStringLiteral("mov"), path}),
                     0);
            QFile mov(path);
            QVERIFY(mov.open(QIODevice::ReadWrite));
            QByteArray bytes = mov.readAll();
            // Replaces the first codec code with another of the same length. Sizes and offsets
            // elsewhere in the file stay right, so the only thing wrong with it is the unknown
            // codec.
            const qsizetype at = bytes.indexOf("mp4v");
            QVERIFY(at > 0);
            bytes.replace(at, 4, "ZZZZ");
            mov.seek(0);
            mov.write(bytes);
        } else if (file == QLatin1String("refused")) {
            // A port just given up: nothing listens there.
            QTcpServer server;
            // Listening without a given port lets the system choose a free one. The server is
            // destroyed at the end of this branch, before the engine connects, so the connection
            // is refused at once and does not time out.
            QVERIFY(server.listen(QHostAddress::LocalHost));
            path = QStringLiteral("http://127.0.0.1:%1/clip.mp3").arg(server.serverPort());
        }
        MediaEngine engine(*mOwner, mPrompts, mClock);
        engine.SetFileName(path);
        QCOMPARE(engine.OpenClip(), false);
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        // The pattern is tied to both ends, so extra words before or after the expected text fail
        // the test. The group keeps the two anchors valid for the whole pattern, whatever it
        // contains.
        QVERIFY2(QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(box))
                     .match(mPrompts.BoxTexts().constFirst())
                     .hasMatch(),
                 qPrintable(mPrompts.BoxTexts().constFirst()));
        QCOMPARE(mPrompts.calls[0].caption, QStringLiteral("Marvolin"));
        QCOMPARE(engine.State(), MediaEngine::Closed);
        QVERIFY(engine.FileName().isEmpty());
        QVERIFY(!engine.Window());
        QVERIFY(!engine.Pipeline());
    }

    // Pictures as people have them: a phone's video stands upright as its orientation tag says,
    // an interlaced one is deinterlaced (a progressive one passes untouched), and a picture
    // larger than the screen opens in a window that fits the work area, its shape kept.
    // Subtitles as people have them: a file beside the film (shown by itself), a track of
    // the film marked as its default (shown), and one not marked (off until chosen). The text
    // is looked for in the window's pixels; Off takes it away.
    void subtitlesShown_data()
    {
        // The name column is what SubtitleNames must list: the file's own name for a file beside
        // the film, and the language made readable for a track tagged "eng".
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shownAtFirst");
        QTest::newRow("a file beside the film") << "beside"
                                                << "beside.srt" << true;
        QTest::newRow("the film's default track") << "default"
                                                  << "English" << true;
        QTest::newRow("the film's other track") << "other"
                                                << "English" << false;
    }
    // Makes a ten-second film with subtitles in one of three forms and follows them through the
    // first display, a seek, a switch by the video menu's command, and a second opening of the
    // same film.
    void subtitlesShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, shownAtFirst);
        const QString srt = mDir.filePath(kind + QStringLiteral("-text.srt"));
        {
            QFile file(srt);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A line a second, one after the other, as films have them: after a seek or a
            // choice, the next one shows.
            for (int k = 0; k < 10; ++k)
                file.write(QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,000\nWWWW WWWW WWWW\n\n")
                               .arg(k + 1)
                               .arg(k, 2, 10, QLatin1Char('0'))
                               .arg(k + 1, 2, 10, QLatin1Char('0'))
                               .toLatin1());
        }
        const QString film = mDir.filePath(kind + QStringLiteral(".mkv"));
        // The picture is one plain dark blue, 16, 32, 64 in red, green and blue. White pixels can
        // then come only from the subtitles, which is what textShown depends on.
        QStringList args{QStringLiteral("-nostdin"),
                         QStringLiteral("-loglevel"),
                         QStringLiteral("error"),
                         QStringLiteral("-y"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         QStringLiteral("color=c=0x102040:size=480x270:rate=25:duration=10")};
        // For two kinds the subtitles are put inside the film as a track tagged English. The
        // disposition marks it as the default track or clears the mark, and that mark is the only
        // difference between the two films.
        if (kind != QLatin1String("beside"))
            args << QStringLiteral("-i") << srt << QStringLiteral("-c:s") << QStringLiteral("srt")
                 << QStringLiteral("-metadata:s:s:0") << QStringLiteral("language=eng")
                 << QStringLiteral("-disposition:s:0")
                 << (kind == QLatin1String("default") ? QStringLiteral("default")
                                                      : QStringLiteral("0"));
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << film;
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), args), 0);
        // The engine is to find this file by itself, so it gets the film's base name: beside.srt
        // next to beside.mkv. This must happen before the film is opened.
        if (kind == QLatin1String("beside"))
            QVERIFY(QFile::rename(srt, mDir.filePath(QStringLiteral("beside.srt"))));

        auto engine = Open(film);
        QVERIFY2(engine, qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        VideoOutput* output = engine->Window()->Output();
        // Looks for the text in the lower half of the widget and counts pixels with all three
        // channels above 200. More than 100 of them count as text, so a few stray bright pixels do
        // not.
        const auto textShown = [&] {
            const QImage shown = output->grab().toImage();
            int white = 0;
            for (int y = shown.height() / 2; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb p = shown.pixel(x, y);
                    white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
                }
            return white > 100;
        };
        QTRY_VERIFY(output->HasFrame());
        // The list must have exactly one entry even when nothing is shown, since a track that is
        // off has to stay available. The current index is 0 for that entry and -1 for none.
        QCOMPARE(engine->SubtitleNames(), QStringList{name});
        QCOMPARE(engine->CurrentSubtitle(), shownAtFirst ? 0 : -1);
        QTest::qWait(1000);
        QCOMPARE(textShown(), shownAtFirst);
        // A seek takes the subtitles along (a file beside the film is read on its own).
        engine->SeekTo(5 * kSecond + kSecond / 2);
        // The seek went to 5.5 s, inside the sixth line. The wait of 1.2 s is longer than a line
        // lasts, so another line begins in the meantime even if the one under way at the seek is
        // not drawn.
        QTest::qWait(1200);
        QCOMPARE(textShown(), shownAtFirst);
        // The commands from kSubtitleFirst on select "off" first and then the entries of the list:
        // adding 0 switches the subtitles off, adding 1 chooses entry 0. The test picks whichever
        // reverses the starting state.
        engine->OnVideoCommand(MediaEngine::kSubtitleFirst + (shownAtFirst ? 0 : 1));
        QTRY_COMPARE_WITH_TIMEOUT(textShown(), !shownAtFirst, 2000);
        QCOMPARE(engine->CurrentSubtitle(), shownAtFirst ? -1 : 0);
        // The choice holds for the film the next time it opens.
        engine.reset();
        // The first engine is destroyed before this one opens the film. Both use the same mOwner,
        // whose map keeps the choices by path, so the new engine can find there what was chosen
        // with the old one.
        engine = Open(film);
        QVERIFY(engine);
        QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        QTest::qWait(1000);
        QCOMPARE(engine->CurrentSubtitle(), shownAtFirst ? -1 : 0);
    }

    void picturesAsTheyAreMeantToBeSeen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("turned a quarter by its tag") << "rotated";
        QTest::newRow("interlaced") << "interlaced";
        QTest::newRow("larger than the screen") << "large";
    }
    // Makes one clip of the row's kind and checks the window's size or the deinterlacer's caps,
    // whichever shows that the kind was understood.
    void picturesAsTheyAreMeantToBeSeen()
    {
        QFETCH(QString, kind);
        const QString path =
            mDir.filePath(kind + (kind == QLatin1String("interlaced") ? QStringLiteral(".ts")
                                                                      : QStringLiteral(".mp4")));
        const QString size = kind == QLatin1String("rotated")      ? QStringLiteral("320x180")
                             : kind == QLatin1String("interlaced") ? QStringLiteral("720x576")
                                                                   : QStringLiteral("3200x2000");
        QStringList args{QStringLiteral("-nostdin"),
                         QStringLiteral("-loglevel"),
                         QStringLiteral("error"),
                         QStringLiteral("-y"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         QStringLiteral("testsrc=size=%1:rate=25:duration=2").arg(size)};
        // The filter marks the frames as interlaced with the top field first, and the encoder
        // flags make the stream itself interlaced. The other kinds are encoded as ordinary
        // progressive video.
        if (kind == QLatin1String("interlaced"))
            args << QStringLiteral("-vf") << QStringLiteral("setfield=tff")
                 << QStringLiteral("-c:v") << QStringLiteral("mpeg2video")
                 << QStringLiteral("-flags") << QStringLiteral("+ilme+ildct")
                 << QStringLiteral("-top") << QStringLiteral("1");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("mpeg4");
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), args << path), 0);
        if (kind == QLatin1String("rotated")) {
            // The track's display matrix turned a quarter clockwise, as a phone writes it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Builds the nine numbers of a track's display matrix, each 32 bits with the high byte
            // first, 36 bytes in all. The first two columns count 10000 hex as 1, the last column
            // counts 40000000 hex as 1.
            const auto matrix = [](quint32 a, quint32 b, quint32 c, quint32 d) {
                QByteArray out;
                for (quint32 v : {a, b, 0u, c, d, 0u, 0u, 0u, 0x40000000u}) {
                    const quint32 big = qToBigEndian(v);
                    out.append(reinterpret_cast<const char*>(&big), 4);
                }
                return out;
            };
            // The search for the unturned matrix starts at the track header. The movie header
            // before it holds the same 36 bytes, and changing those would not turn the track.
            const qsizetype at =
                bytes.indexOf(matrix(0x10000, 0, 0, 0x10000), bytes.indexOf("tkhd"));
            QVERIFY(at > 0);
            // FFFF0000 hex is -1 in this notation, so the matrix 0, 1, -1, 0 is a quarter turn
            // clockwise. The 320x180 picture must therefore be shown as 180x320.
            bytes.replace(at, 36, matrix(0, 0x10000, 0xFFFF0000u, 0));
            file.seek(0);
            file.write(bytes);
        }
        auto engine = Open(path);
        QVERIFY(engine);
        VideoWindow* window = engine->Window();
        QVERIFY(window);
        QTRY_VERIFY(!window->Output()->NativeSize().isEmpty());
        GstElement* deinterlace = engine->FindFilterByName(QStringLiteral("Deinterlacer"));
        QVERIFY(deinterlace);
        // How the pictures come into the deinterlacer, and how they leave it.
        const auto interlacing = [&](const char* side) {
            // Reads the caps now in force on one side of the element. The mode text belongs to the
            // caps and is copied into a QString before they are released. Caps that do not exist
            // yet, or that name no mode, count as progressive.
            GstPadPtr pad(gst_element_get_static_pad(deinterlace, side));
            GstCapsPtr caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
            const gchar* mode = caps ? gst_structure_get_string(
                                           gst_caps_get_structure(caps.get(), 0), "interlace-mode")
                                     : nullptr;
            return QString::fromLatin1(mode ? mode : "progressive");
        };
        if (kind == QLatin1String("rotated")) {
            QCOMPARE(window->Output()->NativeSize(), QSize(180, 320));
            QTRY_COMPARE(window->size(), QSize(180, 320));
        } else if (kind == QLatin1String("interlaced")) {
            // The wait for the input side matters: before any caps have arrived the helper answers
            // "progressive" too. Once the input is known to be interlaced, the output can be
            // compared at once.
            QTRY_VERIFY(interlacing("sink") != QLatin1String("progressive"));
            QCOMPARE(interlacing("src"), QStringLiteral("progressive"));
        } else {
            QCOMPARE(interlacing("sink"), QStringLiteral("progressive"));
            const QSize area = window->screen()->availableGeometry().size();
            QTRY_VERIFY2(window->width() <= area.width() && window->height() <= area.height(),
                         qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                        .arg(window->width())
                                        .arg(window->height())
                                        .arg(area.width())
                                        .arg(area.height())));
            // Compares the two shapes without division. 1600x1000 gives 3200000 on both sides. The
            // allowance of 6400 is two lines of height, so 1600x998 still passes and 1600x997 does
            // not, which leaves room for rounding.
            QVERIFY(qAbs(window->width() * 2000 - window->height() * 3200) <= 3200 * 2);
        }
        engine->CloseClip();
    }

    // A clip's tags name it in the video window's title (artist and title), and closing forgets
    // them; a clip without tags keeps its file name.
    void tagsNameTheClip()
    {
        // Matroska is used for the film, as it stores the title, artist and album that ffmpeg is
        // given below.
        const QString path = mDir.filePath(QStringLiteral("tagged.mkv"));
        QCOMPARE(
            QProcess::execute(
                QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                 QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=25:duration=2"),
                 QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-metadata"),
                 QStringLiteral("title=Night Train"), QStringLiteral("-metadata"),
                 QStringLiteral("artist=The Porters"), QStringLiteral("-metadata"),
                 QStringLiteral("album=Stations"), path}),
            0);
        auto engine = Open(path);
        QVERIFY(engine);
        // Tags are read from the stream as it plays, so they may arrive after the open has
        // returned. Once the name is there, the album has come with the same tags and can be
        // compared directly.
        QTRY_COMPARE(engine->TaggedName(), QStringLiteral("The Porters - Night Train"));
        QCOMPARE(engine->ClipTags().album, QStringLiteral("Stations"));
        QTRY_VERIFY2(
            engine->Window()->windowTitle().startsWith(QStringLiteral("The Porters - Night Train")),
            qPrintable(engine->Window()->windowTitle()));
        engine->CloseClip();
        QVERIFY(engine->TaggedName().isEmpty());
        auto plain = Open(QStringLiteral("clip.avi"));
        QVERIFY(plain);
        // Gives a wrong title time to appear. Checked straight after the open, the file name would
        // be found even if something replaced it a moment later.
        QTest::qWait(300);
        QVERIFY2(plain->Window()->windowTitle().startsWith(QStringLiteral("clip.avi")),
                 qPrintable(plain->Window()->windowTitle()));
        plain->CloseClip();
    }

    // A radio's current title, sent in its stream as it plays (ICY metadata), names what plays
    // and follows each change. The radio is ours: an MP3 clip over and over, with its title
    // between every 8 KB of sound.
    void radioTitleFollowsTheStream()
    {
        QFile clip(mClips + QStringLiteral("/clip.mp3"));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        const QByteArray sound = clip.readAll();
        QVERIFY(sound.size() > 8192);
        // Must be the same number as in the icy-metaint line of the reply, which is written out
        // there as text. The client takes that many bytes as sound and the next byte as the length
        // of the title block, so a difference would mix the two up.
        constexpr int kMetaInterval = 8192;
        QTcpServer radio;
        QVERIFY(radio.listen(QHostAddress::LocalHost));
        QTimer sender;
        sender.setInterval(50);
        QTcpSocket* listener = nullptr;
        qsizetype at = 0;
        int blocks = 0;
        // Plays the radio's part. Each new connection becomes the listener, and the sender starts
        // only after the blank line that ends the client's request. The check for a running sender
        // keeps a second reply out of the middle of the sound.
        connect(&radio, &QTcpServer::newConnection, this, [&] {
            listener = radio.nextPendingConnection();
            connect(listener, &QTcpSocket::readyRead, listener, [&] {
                if (!listener->readAll().contains("\r\n\r\n") || sender.isActive())
                    return;
                listener->write("ICY 200 OK\r\ncontent-type: audio/mpeg\r\nicy-name: Test radio\r\n"
                                "icy-metaint: 8192\r\n\r\n");
                sender.start();
            });
        });
        connect(&sender, &QTimer::timeout, this, [&] {
            // Holds back while more than 64 KB wait to be sent. A timer every 50 ms is much faster
            // than the sound plays, and without this the queue would grow for as long as the test
            // runs.
            if (!listener || listener->bytesToWrite() > 65536)
                return;
            QByteArray block;
            // Near the end of the clip mid() returns fewer bytes than asked for, so the loop goes
            // on until the block is full. Each request is for the missing rest only, so a block
            // ends at exactly 8192 bytes.
            while (block.size() < kMetaInterval) {
                block += sound.mid(at, kMetaInterval - block.size());
                at = (at + kMetaInterval) % sound.size();
            }
            // Blocks 0 to 11 carry the first title, and all later ones the second. The change
            // comes in the middle of the same connection, as with a real station.
            const QByteArray title = blocks < 12 ? "Morning News" : "Evening Song";
            QByteArray meta = "StreamTitle='" + title + "';";
            // A title block must fill whole units of 16 bytes. Either title makes 13 + 12 + 2 = 27
            // bytes, so 5 zeros bring it to 32, and the length byte before it is 32 / 16 = 2. The
            // outer remainder keeps a text that already fits from getting 16 zeros more.
            meta.append(QByteArray((16 - meta.size() % 16) % 16, '\0'));
            listener->write(block);
            listener->write(QByteArray(1, char(meta.size() / 16)) + meta);
            ++blocks;
        });
        // Declared after the radio and its timer, so it is destroyed before them, and the server
        // is still there while the engine closes its connection.
        MediaEngine engine(*mOwner, mPrompts, mClock);
        engine.SetFileName(QStringLiteral("http://127.0.0.1:%1/live").arg(radio.serverPort()));
        QVERIFY(engine.OpenClip());
        QTRY_COMPARE_WITH_TIMEOUT(engine.ClipTags().title, QStringLiteral("Morning News"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(engine.ClipTags().title, QStringLiteral("Evening Song"), 15000);
        QVERIFY(mOwner->refreshes > 0);
        engine.CloseClip();
    }

    // With no sound output (the sound server down), a video plays its picture and the user is
    // told once; a clip of sound alone cannot play, and its box says it is the sound output.
    void noSoundOutputPlaysThePicture()
    {
        const QByteArray sink = qgetenv("MARVOLIN_AUDIO_SINK");
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("MARVOLIN_AUDIO_SINK", "pulsesink");
        qputenv("PULSE_SERVER", "unix:/nonexistent/native");
        // Puts both variables back however the function is left. A failing check returns early,
        // and without the guard every later test would run without sound output.
        const auto restore = qScopeGuard([&] {
            qputenv("MARVOLIN_AUDIO_SINK", sink);
            qputenv("PULSE_SERVER", server);
        });
        // Two engines open the clip one after the other, and only one box may come of it. That
        // shows the message is given once for the player and not once for each clip.
        for (int round = 0; round < 2; ++round) {
            MediaEngine engine(*mOwner, mPrompts, mClock);
            engine.SetFileName(mClips + QStringLiteral("/clip.avi"));
            QVERIFY(engine.OpenClip());
            QCOMPARE(engine.State(), MediaEngine::Running);
            QVERIFY(engine.Window() && engine.Window()->isVisible());
            QTest::qWait(300);
            engine.CloseClip();
        }
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QVERIFY2(mPrompts.BoxTexts().constFirst().startsWith(QStringLiteral("No sound output (")) &&
                     mPrompts.BoxTexts().constFirst().endsWith(
                         QStringLiteral("): playing the picture only.")),
                 qPrintable(mPrompts.BoxTexts().constFirst()));
        MediaEngine sound(*mOwner, mPrompts, mClock);
        sound.SetFileName(mClips + QStringLiteral("/clip.wav"));
        QCOMPARE(sound.OpenClip(), false);
        QVERIFY2(mPrompts.BoxTexts().constLast().startsWith(
                     QStringLiteral("Cannot play \"clip.wav\": there is no sound output (")),
                 qPrintable(mPrompts.BoxTexts().constLast()));
    }

    // With repeat on, the end of the clip must still be signalled, but the player gets no command
    // to go to the next one and the engine stays in the running state.
    void repeatRewindsInsteadOfEnding()
    {
        auto engine = Open(QStringLiteral("clip.wav"));
        QVERIFY(engine);
        QCOMPARE(engine->ToggleRepeat(), 1);
        QSignalSpy ended(engine.get(), &MediaEngine::ClipEnded);
        QVERIFY(ended.wait(8000));
        QTest::qWait(300);
        QVERIFY(mOwner->commands.isEmpty());
        QCOMPARE(engine->State(), MediaEngine::Running);
        // Calls the position update by hand, so the check does not depend on when the timer last
        // ran. About 300 ms after the end of a two-second clip, a position under one second can
        // only mean that it started over.
        engine->OnPositionTimer();
        QVERIFY(engine->CurrentPosition() < kSecond);
        engine->CloseClip();
    }

    // Takes one clip through the transport in a row: pause, scan, stop, skip and frame steps. Each
    // step relies on the state that the one before it left, so their order cannot be changed
    // freely.
    void transport()
    {
        auto engine = Open(QStringLiteral("clip.mpg"));
        QVERIFY(engine);
        engine->Pause();
        QCOMPARE(engine->State(), MediaEngine::Paused);
        QVERIFY(engine->Window()->windowTitle().endsWith(QStringLiteral(" (Paused)")));
        // The call reports success although it does nothing, so the return value alone does not
        // tell a caller that a scan has begun. The unchanged state is what is tested.
        QVERIFY(engine->ScanForward(2.0f)); // only from normal play: nothing happens
        QCOMPARE(engine->State(), MediaEngine::Paused);
        engine->Play();
        QCOMPARE(engine->State(), MediaEngine::Running);
        // The title ends in two spaces when nothing is added to it. The comparison is exact, so
        // they have to be there.
        QCOMPARE(engine->Window()->windowTitle(), QStringLiteral("clip.mpg  "));
        QVERIFY(engine->ScanForward(2.0f));
        QCOMPARE(engine->State(), MediaEngine::Scanning);
        QCOMPARE(engine->Rate(), 2.0);
        QVERIFY(engine->ScanForward(0.5f)); // a second scan is ignored until Play
        QCOMPARE(engine->Rate(), 2.0);
        engine->Stop();
        QCOMPARE(engine->State(), MediaEngine::Stopped);
        QCOMPARE(engine->CurrentPosition(), 0);
        engine->Play();
        QCOMPARE(engine->State(), MediaEngine::Running);
        // Stop does not keep the scan's speed: the next Play runs at 1.0 again.
        QCOMPARE(engine->Rate(), 1.0);

        // Skip back past the start lands at the start; forward moves on.
        engine->SeekTo(kSecond);
        // SkipBy counts in seconds. From 1 s, ten seconds back would be -9 s, and the result has
        // to be held at 0.
        QVERIFY(engine->SkipBy(-10));
        QCOMPARE(engine->CurrentPosition(), 0);
        engine->Pause();
        QVERIFY(engine->SkipBy(1));
        QCOMPARE(engine->State(), MediaEngine::Paused);
        engine->OnPositionTimer();
        // One second forward from 0, made while paused, so the position cannot run on. A
        // difference of up to 0.2 s is allowed because a seek may land on a nearby picture.
        QVERIFY(qAbs(engine->CurrentPosition() - kSecond) < kSecond / 5);

        // Frame steps pause and move by one frame.
        QCOMPARE(engine->StepFrames(1), 1);
        QCOMPARE(engine->State(), MediaEngine::Paused);
        QCOMPARE(engine->StepFrames(-1), 1);
        QCOMPARE(engine->State(), MediaEngine::Paused);
        engine->CloseClip();
    }

    void backwardScanOnlyWhereItWorks()
    {
        auto wav = Open(QStringLiteral("clip.wav"));
        QVERIFY(wav);
        // A clip of sound alone refuses a backward scan by returning false, and the refusal must
        // not disturb the playing.
        QVERIFY(!wav->ScanBackward(-2.0f));
        QCOMPARE(wav->State(), MediaEngine::Running);
        wav->CloseClip();
    }

    // A click on the position slider of a Video CD or Super Video CD track lands where it was
    // clicked, and playback goes on from there.
    void discTrackSeeks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("percent");
        // Three files at four places each make twelve rows. The same places are tried in the plain
        // track, in the one wrapped in RIFF sectors and in the Super Video CD stream.
        for (const char* file : {"vcd.dat", "vcd-cdxa.dat", "svcd.mpg"})
            for (const int percent : {25, 50, 75, 95})
                QTest::addRow("%s at %d %%", file, percent) << QString::fromLatin1(file) << percent;
    }
    // Checks one seek in three ways: by the time stamp of the picture on screen, by the position
    // the engine reports, and by playing on to the end.
    void discTrackSeeks()
    {
        QFETCH(QString, file);
        QFETCH(int, percent);
        auto engine = Open(file);
        QVERIFY2(engine, qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(engine->StopPosition() - 6 * kSecond) < kSecond / 4, 3000);
        engine->Pause();
        // Program streams count from their first clock reference, not from 0.
        const qint64 start = engine->StartTime();
        QVERIFY(start > 0);
        // The slider's place in 100 ns units. For a clip of 6 s, 25 percent is 15000000, which is
        // 1.5 s.
        const std::int64_t target = engine->StopPosition() * percent / 100;
        QCOMPARE(engine->SeekTo(target), 1);
        // ShownTime counts in nanoseconds and from the stream's own first time, so the target is
        // multiplied by 100 and the start is added. Without the start, every picture would seem to
        // be late by that amount.
        const qint64 want = start + target * 100;
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(ShownTime(*engine) - want) < 200 * GST_MSECOND,
                                  qPrintable(QStringLiteral("shown %1 ms, clicked %2 ms")
                                                 .arg((ShownTime(*engine) - start) / GST_MSECOND)
                                                 .arg(target / 10000)),
                                  3000);
        // The time display says the same.
        engine->OnPositionTimer();
        QVERIFY2(qAbs(engine->CurrentPosition() - target) < 2 * kSecond / 10,
                 qPrintable(QString::number(engine->CurrentPosition() / 10000)));
        // Stop goes back to the first picture.
        engine->Stop();
        // After Stop the first picture must be back on the screen, not the one last shown. The
        // limit of 100 ms is narrower than for a seek because the place is known exactly.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(ShownTime(*engine) - start) < 100 * GST_MSECOND,
                                  qPrintable(QString::number(ShownTime(*engine) / GST_MSECOND)),
                                  2000);
        // This seek is made while stopped. Play must then start from the new place and not from
        // the beginning.
        QVERIFY(engine->SeekTo(target));
        // And it plays on from there to the end.
        QSignalSpy ended(engine.get(), &MediaEngine::ClipEnded);
        engine->Play();
        QVERIFY(ended.wait(8000));
        QVERIFY2(mPrompts.calls.isEmpty(), qPrintable(mPrompts.BoxTexts().join(QLatin1Char('|'))));
        engine->CloseClip();
    }

    // Play after a scan that was paused plays at normal speed, as the state says.
    void playAfterAPausedScan_data()
    {
        QTest::addColumn<float>("rate");
        QTest::newRow("fast") << 2.0f;
        QTest::newRow("slow") << 0.5f;
    }
    // Scans at the row's rate, pauses, plays, and then measures the real speed by comparing the
    // pictures' time stamps with a wall clock.
    void playAfterAPausedScan()
    {
        QFETCH(float, rate);
        auto engine = Open(QStringLiteral("vcd.dat"));
        QVERIFY(engine);
        // Waits for a first picture, so that the later measurement never starts from the -1 that
        // stands for no picture.
        QTRY_VERIFY(ShownTime(*engine) >= 0);
        QVERIFY(engine->ScanForward(rate));
        QTest::qWait(400);
        engine->Pause();
        QTest::qWait(200);
        engine->Play();
        QCOMPARE(engine->State(), MediaEngine::Running);
        QCOMPARE(engine->Rate(), 1.0);
        QTest::qWait(300);
        const qint64 from = ShownTime(*engine);
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1500);
        const double played = double(ShownTime(*engine) - from) / double(GST_MSECOND);
        // In 1.5 s of real time a clip at normal speed moves on by about 1500 ms, and 1050 to 1950
        // pass. Had the scan's rate survived, the result would be about 3000 ms for 2.0 and 750 ms
        // for 0.5, both outside.
        QVERIFY2(played > wall.elapsed() * 0.7 && played < wall.elapsed() * 1.3,
                 qPrintable(
                     QStringLiteral("%1 ms of the clip in %2 ms").arg(played).arg(wall.elapsed())));
        engine->CloseClip();
    }

    // Follows volume, mute and balance through the engine's own numbers and then reads the
    // GStreamer elements, so a value that is only remembered but never applied is noticed.
    void volumeMuteAndBalance()
    {
        auto engine = Open(QStringLiteral("clip.mp3"));
        QVERIFY(engine);
        QCOMPARE(engine->SetVolume(0.02f), 1);
        // Volumes run from -10000 for silence to 0 for full. The steps of VolumeUp and VolumeDown
        // are 100 units, so one step up from -4900 gives -4800 below.
        QCOMPARE(engine->RememberedVolume(), -4900);
        QCOMPARE(engine->ToggleMute(), 1);
        // Mute makes the audible volume read as silence, while the earlier value is kept and comes
        // back when mute is switched off.
        QCOMPARE(engine->AudioVolume(), -10000);
        // The title says what the mute toggle says, whatever the volume.
        QVERIFY(engine->Window()->windowTitle().contains(QStringLiteral("(Muted)")));
        QCOMPARE(engine->ToggleMute(), 1);
        QCOMPARE(engine->AudioVolume(), -4900);
        QVERIFY(!engine->Window()->windowTitle().contains(QStringLiteral("(Muted)")));
        QCOMPARE(engine->VolumeUp(), 1);
        QCOMPARE(engine->RememberedVolume(), -4800);
        engine->SetVolume(1.0f);
        // At either end of the range a step still reports success and the value stays where it is:
        // 0 at the top here, -10000 at the bottom below.
        QCOMPARE(engine->VolumeUp(), 1);
        QCOMPARE(engine->RememberedVolume(), 0);
        engine->SetVolume(0.0f);
        QCOMPARE(engine->VolumeDown(), 1);
        QCOMPARE(engine->RememberedVolume(), -10000);
        engine->UpdateTitle();
        // A volume of zero is silent but not muted, so the title must not say "(Muted)". The word
        // follows the mute switch alone.
        QVERIFY(!engine->Window()->windowTitle().contains(QStringLiteral("(Muted)")));
        // Muted, then the volume moved: the mute ends.
        QCOMPARE(engine->ToggleMute(), 1);
        QVERIFY(engine->Muted());
        engine->SetVolume(0.5f);
        QVERIFY(!engine->Muted());
        QVERIFY(!engine->Window()->windowTitle().contains(QStringLiteral("(Muted)")));
        // Sets the volume to zero with mute off, so the element's linear volume of 0.0 read below
        // comes from the volume setting itself.
        engine->SetVolume(0.0f);

        GstElement* volume = engine->FindFilterByName(QStringLiteral("Volume"));
        QVERIFY(volume);
        gdouble linear = 1;
        g_object_get(volume, "volume", &linear, nullptr);
        QCOMPARE(linear, 0.0);
        gst_object_unref(volume);

        QCOMPARE(engine->SetBalance(-1), 1);
        QCOMPARE(engine->AudioBalance(), -10000);
        GstElement* balance = engine->FindFilterByName(QStringLiteral("Balance"));
        QVERIFY(balance);
        gfloat panorama = 0;
        g_object_get(balance, "panorama", &panorama, nullptr);
        QCOMPARE(panorama, -1.0f);
        gst_object_unref(balance);
        QVERIFY(mPrompts.calls.isEmpty());
        // Only settings the engine knows are taken. Any other number, such as 7, brings up a box
        // and leaves the balance as it was, here fully left.
        engine->SetBalance(7);
        QCOMPARE(mPrompts.BoxTexts(), QStringList{QStringLiteral("unknown channel settings")});
        QCOMPARE(mPrompts.calls[0].caption, QStringLiteral("error"));
        QCOMPARE(engine->AudioBalance(), -10000);
        engine->CloseClip();
    }

    // A 4:3 picture in a window of another shape keeps its shape, with black bars.
    void windowedPictureKeepsItsShape()
    {
        // Chooses the output before the clip is opened, because the engine asks its owner for the
        // settings. A change made after opening would not be sure to reach the output already
        // built.
        mOwner->transport.videoOutput = QStringLiteral("painting");
        auto engine = Open(QStringLiteral("clip.avi"));
        QVERIFY(engine);
        QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        engine->Pause();
        VideoOutput* output = engine->Window()->Output();
        engine->Window()->resize(925, 769);
        QTRY_COMPARE(output->size(), QSize(925, 769));
        const QImage shown = output->grab().toImage();
        QCOMPARE(shown.size(), QSize(925, 769));
        // 925 wide at 4:3 is 694 high: bars of about 37 lines above and below.
        auto blackRow = [&](int y) {
            // A row counts as black when no pixel in it reaches a grey value of 8. One brighter
            // pixel is enough to make it part of the picture.
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) >= 8)
                    return false;
            return true;
        };
        for (const int y : {0, 20, 33, 736, 750, 768})
            QVERIFY2(blackRow(y), qPrintable(QString::number(y)));
        for (const int y : {45, 200, 384, 600, 725})
            QVERIFY2(!blackRow(y), qPrintable(QString::number(y)));
        engine->CloseClip();
    }

    // Decoded frames are painted in the colours their stream says: its matrix (BT.709 for HD,
    // BT.601 for SD) and its range, at the window's size or scaled to another.
    void decodedPictureColours_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QSize>("window");
        // An empty QSize is not valid and means that the window keeps the size it opened with. The
        // rows with a size also test the path that scales.
        QTest::newRow("HD, BT.709") << QStringLiteral("colours-709.mp4") << QSize();
        QTest::newRow("SD, BT.601, scaled") << QStringLiteral("colours-601.mpg") << QSize(500, 300);
        QTest::newRow("full range") << QStringLiteral("colours-full.avi") << QSize();
        QTest::newRow("full range, scaled up")
            << QStringLiteral("colours-full.avi") << QSize(640, 480);
    }
    void decodedPictureColours()
    {
        QFETCH(QString, clip);
        QFETCH(QSize, window);
        mOwner->transport.videoOutput = QStringLiteral("painting");
        auto engine = Open(clip);
        QVERIFY(engine);
        QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        engine->Pause();
        VideoOutput* output = engine->Window()->Output();
        if (window.isValid()) {
            engine->Window()->resize(window);
            QTRY_COMPARE(output->size(), window);
        }
        QVERIFY(QTest::qWaitForWindowExposed(engine->Window()));
        QTest::qWait(200);
        const QRect picture = output->PictureRect();
        // Allows 8 of 255 in each channel for compression and rounding. Using the wrong matrix or
        // range shifts these strong colours by more than small coding errors do.
        auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
                   qAbs(a.blue() - b.blue()) <= 8;
        };
        // On the screen (painted into the window's own pixels) and painted into a picture of
        // the widget (through a picture of the frame's own).
        const QPoint origin = output->mapToGlobal(QPoint(0, 0));
        // Grabs a part of the real screen, so the window must be exposed and nothing may lie over
        // it. The short wait before this lets the last painting reach the screen.
        const QImage screen =
            QGuiApplication::primaryScreen()
                ->grabWindow(0, origin.x(), origin.y(), output->width(), output->height())
                .toImage();
        for (const QImage& shown : {screen, output->grab().toImage()}) {
            QCOMPARE(shown.size(), output->size());
            const int y = picture.center().y();
            // The clip is red in its left half and blue in its right half. The points lie in the
            // middle of each half, away from the border between them, where scaling mixes the two.
            const QColor left = shown.pixelColor(picture.left() + picture.width() / 4, y);
            const QColor right = shown.pixelColor(picture.left() + picture.width() * 3 / 4, y);
            QVERIFY2(near(left, QColor(220, 40, 40)), qPrintable(left.name()));
            QVERIFY2(near(right, QColor(40, 70, 210)), qPrintable(right.name()));
        }
        engine->CloseClip();
    }

    // Up to 1080p at 30 frames a second libav's video decoders run one thread (frame threads
    // each hold pictures of their own); larger or faster pictures one for each such share, as
    // far as the machine's cores go, never the decoder's automatic count.
    void decoderThreads_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("threads");
        // The core count may be reported as 0 when it is unknown, and the clamp makes that 1. On a
        // machine with one core the larger clips must also get one thread.
        const int cores = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
        QTest::newRow("320x240, 25 fps") << QStringLiteral("clip.mp4") << 1;
        // A share is 1920 x 1080 x 30, about 62 million pixels a second. This clip has exactly two
        // of them. The 1440p clip has 2560 x 1440 x 25, about 92 million, which is one and a half
        // shares and is rounded up to two.
        QTest::newRow("1080p, 60 fps") << QStringLiteral("fast-1080p60.mp4") << std::min(2, cores);
        QTest::newRow("1440p, 25 fps") << QStringLiteral("large-1440p.mp4") << std::min(2, cores);
    }
    void decoderThreads()
    {
        QFETCH(QString, clip);
        QFETCH(int, threads);
        auto engine = Open(clip);
        QVERIFY(engine);
        QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        const QStringList names = engine->FilterNames();
        // Compares only the start of the name, as an element's name may have more after the
        // decoder's own.
        const auto decoder = std::find_if(names.begin(), names.end(), [](const QString& name) {
            return name.startsWith(QLatin1String("avdec_h264"));
        });
        QVERIFY2(decoder != names.end(), qPrintable(names.join(QLatin1Char(','))));
        GstElement* element = engine->FindFilterByName(*decoder);
        QVERIFY(element);
        int set = -1;
        g_object_get(element, "max-threads", &set, nullptr);
        gst_object_unref(element);
        // A value of 0 would be libav's automatic count, which is what must not happen. The start
        // value of -1 shows up here if the property was not read.
        QCOMPARE(set, threads);
        engine->CloseClip();
    }

    // Checks the window's sizes, the change to full screen and back, and the keys that work there.
    // The order matters, since the geometry noted before full screen is what Escape has to bring
    // back.
    void videoWindowSizesAndFullScreen()
    {
        auto engine = Open(QStringLiteral("clip.avi"));
        QVERIFY(engine);
        VideoWindow* window = engine->Window();
        QCOMPARE(window->size(), QSize(320, 240));
        // The two numbers are a fraction of the picture's own size: 1 and 2 make 320x240 into
        // 160x120, 2 and 1 make it 640x480.
        engine->InitVideoWindow(1, 2);
        QCOMPARE(window->size(), QSize(160, 120));
        engine->InitVideoWindow(2, 1);
        QCOMPARE(window->size(), QSize(640, 480));
        engine->InitVideoWindow(1, 1);
        const QRect windowed = window->geometry();

        QVERIFY(engine->ToggleFullScreen());
        QVERIFY(engine->FullScreen());
        const QSize screen = window->screen()->geometry().size();
        // The window system may apply the new size later, so this waits. The picture's place is
        // compared only after that, because it depends on the final size.
        QTRY_COMPARE(window->size(), screen);
        QCOMPARE(window->Output()->PictureRect(), FullScreenPlacementFor(320, 240, screen));
        // Letters work in full screen as in the player's window: the engine's own ("u": mute)
        // and the player's ("k": change skin).
        QVERIFY(!engine->Muted());
        QTest::keyClick(window, Qt::Key_U);
        QTRY_VERIFY(engine->Muted());
        QTest::keyClick(window, Qt::Key_K);
        QTRY_COMPARE(mOwner->commands, QList<int>{ID_CHANGE_SKIN});
        // Empties the list so that the check after closing can again compare it whole.
        mOwner->commands.clear();
        // Full screen is left when the key is released, so the test sends a release and no press.
        QTest::keyRelease(window, Qt::Key_Escape);
        QVERIFY(!engine->FullScreen());
        QTRY_COMPARE(window->geometry(), windowed);

        // Closing the window hands the decision to the player.
        window->close();
        // Closing the window only posts a command to the player. The engine still has its clip
        // open, so the test closes it itself below.
        QTRY_COMPARE(mOwner->commands, QList<int>{ID_FILE_CLOSE});
        engine->CloseClip();
    }

    void pictureReallyShows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("painting") << QStringLiteral("painting");
        QTest::newRow("overlay") << QStringLiteral("overlay");
    }
    // Proves that the picture reaches the screen with each output. A grab of the screen is used
    // because it holds what was really displayed, whichever way the frame was drawn.
    void pictureReallyShows()
    {
        QFETCH(QString, backend);
        mOwner->transport.videoOutput = backend;
        auto engine = Open(QStringLiteral("still.bmp"));
        QVERIFY(engine);
        VideoWindow* window = engine->Window();
        const bool overlay = backend == QLatin1String("overlay");
        QCOMPARE(window->Output()->Kind(),
                 overlay ? VideoOutput::Backend::Overlay : VideoOutput::Backend::Painting);
        // The frame tap is in the pipeline for the overlay only, where captures need their own way
        // to the frames.
        QCOMPARE(engine->FilterNames().contains(QStringLiteral("Frame Tap")), overlay);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->Output()->HasFrame());
        QTest::qWait(200);
        const QPoint origin = window->Output()->mapToGlobal(QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, origin.x(), origin.y(), 200, 150)
                                .toImage();
        // Keeps the grab in the build folder under the output's name, so that a failing run can be
        // looked at. Whether saving worked is not checked.
        shot.save(QFile::decodeName(qgetenv("MARVOLIN_BUILD_DIR")) +
                  QStringLiteral("/still-shot-") + backend + QStringLiteral(".png"));
        const QImage expected =
            QImage(mClips + QStringLiteral("/still.bmp")).convertToFormat(QImage::Format_RGB32);
        int close = 0;
        for (int y = 5; y < 150; y += 10)
            for (int x = 5; x < 200; x += 10) {
                const QColor a = shot.pixelColor(x, y), b = expected.pixelColor(x, y);
                if (qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
                    qAbs(a.blue() - b.blue()) < 24)
                    ++close;
            }
        // The grid has 15 rows of 20 points, 300 in all, and at least 281 must agree in every
        // channel. A black or displaced picture misses by far, while a few points on sharp edges
        // may differ.
        QVERIFY2(close > 280, qPrintable(QString::number(close)));
        engine->CloseClip();
    }

    // Compares the menus entry by entry, then the marks on the switches, and last the property
    // page of one element. Entries are taken by index below, so a new menu item moves the numbers
    // used after it.
    void videoMenuAndFilterPages()
    {
        auto engine = Open(QStringLiteral("clip.avi"));
        QVERIFY(engine);
        auto texts = [](QMenu& menu) {
            QStringList out;
            // Turns a menu into plain text: a dash for a separator, and "(off)" added to an entry
            // that cannot be chosen. One comparison then covers order, wording and availability.
            for (QAction* a : menu.actions())
                out << (a->isSeparator()
                            ? QStringLiteral("-")
                            : a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)")));
            return out;
        };
        std::unique_ptr<QMenu> menu = engine->BuildVideoMenu();
        QCOMPARE(texts(*menu),
                 (QStringList{
                     "Full screen", "Original size", "-", "Play(off)", "Pause", "Stop",
                     "Skip forward", "Skip backward", "Step forward", "-", "Filters", "-", "Close",
                     // After the menu's own items: repeat, sound, sizes, capture, the speeds.
                     "-", "Repeat\tp", "Mute\tu", "Volume up\t+", "Volume down\t-", "Balance", "-",
                     "Half size", "Double size", "Capture frame", "Show capture", "Playback"}));
        QCOMPARE(texts(*menu->actions().at(24)->menu()),
                 (QStringList{"Fast forward\tf", "Rewind\tr", "Slow forward\td", "Slow backward\te",
                              "Step backward\ts", "Next chapter\tb", "Previous chapter\tz"}));
        // In the list above, index 18 is Balance. The others used here are 10 for Filters, 14 for
        // Repeat, 15 for Mute and 24 for Playback.
        QMenu* balance = menu->actions().at(18)->menu();
        QCOMPARE(texts(*balance), (QStringList{"Left", "Stereo", "Right"}));
        QVERIFY(balance->actions().at(1)->isChecked());
        // The switches show their state.
        engine->OnVideoCommand(ID_AUDIO_MUTE);
        engine->OnVideoCommand(ID_PLAYBACK_REPEAT);
        engine->OnVideoCommand(ID_AUDIO_LEFT);
        // The menu shows the state at the time it is built, so it has to be built again after the
        // commands.
        menu = engine->BuildVideoMenu();
        QVERIFY(menu->actions().at(14)->isChecked());
        QVERIFY(menu->actions().at(15)->isChecked());
        QVERIFY(menu->actions().at(18)->menu()->actions().at(0)->isChecked());
        // Undoes the three switches again, so that the mute read from the element further down can
        // come only from the property page.
        engine->OnVideoCommand(ID_AUDIO_MUTE);
        engine->OnVideoCommand(ID_PLAYBACK_REPEAT);
        engine->OnVideoCommand(ID_AUDIO_STEREO);
        QMenu* filters = menu->actions().at(10)->menu();
        QStringList names;
        for (QAction* a : filters->actions())
            names << a->text();
        QVERIFY(names.contains(QStringLiteral("Volume")));
        QVERIFY(names.contains(QStringLiteral("Balance")));
        engine->Stop();
        // Takes Play, Pause and Stop, the entries 3 to 5. Stopped, only Play can be chosen.
        // Paused, Stop can be chosen as well, as the next comparison shows.
        QCOMPARE(texts(*engine->BuildVideoMenu()).mid(3, 3),
                 (QStringList{"Play", "Pause(off)", "Stop(off)"}));
        engine->Play();
        engine->Pause();
        QCOMPARE(texts(*engine->BuildVideoMenu()).mid(3, 3),
                 (QStringList{"Play", "Pause(off)", "Stop"}));

        // The property page of an element: its properties, the writable ones take effect.
        GstElement* volume = engine->FindFilterByName(QStringLiteral("Volume"));
        QVERIFY(volume);
        {
            FilterPropertiesDialog page(volume);
            QVERIFY(page.PropertyNames().contains(QStringLiteral("volume")));
            QVERIFY(page.PropertyNames().contains(QStringLiteral("mute")));
            // The page names each editor after its property, which is how the box is found. The
            // element's value is read back only after accept(), once the page has taken the change
            // over.
            page.findChild<QCheckBox*>(QStringLiteral("mute"))->setChecked(true);
            QVERIFY(!page.findChild<QWidget*>(QStringLiteral("name")) ||
                    page.findChild<QWidget*>(QStringLiteral("name"))->isEnabled());
            page.accept();
        }
        gboolean mute = FALSE;
        g_object_get(volume, "mute", &mute, nullptr);
        QVERIFY(mute);
        gst_object_unref(volume);

        // Opened while the first engine still has its clip, so two engines exist side by side
        // here. A still picture gets a much shorter menu, without transport, sound or capture.
        auto still = Open(QStringLiteral("still.jpg"));
        QVERIFY(still);
        QCOMPARE(texts(*still->BuildVideoMenu()),
                 (QStringList{"Full screen\tm", "Original size (100%)\tn", "Close", "-",
                              "Half size", "Double size"}));
        still->CloseClip();
        engine->CloseClip();
    }

    void captureFrame_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("painting") << QStringLiteral("painting");
        QTest::newRow("overlay") << QStringLiteral("overlay");
    }
    // Captures while running and while paused, compares the file with the screen, and then goes
    // through the cases in which no capture is possible.
    void captureFrame()
    {
        QFETCH(QString, backend);
        mOwner->transport.videoOutput = backend;
        auto engine = Open(QStringLiteral("clip.avi"));
        QVERIFY(engine);
        QTRY_VERIFY(engine->Window()->Output()->HasFrame());
        const QString file = mDir.filePath(QStringLiteral("VideoImage.bmp"));
        QCOMPARE(engine->CaptureFrame(file), 1);
        // A capture during play must not leave the clip paused.
        QCOMPARE(engine->State(), MediaEngine::Running);
        QFile bmp(file);
        QVERIFY(bmp.open(QIODevice::ReadOnly));
        QCOMPARE(bmp.read(2), QByteArray("BM"));
        const QImage captured(file);
        QCOMPARE(captured.size(), QSize(320, 240));
        // The capture is the picture on the screen, colours and all (the overlay's tap keeps
        // frames as decoded and converts only the one captured). Paused, so both hold still.
        engine->Pause();
        QTest::qWait(300);
        QCOMPARE(engine->CaptureFrame(file), 1);
        const QImage paused(file);
        VideoOutput* output = engine->Window()->Output();
        QCOMPARE(output->size(), QSize(320, 240));
        const QPoint origin = output->mapToGlobal(QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, origin.x(), origin.y(), 320, 240)
                                .toImage();
        int close = 0;
        int points = 0;
        // The grid has 12 rows of 16 points, 192 in all. 192 * 9 / 10 is 172 in whole numbers, so
        // at least 173 points must agree.
        for (int y = 10; y < 240; y += 20)
            for (int x = 10; x < 320; x += 20, ++points) {
                const QColor a = shot.pixelColor(x, y), b = paused.pixelColor(x, y);
                if (qAbs(a.red() - b.red()) < 32 && qAbs(a.green() - b.green()) < 32 &&
                    qAbs(a.blue() - b.blue()) < 32)
                    ++close;
            }
        QVERIFY2(close > points * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(close).arg(points)));
        engine->Play();
        QStringList opened;
        // Takes the place of whatever opens files for the user. The test records the path, and no
        // viewer is started.
        engine->SetOpener([&](const QString& path) {
            opened << path;
            return true;
        });
        engine->OnVideoCommand(ID_VIDEO_SHOWCAPTURE);
        // The command opens the player's standard capture name in the current folder, made
        // absolute. It is not the path that was given to CaptureFrame above.
        QCOMPARE(opened,
                 QStringList{QFileInfo(QStringLiteral("VideoImage.bmp")).absoluteFilePath()});
        // Nowhere to write: said, not silently dropped.
        QCOMPARE(engine->CaptureFrame(QStringLiteral("/no/such/folder/x.bmp")), 0);
        QCOMPARE(mPrompts.BoxTexts(),
                 QStringList{QStringLiteral("can not capture /no/such/folder/x.bmp!")});
        engine->CloseClip();

        auto audio = Open(QStringLiteral("clip.wav"));
        // Sound has no picture to capture, and a still already is a file. Both return 0.
        QCOMPARE(audio->CaptureFrame(file), 0);
        audio->CloseClip();
        auto still = Open(QStringLiteral("still.bmp"));
        QCOMPARE(still->CaptureFrame(file), 0);
        still->CloseClip();
    }

    // Covers both sides of the search for a sound font: without one the open fails with its own
    // message, and with one named in the settings it succeeds although the usual folders are
    // empty.
    void midiNeedsASoundFont()
    {
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        QTemporaryDir nothing;
        // Points the system's data folders at an empty one, so that no installed sound font is
        // found there.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(nothing.path()));
        MediaEngine engine(*mOwner, mPrompts, mClock);
        engine.SetFileName(mClips + QStringLiteral("/clip.mid"));
        QCOMPARE(engine.OpenClip(), false);
        // Put back before the checks below, since a failing check would return and leave later
        // tests with the empty folder.
        qputenv("XDG_DATA_DIRS", saved);
        QCOMPARE(mPrompts.BoxTexts().size(), 1);
        QVERIFY(mPrompts.BoxTexts().constFirst().startsWith(
            QStringLiteral("Cannot play the MIDI file: no General MIDI sound font")));
        QCOMPARE(engine.State(), MediaEngine::Closed);

        // A sound font named in the settings is used wherever it lies.
        mPrompts.calls.clear();
        // The search runs with the real folders restored, so this is a font installed on the
        // machine. The folders are then hidden once more, so that opening the clip depends on the
        // setting.
        mOwner->transport.soundFont = FindSoundFont();
        QVERIFY(!mOwner->transport.soundFont.isEmpty());
        qputenv("XDG_DATA_DIRS", QFile::encodeName(nothing.path()));
        auto midi = Open(QStringLiteral("clip.mid"));
        qputenv("XDG_DATA_DIRS", saved);
        QVERIFY(midi);
        midi->CloseClip();
    }

    void ownDecodersRankOnlyWhileBuilding()
    {
        // A plugin file of our own stands in for one of the player's decoders.
        QTemporaryDir folder;
        const QString plugin =
            testsupport::BuildDir() + QStringLiteral("/testplugins/libmarvolin_testdecoder.so");
        // The plugin gets the file name under which the player's own decoder is looked for. The
        // registration then loads it as if it were that decoder.
        QVERIFY(QFile::copy(plugin,
                            folder.filePath(QString::fromLatin1(DecoderRegistration::kPendrix))));
        DecoderRegistration decoders(folder.path());
        // The clip's name decides whether the decoders are needed: an AVI does not call for them,
        // so nothing is registered. The test creates no files at these paths.
        QCOMPARE(decoders.RegisterDecoders(QStringLiteral("/m/clip.avi")), 0);
        QVERIFY(!gst_registry_lookup_feature(gst_registry_get(), "marvolintestdec"));
        QCOMPARE(decoders.RegisterDecoders(QStringLiteral("/cd/AVSEQ01.DAT")), 1);
        GstPluginFeature* ranked =
            gst_registry_lookup_feature(gst_registry_get(), "marvolintestdec");
        QVERIFY(ranked);
        // Ranked above GST_RANK_PRIMARY, the player's decoder is chosen before the usual ones when
        // a pipeline is built.
        QCOMPARE(gst_plugin_feature_get_rank(ranked), guint(GST_RANK_PRIMARY + 100));
        QCOMPARE(decoders.UnregisterDecoders(QStringLiteral("/cd/AVSEQ01.DAT")), 1);
        // Afterwards the element stays registered but has no rank, so automatic building passes it
        // over. Keeping its high rank would let it take over clips of other kinds.
        QCOMPARE(gst_plugin_feature_get_rank(ranked), guint(GST_RANK_NONE));
        gst_object_unref(ranked);
        // No files at all: nothing happens, nothing fails.
        QCOMPARE(DecoderRegistration(folder.filePath(QStringLiteral("none"))).RegisterDvdDecoders(),
                 1);
    }

    void fullScreenRequestAndIdleCursor()
    {
        // An AVI-family clip asked to open in full screen starts windowed and switches 500 ms
        // after it runs; other clips switch before they are shown.
        ManualClock clock(1000);
        // Uses a clock that moves only when the test moves it, so an idle time of more than 100 s
        // can be tested in an instant.
        MediaEngine avi(*mOwner, mPrompts, clock);
        avi.SetFullScreen(true);
        avi.SetFileName(mClips + QStringLiteral("/clip.avi"));
        QCOMPARE(avi.OpenClip(), true);
        // The frameless flag serves as the sign of full screen. It must be missing right after the
        // open and then appear by itself.
        QVERIFY(!(avi.Window()->windowFlags() & Qt::FramelessWindowHint));
        QTRY_VERIFY(avi.Window()->windowFlags() & Qt::FramelessWindowHint);

        // The cursor hides only after more than 100 s without the mouse.
        clock.Advance(VideoWindowController::kCursorIdleMs);
        // The idle time is now exactly the limit, and the cursor must still be there. One
        // millisecond more hides it, so the comparison is strictly "more than".
        avi.Video().OnCursorTimer();
        QVERIFY(!avi.Video().CursorHidden());
        clock.Advance(1);
        avi.Video().OnCursorTimer();
        QVERIFY(avi.Video().CursorHidden());
        QTest::mouseMove(avi.Window(), QPoint(20, 20));
        QTRY_VERIFY(!avi.Video().CursorHidden());
        // Stop, then Play: the idle check runs again and hides the cursor by itself.
        avi.Stop();
        // Stop ends the idle check, so Play has to start it again. Without that the cursor would
        // stay visible for the rest of the clip.
        QVERIFY(!avi.Video().IdleCheckOn());
        avi.Play();
        QVERIFY(avi.Video().IdleCheckOn());
        clock.Advance(VideoWindowController::kCursorIdleMs + 1);
        avi.Video().OnCursorTimer();
        QVERIFY(avi.Video().CursorHidden());
        avi.CloseClip();
        QVERIFY(avi.FullScreen()); // the request stays for the next clip

        MediaEngine mpg(*mOwner, mPrompts, clock);
        mpg.SetFullScreen(true);
        mpg.SetFileName(mClips + QStringLiteral("/clip.mpg"));
        QCOMPARE(mpg.OpenClip(), true);
        // Checked at once and without waiting, because this kind of clip must already be in full
        // screen when the open returns.
        QVERIFY(mpg.Window()->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(mpg.LeaveFullScreen());
        clock.Advance(10 * VideoWindowController::kCursorIdleMs);
        mpg.Video().OnCursorTimer();
        QVERIFY(!mpg.Video().CursorHidden()); // windowed: never hidden
        mpg.CloseClip();

        // An audio clip ignores the request.
        MediaEngine wav(*mOwner, mPrompts, clock);
        wav.SetFullScreen(true);
        wav.SetFileName(mClips + QStringLiteral("/clip.wav"));
        QCOMPARE(wav.OpenClip(), true);
        QVERIFY(!wav.Window()->isVisible());
        // Without a picture there is nothing to fill the screen with, so the switch is refused and
        // the window stays hidden.
        QVERIFY(!wav.ToggleFullScreen());
        wav.CloseClip();
    }

private:
    // Only declared here. The definition follows the class, after the header with the placement
    // function has been included.
    static QRect FullScreenPlacementFor(int w, int h, QSize screen);
};

#include "media/MediaMath.h"
QRect TestMediaEngine::FullScreenPlacementFor(int w, int h, QSize screen)
{
    // The expected place comes from the shared placement function itself. The test therefore
    // proves that the output uses that function for the real screen size, not that its arithmetic
    // is right.
    return FullScreenPlacement(w, h, screen.width(), screen.height(), false);
}

// Supplies the program's main function. The moc file after it is included by hand because the
// Q_OBJECT class is defined in a source file and not in a header.
MARVOLIN_TEST_MAIN(TestMediaEngine)
#include "tst_mediaengine.moc"
