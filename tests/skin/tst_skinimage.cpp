/*
 * Checks three helpers for skin pictures: LoadImageFile reads a file into an image, RegionFromMask
 * turns a mask into the region a window keeps, and CutImage takes a piece out of a picture. Most
 * pictures are made in memory by Filled, so the expected pixels are known exactly. The loading
 * tests go through files in a shared temporary folder, where every row uses names of its own.
 */
#include "skin/SkinImage.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {
// Qt reads GIF but does not write it: a 37x21 picture of (200, 40, 40).
const unsigned char kGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x25, 0x00, 0x15, 0x00, 0xf0, 0x00, 0x00, 0xc8,
    0x28, 0x28, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c,
    0x00, 0x00, 0x00, 0x00, 0x25, 0x00, 0x15, 0x00, 0x00, 0x02, 0x1a, 0x84, 0x8f, 0xa9,
    0xcb, 0xed, 0x0f, 0xa3, 0x9c, 0xb4, 0xda, 0x8b, 0xb3, 0xde, 0xbc, 0xfb, 0x0f, 0x86,
    0xe2, 0x48, 0x96, 0xe6, 0x89, 0xa6, 0x2a, 0x5a, 0x00, 0x00, 0x3b};

// RGB32 has no transparency, so each pixel is opaque and compares as plain red, green and blue.
QImage Filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
} // namespace

class TestSkinImage : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mDir;

private Q_SLOTS:
    void loadsCommonFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("bmp") << QStringLiteral("bmp");
        QTest::newRow("jpeg") << QStringLiteral("jpg");
        QTest::newRow("gif") << QStringLiteral("gif");
        QTest::newRow("png") << QStringLiteral("png");
    }
    void loadsCommonFormats()
    {
        QFETCH(QString, format);
        const QString path = mDir.filePath(QStringLiteral("picture.") + format);
        if (format == QLatin1String("gif")) {
            QFile gif(path);
            QVERIFY(gif.open(QIODevice::WriteOnly));
            gif.write(reinterpret_cast<const char*>(kGif), sizeof kGif);
        } else {
            // Here save picks the format from the ending of the path, which is why the wrongly
            // named file is made by copying.
            QVERIFY(Filled(37, 21, QColor(200, 40, 40)).save(path));
        }
        // Named for another format: the content decides.
        const QString misnamed =
            mDir.filePath(QStringLiteral("picture-") + format + QStringLiteral(".bmp"));
        // QFile::copy does not overwrite, so a file left under this name would make it fail.
        QFile::remove(misnamed);
        QVERIFY(QFile::copy(path, misnamed));
        for (const QString& file : {path, misnamed}) {
            QImage image;
            int w = -1, h = -1;
            QVERIFY2(LoadImageFile(file, image, &w, &h), qPrintable(file));
            QCOMPARE(w, 37);
            QCOMPARE(h, 21);
            // JPEG loses some colour, so red may be off by up to 11; the other formats share the
            // check.
            QVERIFY(qAbs(qRed(image.pixel(10, 10)) - 200) < 12);
        }
    }

    void badFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("special");
        QTest::newRow("missing") << QByteArray() << false << QString();
        QTest::newRow("empty") << QByteArray() << true << QString();
        QTest::newRow("garbage") << QByteArray("this is not a picture at all") << true << QString();
        // The length 8 has to be given: the bytes hold zeros, and a plain C string would end at
        // the first one, after three bytes.
        QTest::newRow("truncated bmp")
            << QByteArray("BM\x36\x00\x00\x00\x00\x00", 8) << true << QString();
        // Neither waits for a writer nor reads without end.
        QTest::newRow("named pipe") << QByteArray() << false << QStringLiteral("pipe");
        QTest::newRow("link to the zero device")
            << QByteArray() << false << QStringLiteral("/dev/zero");
    }
    void badFilesGiveNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(QString, special);
        const QString path =
            mDir.filePath(QStringLiteral("bad-") + QString::fromLatin1(QTest::currentDataTag()));
        if (special == QLatin1String("pipe"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (!special.isEmpty())
            QVERIFY(QFile::link(special, path));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The outputs start with a picture and -1, so the checks show that a failed load clears
        // them and does not just leave them alone.
        QImage image = Filled(4, 4, Qt::red);
        int w = -1, h = -1;
        QString error;
        QVERIFY(!LoadImageFile(path, image, &w, &h, &error));
        QVERIFY(image.isNull());
        QCOMPARE(w, 0);
        QCOMPARE(h, 0);
        QVERIFY(!error.isEmpty());
    }

    void regionFromMask_data()
    {
        QTest::addColumn<QImage>("mask");
        QTest::addColumn<QRegion>("expected");
        // An all-white mask gives an empty region, which is a valid result and differs from having
        // none.
        QTest::newRow("all white") << Filled(20, 10, Qt::white) << QRegion();
        QTest::newRow("no white") << Filled(20, 10, QColor(30, 30, 30)) << QRegion(0, 0, 20, 10);
        QTest::newRow("almost white stays")
            << Filled(5, 3, QColor(255, 255, 254)) << QRegion(0, 0, 5, 3);
        // 240 lies within 16 of 255 and still stays: the tolerance reaches up from the key and not
        // down, so with a white key just pure white is cut out.
        QTest::newRow("light grey stays")
            << Filled(5, 3, QColor(240, 240, 240)) << QRegion(0, 0, 5, 3);

        // White pixels in the first corner, as a run of two inside a row, and at the very end of
        // the last row: the places where joining pixels into runs can go wrong by one.
        QImage holes = Filled(10, 4, Qt::black);
        holes.setPixel(0, 0, qRgb(255, 255, 255));
        holes.setPixel(5, 1, qRgb(255, 255, 255));
        holes.setPixel(6, 1, qRgb(255, 255, 255));
        holes.setPixel(9, 3, qRgb(255, 255, 255));
        QRegion expected(0, 0, 10, 4);
        expected -= QRegion(0, 0, 1, 1);
        expected -= QRegion(5, 1, 2, 1);
        expected -= QRegion(9, 3, 1, 1);
        QTest::newRow("holes and edges") << holes << expected;

        QImage ring = Filled(9, 9, Qt::white);
        {
            // The painter has to be finished before the picture is copied into the row, hence the
            // block.
            QPainter p(&ring);
            p.fillRect(1, 1, 7, 7, Qt::darkBlue);
            p.fillRect(3, 3, 3, 3, Qt::white);
        }
        QTest::newRow("ring") << ring << (QRegion(1, 1, 7, 7) - QRegion(3, 3, 3, 3));
        // The pixels of an indexed picture are places in a colour table, so the mask's colours
        // have to be looked up first.
        QTest::newRow("indexed picture")
            << Filled(6, 2, QColor(1, 2, 3)).convertToFormat(QImage::Format_Indexed8)
            << QRegion(0, 0, 6, 2);
    }
    void regionFromMask()
    {
        QFETCH(QImage, mask);
        QFETCH(QRegion, expected);
        const std::optional<QRegion> region =
            RegionFromMask(mask, qRgb(255, 255, 255), qRgb(16, 16, 16));
        QVERIFY(region.has_value());
        // toString hands over an array made with new[], so the pointer frees it with delete[].
        const std::unique_ptr<char[]> shown(QTest::toString(*region));
        // The exclusive-or is empty exactly when both regions cover the same pixels.
        QVERIFY2((*region ^ expected).isEmpty(), shown.get());
        QCOMPARE(region->boundingRect(), expected.boundingRect());
    }

    void toleranceWidensTheKey()
    {
        QImage mask = Filled(3, 1, QColor(100, 100, 100));
        mask.setPixel(1, 0, qRgb(110, 95, 100));
        // The key and tolerance cover red 100 to 110, green 90 to 100 and blue exactly 100. Both
        // colours in the mask, (100, 100, 100) and (110, 95, 100), fall inside, so nothing
        // remains.
        const auto region = RegionFromMask(mask, qRgb(100, 90, 100), qRgb(10, 10, 0));
        QCOMPARE(*region, QRegion());
        // A null mask gives no region at all, so a caller can tell it from a mask that is wholly
        // cut away.
        QVERIFY(!RegionFromMask(QImage(), qRgb(255, 255, 255), qRgb(16, 16, 16)).has_value());
    }

    void cutImage()
    {
        QImage source = Filled(40, 30, Qt::blue);
        // Marks the corner where the cut begins, so the piece must show this pixel at (0, 0).
        source.setPixel(12, 7, qRgb(1, 2, 3));
        const QPixmap piece = CutImage(QPixmap::fromImage(source), QRect(12, 7, 5, 4));
        QCOMPARE(piece.size(), QSize(5, 4));
        QCOMPARE(piece.toImage().pixel(0, 0), qRgb(1, 2, 3));
        QCOMPARE(piece.toImage().pixel(4, 3), QColor(Qt::blue).rgb());
        // A null picture or a rectangle without width gives a null pixmap.
        QVERIFY(CutImage(QPixmap(), QRect(0, 0, 5, 5)).isNull());
        QVERIFY(CutImage(QPixmap::fromImage(source), QRect(0, 0, 0, 5)).isNull());
        // A rectangle reaching beyond the picture keeps its size.
        QCOMPARE(CutImage(QPixmap::fromImage(source), QRect(35, 25, 10, 10)).size(), QSize(10, 10));
    }
};

MARVOLIN_TEST_MAIN(TestSkinImage)
#include "tst_skinimage.moc"
