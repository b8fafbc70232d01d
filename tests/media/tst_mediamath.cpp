/*
 * Checks the media helper functions against fixed expected values: file kinds by path, volume and
 * balance conversion, decoder thread counts, window titles, picture placement and Targa decoding.
 * Most tests come in pairs, where a slot ending in _data fills a table and the slot of the same
 * name runs once per row. Columns are fetched by name and type, so both halves must change
 * together. The Targa tests build their input byte by byte in memory, and one set also goes
 * through a temporary file to cover loading from disk.
 */
#include "media/MediaKinds.h"
#include "media/MediaMath.h"
#include "media/StillImage.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

class TestMediaMath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windowsMedia");
        QTest::addColumn<bool>("mpeg");
        QTest::addColumn<bool>("aviFamily");
        QTest::addColumn<bool>("still");
        // The kind tests are not all tied to the end of the path: a folder named x.wmv makes an
        // mp3 count as Windows media and as AVI family. Compare the bmp folder row, where a still
        // picture is expected only when the file name itself has the ending.
        QTest::newRow("mp3 in a .wmv folder") << "/m/x.wmv/a.mp3" << true << false << true << false;
        // Letter case matters for one kind and not the other: .Wmv is no Windows media file here
        // but is still in the AVI family, while an all-capitals .WMA is accepted.
        QTest::newRow("mixed-case .Wmv") << "/m/a.Wmv" << false << false << true << false;
        QTest::newRow("upper .WMA") << "/m/A.WMA" << true << false << false << false;
        QTest::newRow("vcd track") << "/cd/MPEGAV/AVSEQ01.DAT" << false << true << false << false;
        QTest::newRow("m2v") << "/m/a.m2v" << false << true << false << false;
        QTest::newRow("divx") << "/m/a.divx" << false << false << true << false;
        QTest::newRow("jpeg upper") << "/p/A.JPEG" << false << false << false << true;
        QTest::newRow("tga") << "/p/a.tga" << false << false << false << true;
        QTest::newRow("png is no still kind") << "/p/a.png" << false << false << false << false;
        QTest::newRow("bmp folder") << "/p/x.bmp/a.mp3" << false << false << false << false;
        // The query after .mpg must not hide the kind.
        QTest::newRow("url") << "http://h/a.mpg?x" << false << true << false << false;
    }
    void kinds()
    {
        QFETCH(QString, path);
        QFETCH(bool, windowsMedia);
        QFETCH(bool, mpeg);
        QFETCH(bool, aviFamily);
        QFETCH(bool, still);
        QCOMPARE(IsWindowsMediaFile(path), windowsMedia);
        QCOMPARE(IsMpegFile(path), mpeg);
        QCOMPARE(IsAviFamilyFile(path), aviFamily);
        QCOMPARE(IsStillImage(path), still);
    }

    void volumeCurve_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("volume");
        // The expected values follow three straight lines with jumps between them: 2 to 20 give
        // -5000 + 50 * slider, 21 to 49 give -3000 + 30 * slider, and 50 to 100 give -2000 + 20 *
        // slider. So 19 gives -4050, 21 gives -2370 and 75 gives -500.
        QTest::newRow("0") << 0 << -10000;
        QTest::newRow("1") << 1 << -10000; // 0.01f lies just below 0.01
        QTest::newRow("2") << 2 << -4900;
        QTest::newRow("19") << 19 << -4050;
        QTest::newRow("20 (0.2f is just below 0.2)") << 20 << -4000;
        QTest::newRow("21") << 21 << -2370;
        QTest::newRow("49") << 49 << -1530;
        QTest::newRow("50") << 50 << -1000;
        QTest::newRow("75") << 75 << -500;
        QTest::newRow("100") << 100 << 0;
    }
    void volumeCurve()
    {
        QFETCH(int, slider);
        QFETCH(int, volume);
        // The level must stay a float product. The rows at 1 and 20 depend on float rounding at
        // the limits, and a double could land on the other side.
        const float level = static_cast<float>(slider) * 0.01f;
        QCOMPARE(VolumeFromLevel(level), volume);
    }

    void decoderThreads_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        QTest::newRow("576p, 25 fps") << 720 << 576 << 25.0 << 8 << 1;
        QTest::newRow("1080p, 30000/1001 fps") << 1920 << 1080 << 29.97 << 8 << 1;
        // 1920 x 1088 x 30 is about 62.7 million pixels a second and must still get one thread;
        // 1440p at 25 fps, about 92 million, already gets two.
        QTest::newRow("1080p, 30 fps") << 1920 << 1088 << 30.0 << 8 << 1;
        QTest::newRow("1080p, 60 fps") << 1920 << 1080 << 60.0 << 8 << 2;
        QTest::newRow("1440p, 25 fps") << 2560 << 1440 << 25.0 << 8 << 2;
        QTest::newRow("2160p, 30 fps") << 3840 << 2160 << 30.0 << 8 << 4;
        // The same picture gets four threads with eight cores, so here the core count is the
        // limit.
        QTest::newRow("2160p, 30 fps, 3 cores") << 3840 << 2160 << 30.0 << 3 << 3;
        QTest::newRow("4320p, 60 fps: 4 at most") << 7680 << 4320 << 60.0 << 64 << 4;
        // An unknown core count must still give one thread, not zero.
        QTest::newRow("cores unknown (0)") << 3840 << 2160 << 30.0 << 0 << 1;
        QTest::newRow("no size") << 0 << 0 << 30.0 << 8 << 1;
    }
    void decoderThreads()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, fps);
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(DecoderThreads(width, height, fps, cores), threads);
    }

    void levels()
    {
        QCOMPARE(LinearFromVolume(0), 1.0);
        // Silence must be exactly zero. The curve that gives 0.1 at -2000, ten to the power of
        // volume / 2000, would leave 0.00001 here.
        QCOMPARE(LinearFromVolume(-10000), 0.0);
        QVERIFY(qAbs(LinearFromVolume(-2000) - 0.1) < 1e-9);
        QCOMPARE(PanoramaFromBalance(-10000), -1.0);
        QCOMPARE(PanoramaFromBalance(10000), 1.0);
        QCOMPARE(PanoramaFromBalance(0), 0.0);
    }

    void titles()
    {
        QCOMPARE(MediaTitle(QStringLiteral("/m/clip.avi"), false, true),
                 QStringLiteral("clip.avi  (Paused)"));
        // Name, mute mark and pause mark are separated by single spaces that stay when a mark is
        // absent, hence the two trailing spaces.
        QCOMPARE(MediaTitle(QStringLiteral("/m/clip.avi"), false, false),
                 QStringLiteral("clip.avi  "));
        QCOMPARE(MediaTitle(QStringLiteral("C:\\m\\clip.avi"), true, false),
                 QStringLiteral("clip.avi (Muted) "));
        QCOMPARE(MediaTitle(QStringLiteral("http://h/live"), true, true),
                 QStringLiteral("live (Muted) (Paused)"));
        // Without a path the title is a fixed name, and both flags are ignored.
        QCOMPARE(MediaTitle(QString(), true, true), QStringLiteral("Marvolin"));
    }

    void fullScreenPlacement_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("still");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("320x240 video fills") << QSize(320, 240) << false << QRect(0, 0, 1024, 768);
        QTest::newRow("640x360 video, bands")
            << QSize(640, 360) << false << QRect(0, 96, 1024, 576);
        // Fitting the width would scale by 10.24, but enlargement stops at ten: 1000x500, centred
        // at (1024 - 1000) / 2 = 12 and (768 - 500) / 2 = 134.
        QTest::newRow("100x50 video, ten times")
            << QSize(100, 50) << false << QRect(12, 134, 1000, 500);
        QTest::newRow("200x150 image, own size")
            << QSize(200, 150) << true << QRect(412, 309, 200, 150);
        QTest::newRow("2000x1000 image, shrunk")
            << QSize(2000, 1000) << true << QRect(0, 128, 1024, 512);
        // Height decides here: 768 / 1536 halves the picture to 250x768, and (1024 - 250) / 2
        // gives 387.
        QTest::newRow("tall image") << QSize(500, 1536) << true << QRect(387, 0, 250, 768);
    }
    void fullScreenPlacement()
    {
        QFETCH(QSize, picture);
        QFETCH(bool, still);
        QFETCH(QRect, placed);
        QCOMPARE(FullScreenPlacement(picture.width(), picture.height(), 1024, 768, still), placed);
    }

    void initialVideoRect()
    {
        // Work area 1024x738 at (0,0); the player's top at 488: 483 high, 644 to the right.
        const QRect rect = InitialVideoRect(QRect(0, 0, 1024, 738), 488);
        QCOMPARE(rect.left(), 100);
        QCOMPARE(rect.top(), 5);
        // Left plus width is used because QRect::right() is one less for historical reasons. The
        // edge follows from 483 * 4 / 3 = 644.
        QCOMPARE(rect.left() + rect.width(), 644);
        QCOMPARE(rect.top() + rect.height(), 488);
    }

    void targa_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("topLeft");
        // 2x2, 24 bits, bottom-up: rows stored bottom first.
        QByteArray plain(18, '\0');
        // Header bytes used throughout: 2 is the picture type, 12 and 14 the low bytes of width
        // and height, 16 the bits per pixel, 17 the descriptor with the origin bits.
        plain[2] = 2;
        plain[12] = 2;
        plain[14] = 2;
        plain[16] = 24;
        // Pixels are stored blue, green, red. The explicit length is needed because the data holds
        // zero bytes, which would otherwise end the string.
        plain += QByteArray("\x00\x00\xff"
                            "\x00\xff\x00"
                            "\xff\x00\x00"
                            "\xff\xff\xff",
                            12);
        QTest::newRow("plain, bottom-up") << plain << QSize(2, 2) << qRgb(0, 0, 255);
        // The same picture run-length coded, top-down: a run of 2 red, then 2 raw pixels.
        QByteArray rle(18, '\0');
        rle[2] = 10;
        rle[12] = 2;
        rle[14] = 2;
        rle[16] = 24;
        rle[17] = 0x20;
        // A packet byte with the top bit set is a run, otherwise raw pixels follow; the low seven
        // bits hold the count less one. So 0x81 repeats one pixel twice and 0x01 announces two raw
        // pixels.
        rle += QByteArray("\x81\x00\x00\xff"
                          "\x01\x00\xff\x00\xff\x00\x00",
                          11);
        QTest::newRow("rle, top-down") << rle << QSize(2, 2) << qRgb(255, 0, 0);
        QByteArray grey(18, '\0');
        grey[2] = 3;
        grey[12] = 1;
        grey[14] = 1;
        grey[16] = 8;
        grey += QByteArray("\x80", 1);
        QTest::newRow("grey") << grey << QSize(1, 1) << qRgb(128, 128, 128);
    }
    void targa()
    {
        QFETCH(QByteArray, data);
        QFETCH(QSize, size);
        QFETCH(QRgb, topLeft);
        QString error;
        const QImage image = DecodeTarga(data, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), size);
        // Forcing the alpha bits to full leaves only the colour to compare, since qRgb() values
        // are opaque.
        QCOMPARE(image.pixel(0, 0) | 0xFF000000u, topLeft);
    }

    // A 3x2 picture stored from each of the four corners, plain and run-length coded, read
    // from a file: every pixel must land where the picture has it.
    void targaOrigins_data()
    {
        QTest::addColumn<int>("descriptor");
        QTest::addColumn<bool>("rle");
        const struct {
            const char* name;
            int descriptor;
        } corners[] = {
            {"bottom-left", 0x00}, {"bottom-right", 0x10}, {"top-left", 0x20}, {"top-right", 0x30}};
        for (const auto& corner : corners) {
            QTest::addRow("%s, plain", corner.name) << corner.descriptor << false;
            QTest::addRow("%s, rle", corner.name) << corner.descriptor << true;
        }
    }
    void targaOrigins()
    {
        QFETCH(int, descriptor);
        QFETCH(bool, rle);
        const int width = 3, height = 2;
        const QRgb picture[height][width] = {
            {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
            {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)}};
        QByteArray data(18, '\0');
        data[2] = char(rle ? 10 : 2);
        data[12] = char(width);
        data[14] = char(height);
        data[16] = 24;
        data[17] = char(descriptor);
        // Bit 0x20 means rows start at the top, bit 0x10 that columns start at the right.
        const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // Row and column count in stored order, x and y in picture order. With descriptor
                // 0x10 the first stored pixel is y = 1, x = 2, the magenta one.
                const int y = topDown ? row : height - 1 - row;
                const int x = rightToLeft ? width - 1 - column : column;
                const QRgb colour = picture[y][x];
                if (rle)
                    data += char(0); // a raw packet of one pixel
                data += char(qBlue(colour));
                data += char(qGreen(colour));
                data += char(qRed(colour));
            }
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("origin.tga"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        // Closing flushes the buffered bytes, so the loader below sees the whole file.
        file.close();
        QString error;
        const QImage image = LoadStillImage(path, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(width, height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(image.pixel(x, y) | 0xFF000000u, picture[y][x]);
    }

    void damagedTarga()
    {
        QString error;
        // Ten bytes are fewer than the 18-byte header, so decoding must fail and give a reason.
        QVERIFY(DecodeTarga(QByteArray(10, '\0'), &error).isNull());
        QVERIFY(!error.isEmpty());
        QByteArray cut(18, '\0');
        cut[2] = 10;
        cut[12] = 100;
        cut[14] = 100;
        cut[16] = 24;
        cut += QByteArray("\xff\x00\x00\xff", 4); // one run of 128 for 10000 pixels
        QVERIFY(DecodeTarga(cut, &error).isNull());
        QByteArray mapped(18, '\0');
        mapped[2] = 1;
        QVERIFY(DecodeTarga(mapped, &error).isNull());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included after the
// class; the include name must follow the file name.
MARVOLIN_TEST_MAIN(TestMediaMath)
#include "tst_mediamath.moc"
