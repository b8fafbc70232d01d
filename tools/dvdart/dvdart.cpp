// Draws the pictures of the DVD test discs (tests/dvd/make-dvd.sh).
//
//   dvdart menu OUT.png "Heading" x0,y0,x1,y1,Label ...   a 720x576 menu background
//   dvdart buttons OUT.png COLOUR x0,y0,x1,y1 ...         button outlines for spumux
//   dvdart caption OUT.png "Text"                          a subtitle picture for spumux
//   dvdart cc IN.m2v OUT.m2v SHOW HIDE "TEXT"              line 21 captions in an MPEG-2 stream
//
// spumux takes at most four colours per subpicture, so the two subpicture kinds are written as
// paletted PNGs drawn without antialiasing: transparent plus one or two solid colours.
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <QTextStream>

namespace {
constexpr int kWidth = 720;
constexpr int kHeight = 576;

struct Button {
    QRect rect;
    QString label;
};

// "x0,y0,x1,y1[,label]" with x1 and y1 exclusive, as spumux takes them.
bool ParseButton(const QString& text, Button& out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    out.rect = QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
    out.label = parts.mid(4).join(QLatin1Char(','));
    return true;
}

QImage PalettedCanvas(const QVector<QRgb>& colours)
{
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    image.setColorTable(colours);
    image.fill(0);
    return image;
}

// Paints with a QPainter on an RGB copy, then maps every pixel to the nearest palette entry.
// No antialiasing is used, so the mapping is exact.
QImage ToPalette(const QImage& argb, const QVector<QRgb>& colours)
{
    QImage out = PalettedCanvas(colours);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) < 128)
                continue;
            int best = 1;
            int bestDistance = INT_MAX;
            for (int i = 1; i < colours.size(); ++i) {
                const int d = qAbs(qRed(row[x]) - qRed(colours[i])) +
                              qAbs(qGreen(row[x]) - qGreen(colours[i])) +
                              qAbs(qBlue(row[x]) - qBlue(colours[i]));
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            dst[x] = static_cast<uchar>(best);
        }
    }
    return out;
}

QFont Font(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int DrawMenu(const QStringList& args)
{
    if (args.size() < 2)
        return 2;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x18, 0x28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    p.setFont(Font(32));
    p.drawText(QRect(0, 50, kWidth, 60), Qt::AlignCenter, args[1]);
    p.setFont(Font(28));
    for (const QString& b : args.mid(2)) {
        Button button;
        if (!ParseButton(b, button))
            return 2;
        p.fillRect(button.rect, QColor(0x30, 0x40, 0x70));
        p.drawText(button.rect, Qt::AlignCenter, button.label);
    }
    p.end();
    return image.save(args[0]) ? 0 : 1;
}

int DrawButtons(const QStringList& args)
{
    if (args.size() < 3)
        return 2;
    const QColor colour(args[1]);
    if (!colour.isValid())
        return 2;
    const QVector<QRgb> palette{qRgba(0, 0, 0, 0), colour.rgb()};
    QImage argb(kWidth, kHeight, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    QPainter p(&argb);
    for (const QString& b : args.mid(2)) {
        Button button;
        if (!ParseButton(b, button))
            return 2;
        // A 4-pixel frame just inside the button.
        const QRect r = button.rect.adjusted(2, 2, -2, -2);
        p.fillRect(QRect(r.left(), r.top(), r.width(), 4), colour);
        p.fillRect(QRect(r.left(), r.bottom() - 3, r.width(), 4), colour);
        p.fillRect(QRect(r.left(), r.top(), 4, r.height()), colour);
        p.fillRect(QRect(r.right() - 3, r.top(), 4, r.height()), colour);
    }
    p.end();
    return ToPalette(argb, palette).save(args[0]) ? 0 : 1;
}

int DrawCaption(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    const QVector<QRgb> palette{qRgba(0, 0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    QImage argb(kWidth, kHeight, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    QPainter p(&argb);
    p.setFont(Font(40));
    const QRect line(0, kHeight - 140, kWidth, 60);
    // A black outline made of offset copies, then the white text on top.
    p.setPen(Qt::black);
    for (int dx = -2; dx <= 2; dx += 2)
        for (int dy = -2; dy <= 2; dy += 2)
            p.drawText(line.translated(dx, dy), Qt::AlignCenter, args[1]);
    p.setPen(Qt::white);
    p.drawText(line, Qt::AlignCenter, args[1]);
    p.end();
    return ToPalette(argb, palette).save(args[0]) ? 0 : 1;
}
// A line 21 byte with its odd parity bit.
char Parity(int byte)
{
    int ones = 0;
    for (int b = byte; b; b >>= 1)
        ones += b & 1;
    return static_cast<char>(ones % 2 ? byte : byte | 0x80);
}

// Closed captions as discs carry them: the DVD caption user data after every GOP header, one
// field-1 pair per frame (15 per GOP), channel 1. GOP SHOW pops up TEXT on the bottom row
// (resume caption loading, row 15, the text, end of caption, each control code sent twice);
// GOP HIDE erases it.
int WriteCaptions(const QStringList& args)
{
    if (args.size() != 5)
        return 2;
    bool okShow = false;
    bool okHide = false;
    const int show = args[2].toInt(&okShow);
    const int hide = args[3].toInt(&okHide);
    if (!okShow || !okHide)
        return 2;
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray stream = in.readAll();
    const auto pairs = [&](int gop) {
        QList<QByteArray> out;
        const auto pair = [](int a, int b) {
            QByteArray bytes;
            bytes += Parity(a);
            bytes += Parity(b);
            return bytes;
        };
        const auto control = [&](int a, int b) {
            for (int i = 0; i < 2; ++i)
                out << pair(a, b);
        };
        if (gop == show) {
            control(0x14, 0x20); // resume caption loading
            control(0x14, 0x60); // row 15, column 0
            QByteArray text = args[4].toLatin1();
            if (text.size() % 2)
                text += ' ';
            for (int i = 0; i < text.size(); i += 2)
                out << pair(text[i], text[i + 1]);
            control(0x14, 0x2F); // end of caption: the loaded text shows
        } else if (gop == hide) {
            control(0x14, 0x2C); // erase displayed memory
        }
        while (out.size() < 15)
            out << QByteArray("\x80\x80", 2);
        return out;
    };
    QByteArray result;
    int gop = 0;
    int from = 0;
    const QByteArray gopStart("\x00\x00\x01\xB8", 4);
    for (int at = stream.indexOf(gopStart); at >= 0; at = stream.indexOf(gopStart, at + 4)) {
        result += stream.mid(from, at + 8 - from); // through the GOP header
        from = at + 8;
        QByteArray user("\x00\x00\x01\xB2"
                        "CC\x01\xF8",
                        8);
        user += char(0x80 | (15 << 1)); // odd field first, 15 blocks
        for (const QByteArray& words : pairs(gop)) {
            user += char(0xFF); // field 1: channel 1
            user += words;
            user += QByteArray("\xFE\x80\x80", 3); // field 2: nothing
        }
        result += user;
        ++gop;
    }
    result += stream.mid(from);
    QFile out(args[1]);
    return out.open(QIODevice::WriteOnly) && out.write(result) == result.size() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: dvdart menu|buttons|caption OUT.png ... | cc IN.m2v OUT.m2v "
                               "SHOW HIDE TEXT\n";
        return 2;
    }
    const QString kind = args.takeFirst();
    int result = 2;
    if (kind == QLatin1String("menu"))
        result = DrawMenu(args);
    else if (kind == QLatin1String("buttons"))
        result = DrawButtons(args);
    else if (kind == QLatin1String("caption"))
        result = DrawCaption(args);
    else if (kind == QLatin1String("cc"))
        result = WriteCaptions(args);
    if (result == 2)
        QTextStream(stderr) << "dvdart: bad arguments for " << kind << "\n";
    else if (result != 0)
        QTextStream(stderr) << "dvdart: cannot write " << args.value(0) << "\n";
    return result;
}
