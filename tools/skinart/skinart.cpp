// Draws the default skins: every picture and the INI file of skin1 (normal) and small (compact).
// Run by `make skin-art`; the output is committed so that nobody needs this tool to run the player.
//
// Each skin is described once below (controls, rectangles, glyphs); the same description writes
// the INI entries and draws the four window-sized looks, so the two never disagree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {
// These colours are shared by the window looks, the thumbs and the program icon, and kAccent also
// goes into the INI as the label colour. The slider groove in DrawBody repeats the accent's three
// numbers with its own alpha, so a new accent has to be entered there as well.
const QColor kBodyTop(0x2C, 0x31, 0x3A);
const QColor kBodyBottom(0x1C, 0x20, 0x26);
const QColor kRim(0x3A, 0x40, 0x4A);
const QColor kAccent(0x29, 0xC7, 0xAC);
const QColor kPanel(0x0D, 0x17, 0x18);
const QColor kGlyph(0xE8, 0xEC, 0xF0);

// A glyph needs its own case in DrawGlyph. The switch there has no default, so a value without a
// case compiles but leaves the button blank.
enum class Glyph {
    Prev,
    SkipBack,
    Play,
    Pause,
    Stop,
    SkipForward,
    Next,
    Open,
    Eject,
    Disc,
    Playlist,
    Settings,
    Loop,
    ClosePlaylist,
    Minimise,
    ChangeSkin,
    Exit,
    Web,
    Help,
    Mute,
    DiscMenu,
};
// WriteSkin saves one complete window picture per state, with all the buttons in that state at
// once.
enum class State { Normal, Over, Selected, Disabled };

// The rectangle is in window pixels and serves both the drawing and the INI entry. Name and
// tooltip are written to the INI unescaped between commas, so a comma in either would shift the
// fields after it. Both are bare pointers that the struct does not own; the tables below fill them
// with string literals.
struct Button {
    const char* name;
    QRect rect;
    Glyph glyph;
    const char* tooltip;
};
// Labels are written to the INI only; none of the pictures shows them. An empty text is allowed
// and leaves an empty field between two commas.
struct Label {
    const char* name;
    const char* face;
    bool bold;
    int height;
    QRect rect;
    const char* text;
};
// The groove is painted into the window pictures, while the thumb is saved as two pictures of its
// own, normal and pressed, at the size given here.
struct Slider {
    const char* name;
    QRect rect;
    QSize thumb;
    int maximum;
};
// The shape is used twice: DrawBody fills it and DrawMask cuts the window out with it. It has to
// lie within size, because both pictures are exactly that large.
struct Skin {
    const char* file;   // INI file name
    const char* prefix; // picture names
    QSize size;
    QPainterPath shape;
    std::vector<QRect> panels; // backlit display areas
    std::vector<Button> buttons;
    std::vector<Label> labels;
    std::vector<Slider> sliders;
    std::vector<std::pair<QPoint, const char*>> captions; // small printed words on the body
};

// Packs a colour as one decimal number with red in the lowest byte, the reverse of QRgb, and drops
// the alpha. For kAccent: 41 + 256 * 199 + 65536 * 172 = 11323177.
int Colour(const QColor& c)
{
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

// Draws the glyph from plain shapes placed around the centre of the box, with lengths that scale
// with its shorter side, so one description serves both skins. Pen, brush and font change freely
// in the cases, because the outer save and restore hand the painter back as it came.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const qreal s = std::min(box.width(), box.height()) * 0.5; // half size of the glyph area
    // The lower limit keeps strokes visible on tiny buttons. A 30x26 button leaves a box of 23x19,
    // so s is 9.5 and the pen 1.52 wide; a 24x13 button leaves 17x6, so s is 3 and the limit of
    // 1.4 applies instead of 0.48.
    QPen pen(colour, std::max(1.4, s * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(colour);
    // x is the upright base, dir (1 or -1) the side the tip points to, and h half the height; the
    // tip lies 1.5 h from the base. The fill is drawn without a pen, which would fatten the
    // triangle, and the pen is then put back for lines that follow, such as the bar of Next.
    auto triangle = [&](qreal x, qreal dir, qreal h) {
        QPolygonF t;
        t << QPointF(x, c.y() - h) << QPointF(x + dir * h * 1.5, c.y()) << QPointF(x, c.y() + h);
        p.setPen(Qt::NoPen);
        p.drawPolygon(t);
        p.setPen(pen);
    };
    // Half the height of most glyphs. Shapes that reach 1.2 h from the centre still end at 0.66 s,
    // inside the box.
    const qreal h = s * 0.55;
    switch (glyph) {
    case Glyph::Play:
        // The base sits left of the centre so that the triangle looks centred: it runs from -0.6 h
        // to 0.975 h, which puts its centre of gravity at about -0.075 h.
        triangle(c.x() - h * 0.6, 1, h * 1.05);
        break;
    case Glyph::Pause:
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(c.x() - h * 0.8, c.y() - h, h * 0.55, h * 2), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + h * 0.25, c.y() - h, h * 0.55, h * 2), 1, 1);
        break;
    case Glyph::Stop:
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(c.x() - h * 0.85, c.y() - h * 0.85, h * 1.7, h * 1.7), 1.5, 1.5);
        break;
    case Glyph::Prev:
        // Prev is the mirror image of Next: the same offsets with the sign changed and dir
        // reversed. Change the two together.
        p.drawLine(QPointF(c.x() - h * 1.2, c.y() - h * 0.8),
                   QPointF(c.x() - h * 1.2, c.y() + h * 0.8));
        triangle(c.x() - h * 0.05, -1, h * 0.8);
        triangle(c.x() + h * 1.2, -1, h * 0.8);
        break;
    case Glyph::Next:
        triangle(c.x() - h * 1.2, 1, h * 0.8);
        triangle(c.x() + h * 0.05, 1, h * 0.8);
        p.drawLine(QPointF(c.x() + h * 1.2, c.y() - h * 0.8),
                   QPointF(c.x() + h * 1.2, c.y() + h * 0.8));
        break;
    case Glyph::SkipBack:
    case Glyph::SkipForward: {
        const qreal dir = glyph == Glyph::SkipForward ? 1 : -1;
        p.setBrush(Qt::NoBrush);
        QRectF arc(c.x() - h, c.y() - h, 2 * h, 2 * h);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Forward starts at 120 degrees and runs 300 clockwise, leaving the gap at the upper left;
        // backward starts at 60 and runs the other way, leaving it at the upper right.
        p.drawArc(arc, dir > 0 ? 120 * 16 : 60 * 16, dir > 0 ? -300 * 16 : 300 * 16);
        p.setBrush(colour);
        QPolygonF head;
        const QPointF tip(c.x() + dir * h * 0.15, c.y() - h);
        // The arrow head straddles the top of the arc, from 0.1 h to 0.7 h on the side of dir, so
        // it points along the direction of travel.
        head << tip + QPointF(dir * h * 0.55, 0) << tip + QPointF(-dir * h * 0.05, -h * 0.45)
             << tip + QPointF(-dir * h * 0.05, h * 0.45);
        p.setPen(Qt::NoPen);
        p.drawPolygon(head);
        break;
    }
    case Glyph::Open: {
        // Without this the path would be filled with the glyph colour and the folder would become
        // a solid block.
        p.setBrush(Qt::NoBrush);
        QPainterPath folder;
        folder.moveTo(c.x() - h * 1.1, c.y() + h * 0.8);
        folder.lineTo(c.x() - h * 1.1, c.y() - h * 0.8);
        folder.lineTo(c.x() - h * 0.3, c.y() - h * 0.8);
        folder.lineTo(c.x() - h * 0.1, c.y() - h * 0.5);
        folder.lineTo(c.x() + h * 1.1, c.y() - h * 0.5);
        folder.lineTo(c.x() + h * 1.1, c.y() + h * 0.8);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case Glyph::Eject: {
        QPolygonF t;
        t << QPointF(c.x(), c.y() - h) << QPointF(c.x() + h, c.y() + h * 0.1)
          << QPointF(c.x() - h, c.y() + h * 0.1);
        p.setPen(Qt::NoPen);
        p.drawPolygon(t);
        p.drawRect(QRectF(c.x() - h, c.y() + h * 0.45, 2 * h, h * 0.4));
        break;
    }
    case Glyph::Disc:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, h * 1.05, h * 1.05);
        p.setBrush(colour);
        p.drawEllipse(c, h * 0.25, h * 0.25);
        break;
    case Glyph::Playlist:
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(c.x() - h, c.y() + i * h * 0.65),
                       QPointF(c.x() + h, c.y() + i * h * 0.65));
        break;
    case Glyph::Settings: {
        p.setBrush(Qt::NoBrush);
        // Eight spokes, 45 degrees apart, begin at 0.6 h, just outside the ring of radius 0.55 h
        // drawn after them, and so look like the teeth of a gear.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * h * 0.6,
                       c + QPointF(std::cos(a), std::sin(a)) * h * 1.05);
        }
        p.drawEllipse(c, h * 0.55, h * 0.55);
        break;
    }
    case Glyph::Loop: {
        p.setBrush(Qt::NoBrush);
        QRectF r(c.x() - h * 1.05, c.y() - h * 0.7, h * 2.1, h * 1.4);
        p.drawRoundedRect(r, h * 0.6, h * 0.6);
        QPolygonF head;
        head << QPointF(c.x() + h * 0.45, r.top() - h * 0.35)
             << QPointF(c.x() + h * 0.45, r.top() + h * 0.35) << QPointF(c.x() + h * 0.95, r.top());
        p.setPen(Qt::NoPen);
        // The brush was cleared to leave the loop itself hollow; the arrow head on its top edge
        // needs it again.
        p.setBrush(colour);
        p.drawPolygon(head);
        break;
    }
    case Glyph::ClosePlaylist:
        p.drawLine(QPointF(c.x() - h, c.y() - h * 0.6), QPointF(c.x() + h * 0.1, c.y() - h * 0.6));
        p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h * 0.1, c.y()));
        p.drawLine(QPointF(c.x() - h, c.y() + h * 0.6), QPointF(c.x() + h * 0.1, c.y() + h * 0.6));
        p.drawLine(QPointF(c.x() + h * 0.45, c.y() - h * 0.35),
                   QPointF(c.x() + h * 1.15, c.y() + h * 0.35));
        p.drawLine(QPointF(c.x() + h * 1.15, c.y() - h * 0.35),
                   QPointF(c.x() + h * 0.45, c.y() + h * 0.35));
        break;
    case Glyph::Minimise:
        p.drawLine(QPointF(c.x() - h * 0.8, c.y() + h * 0.5),
                   QPointF(c.x() + h * 0.8, c.y() + h * 0.5));
        break;
    case Glyph::ChangeSkin:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x() - h * 0.9, c.y() - h * 0.3, h * 1.2, h * 1.1));
        p.drawRect(QRectF(c.x() - h * 0.3, c.y() - h * 0.9, h * 1.2, h * 1.1));
        break;
    case Glyph::Exit:
        p.drawLine(QPointF(c.x() - h * 0.75, c.y() - h * 0.75),
                   QPointF(c.x() + h * 0.75, c.y() + h * 0.75));
        p.drawLine(QPointF(c.x() + h * 0.75, c.y() - h * 0.75),
                   QPointF(c.x() - h * 0.75, c.y() + h * 0.75));
        break;
    case Glyph::Web:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, h, h);
        p.drawEllipse(c, h * 0.4, h);
        p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
        break;
    case Glyph::Mute: {
        // The glyph reaches 1.2 u, or 1.02 s, to the right, slightly more than half the shorter
        // side. It therefore needs a button that is wider than tall, as in both skins.
        const qreal u = s * 0.85; // small buttons: the glyph fills more of them
        p.setPen(QPen(colour, std::max(1.2, s * 0.13), Qt::SolidLine, Qt::RoundCap));
        // A loudspeaker with a cross after it.
        QPolygonF speaker;
        speaker << QPointF(c.x() - u * 1.15, c.y() - u * 0.35)
                << QPointF(c.x() - u * 0.75, c.y() - u * 0.35)
                << QPointF(c.x() - u * 0.2, c.y() - u * 0.9)
                << QPointF(c.x() - u * 0.2, c.y() + u * 0.9)
                << QPointF(c.x() - u * 0.75, c.y() + u * 0.35)
                << QPointF(c.x() - u * 1.15, c.y() + u * 0.35);
        // The inner save keeps the thinner pen set above, which the cross needs after the
        // loudspeaker has been filled without an outline.
        p.save();
        p.setPen(Qt::NoPen);
        p.drawPolygon(speaker);
        p.restore();
        p.drawLine(QPointF(c.x() + u * 0.3, c.y() - u * 0.45),
                   QPointF(c.x() + u * 1.2, c.y() + u * 0.45));
        p.drawLine(QPointF(c.x() + u * 0.3, c.y() + u * 0.45),
                   QPointF(c.x() + u * 1.2, c.y() - u * 0.45));
        break;
    }
    case Glyph::DiscMenu: {
        const qreal u = s * 0.85;
        p.setPen(QPen(colour, std::max(1.2, s * 0.13), Qt::SolidLine, Qt::RoundCap));
        // A disc beside the lines of a menu.
        p.save();
        p.setBrush(Qt::NoBrush);
        // The disc is moved left to make room for the lines. Its left edge lies at 1.35 u, about
        // 1.15 s from the centre, so this glyph also relies on a wide button.
        const QPointF disc(c.x() - u * 0.6, c.y());
        p.drawEllipse(disc, u * 0.75, u * 0.75);
        p.setBrush(colour);
        p.drawEllipse(disc, u * 0.18, u * 0.18);
        p.restore();
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(c.x() + u * 0.45, c.y() + i * u * 0.55),
                       QPointF(c.x() + u * 1.3, c.y() + i * u * 0.55));
        break;
    }
    case Glyph::Help: {
        QFont font(QStringLiteral("DejaVu Sans"));
        // The size is cut to whole pixels: a 22x18 button gives s = 5.5 and a font of 8 pixels.
        font.setPixelSize(static_cast<int>(s * 1.5));
        font.setBold(true);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    p.restore();
}

void DrawButton(QPainter& p, const Button& b, State state)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, the one-pixel border falls on whole pixels; on the
    // integer edge antialiasing would smear it over two.
    QRectF r = QRectF(b.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shift comes before the gradient and the glyph box are worked out from r, so face, border
    // and glyph move together and the button looks pushed in.
    if (state == State::Selected)
        r.translate(1, 1);
    // Taken from the shorter side so that flat buttons keep round corners: a 30x26 button has a
    // face of 29x25 and a radius of 7.
    const qreal radius = std::min(r.height(), r.width()) * 0.28;
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    switch (state) {
    case State::Normal:
    case State::Disabled:
        face.setColorAt(0, QColor(0x3A, 0x41, 0x4C));
        face.setColorAt(1, QColor(0x27, 0x2C, 0x34));
        break;
    case State::Over:
        face.setColorAt(0, QColor(0x3F, 0x5A, 0x5A));
        face.setColorAt(1, QColor(0x2A, 0x3C, 0x3E));
        break;
    case State::Selected:
        face.setColorAt(0, QColor(0x1A, 0x1E, 0x24));
        face.setColorAt(1, QColor(0x24, 0x29, 0x31));
        break;
    }
    p.setBrush(face);
    p.setPen(QPen(state == State::Over ? kAccent : QColor(0x4A, 0x51, 0x5C), 1));
    p.drawRoundedRect(r, radius, radius);
    QColor glyph = kGlyph;
    if (state == State::Over)
        glyph = kAccent.lighter(125);
    else if (state == State::Selected)
        glyph = kGlyph.darker(125);
    else if (state == State::Disabled)
        glyph = QColor(0x5E, 0x65, 0x6F);
    DrawGlyph(p, b.glyph, r.adjusted(3, 3, -3, -3), glyph);
    p.restore();
}

// Paints what the four looks have in common, from back to front: rim, body, sheen, panels, slider
// grooves and captions. Later steps cover earlier ones, so the order matters.
void DrawBody(QPainter& p, const Skin& skin)
{
    p.save();
    // Outside the shape: the rim colour, so that no light fringe shows at the mask's edge.
    p.fillRect(QRect(QPoint(0, 0), skin.size), kRim);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, skin.size.height());
    body.setColorAt(0, kBodyTop);
    body.setColorAt(1, kBodyBottom);
    p.setPen(QPen(kRim, 2));
    p.setBrush(body);
    p.drawPath(skin.shape);
    // A soft sheen along the top.
    QLinearGradient sheen(0, 0, 0, skin.size.height() * 0.4);
    // The sheen fades to nothing at 40% of the height, 60 pixels down in a window of 150. Past its
    // last stop the gradient stays fully transparent, which is why the whole shape can be painted
    // with it.
    sheen.setColorAt(0, QColor(255, 255, 255, 18));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawPath(skin.shape);

    for (const QRect& panel : skin.panels) {
        QRectF r = QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5);
        // The radius is larger than half the width, so the glow never quite reaches kPanel at the
        // middle of the left and right edges: it is there 0.5 / 0.7, about 71%, of the way.
        QRadialGradient glow(r.center(), r.width() * 0.7);
        glow.setColorAt(0, QColor(0x13, 0x26, 0x27));
        glow.setColorAt(1, kPanel);
        p.setBrush(glow);
        p.setPen(QPen(QColor(0x0A, 0x0C, 0x0F), 1));
        p.drawRoundedRect(r, 6, 6);
        p.setPen(QPen(QColor(0x45, 0x4C, 0x57), 1));
        p.setBrush(Qt::NoBrush);
        // A light line just below the panel makes it look sunk into the body. It stops 6 pixels
        // short at both ends, where the corners of radius 6 begin.
        p.drawLine(QPointF(r.left() + 6, r.bottom() + 1), QPointF(r.right() - 6, r.bottom() + 1));
    }
    for (const Slider& s : skin.sliders) {
        const bool horizontal = s.rect.width() >= s.rect.height();
        QRectF groove = QRectF(s.rect);
        // A horizontal slider gets a groove 4 pixels high in the middle of its rectangle: for the
        // volume at 362,58 sized 84x14 it covers x 364 to 444 and y 63 to 67. A slider taller than
        // wide would have its whole rectangle filled.
        if (horizontal)
            groove = QRectF(groove.left() + 2, groove.center().y() - 2, groove.width() - 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x11, 0x14, 0x18));
        p.drawRoundedRect(groove, 2, 2);
        p.setBrush(QColor(0x29, 0xC7, 0xAC, 60));
        // A faint accent strip over the upper half of the groove.
        p.drawRoundedRect(groove.adjusted(0, 0, 0, -groove.height() / 2), 1, 1);
    }
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(8);
    small.setBold(true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(small);
    p.setPen(QColor(0x7D, 0x86, 0x92));
    // The point is the left end of the text's baseline, not its top corner, so the word stands
    // above the y given.
    for (const auto& caption : skin.captions)
        p.drawText(caption.first, QString::fromLatin1(caption.second));
    p.restore();
}

// The body is identical in all the states, so the pictures of one skin differ only at the buttons.
QImage DrawLook(const Skin& skin, State state)
{
    QImage image(skin.size, QImage::Format_RGB32);
    QPainter p(&image);
    // Has to come first: a new QImage holds undefined pixels, and the rim fill in DrawBody is what
    // covers all of them.
    DrawBody(p, skin);
    for (const Button& b : skin.buttons)
        DrawButton(p, b, state);
    return image;
}

// Black marks the window and white what lies outside it. The path is the one DrawBody fills, so
// mask and pictures line up pixel for pixel.
QImage DrawMask(const Skin& skin)
{
    QImage image(skin.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false); // hard edges: every pixel in or out
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(skin.shape);
    return image;
}

QImage DrawThumb(QSize size, bool pressed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The picture keeps its alpha, so the corners outside the rounded face stay clear and the
    // groove can show there.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1);
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, pressed ? kAccent.lighter(120) : QColor(0xE6, 0xEA, 0xEE));
    face.setColorAt(1, pressed ? kAccent.darker(130) : QColor(0xA9, 0xB1, 0xBB));
    p.setBrush(face);
    p.setPen(QPen(QColor(0x15, 0x18, 0x1C), 1));
    // The radius follows the shorter side of the inset face: an 18x12 thumb has a face of 16x10
    // and a radius of 4, a 12x6 thumb one of 10x4 and a radius of 1.6.
    p.drawRoundedRect(r, std::min(r.width(), r.height()) * 0.4,
                      std::min(r.width(), r.height()) * 0.4);
    return image;
}

// Writes PNG whatever the suffix of the path. It creates no folders, so callers must have made
// them.
bool Save(const QImage& image, const QString& path)
{
    if (!image.save(path, "PNG")) {
        qWarning("cannot write %s", qPrintable(path));
        return false;
    }
    return true;
}

// Writes the pictures first and then the INI that names them, into a folder that must already
// exist. Returns false if any picture failed or the INI could not be opened.
bool WriteSkin(const Skin& skin, const QString& folder)
{
    const QString prefix = QString::fromLatin1(skin.prefix);
    bool ok = Save(DrawLook(skin, State::Normal),
                   folder + QLatin1Char('/') + prefix + QStringLiteral("_main.png"));
    // With &= the save on the right runs even after an earlier failure, so one run reports all the
    // pictures that cannot be written. A && here would stop at the first.
    ok &= Save(DrawLook(skin, State::Over),
               folder + QLatin1Char('/') + prefix + QStringLiteral("_over.png"));
    ok &= Save(DrawLook(skin, State::Selected),
               folder + QLatin1Char('/') + prefix + QStringLiteral("_selected.png"));
    ok &= Save(DrawLook(skin, State::Disabled),
               folder + QLatin1Char('/') + prefix + QStringLiteral("_disabled.png"));
    ok &= Save(DrawMask(skin), folder + QLatin1Char('/') + prefix + QStringLiteral("_mask.png"));

    QFile ini(folder + QLatin1Char('/') + QString::fromLatin1(skin.file));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&ini);
    // The file is opened without the Text flag, so line ends are written out as \r\n and come out
    // the same on any platform.
    out << "; Generated by tools/skinart (make skin-art). Edit the tool, not this file.\r\n";
    out << "[BACKGROUND]\r\n";
    out << "Main=" << prefix << "_main.png\r\n";
    out << "Mask=" << prefix << "_mask.png\r\n";
    out << "Over=" << prefix << "_over.png\r\n";
    out << "Selected=" << prefix << "_selected.png\r\n";
    out << "Disabled=" << prefix << "_disabled.png\r\n\r\n[BUTTON]\r\n";
    // Entries are numbered from 1 in table order, and the count restarts in each section. The
    // first button of the normal skin becomes
    // "1=ID_PLAYBACK_PREVIOUSCHAPTER,14,108,30,26,Previous,F".
    int n = 0;
    for (const Button& b : skin.buttons)
        out << ++n << '=' << b.name << ',' << b.rect.x() << ',' << b.rect.y() << ','
            << b.rect.width() << ',' << b.rect.height() << ',' << b.tooltip << ",F\r\n";
    out << "\r\n[TEXTINFO]\r\n";
    // The first label of the normal skin becomes "1=ID_SONG_NAME,DejaVu
    // Sans,T,N,17,11323177,24,30,214,19,Marvolin,0".
    n = 0;
    for (const Label& l : skin.labels)
        out << ++n << '=' << l.name << ',' << l.face << ',' << (l.bold ? 'T' : 'N') << ",N,"
            << l.height << ',' << Colour(kAccent) << ',' << l.rect.x() << ',' << l.rect.y() << ','
            << l.rect.width() << ',' << l.rect.height() << ',' << l.text << ",0\r\n";
    out << "\r\n[TRACKBARINFO]\r\n";
    n = 0;
    for (const Slider& s : skin.sliders) {
        // The lower-case slider name keeps the thumb files of one skin apart, for example
        // skin1_idc_slider1_volume_thumb.png. The same string builds the file paths and the INI
        // entry, so the two agree.
        const QString thumb = prefix + QLatin1Char('_') + QString::fromLatin1(s.name).toLower();
        ok &= Save(DrawThumb(s.thumb, false),
                   folder + QLatin1Char('/') + thumb + QStringLiteral("_thumb.png"));
        ok &= Save(DrawThumb(s.thumb, true),
                   folder + QLatin1Char('/') + thumb + QStringLiteral("_thumb_down.png"));
        // The H is fixed, whatever the proportions of the rectangle; both skins have horizontal
        // sliders only.
        out << ++n << '=' << s.name << ',' << thumb << "_thumb.png," << thumb << "_thumb_down.png,"
            << s.rect.x() << ',' << s.rect.y() << ',' << s.rect.width() << ',' << s.rect.height()
            << ",H," << s.maximum << ",0\r\n";
    }
    return ok && out.status() == QTextStream::Ok;
}

Skin NormalSkin()
{
    Skin skin;
    skin.file = "skin1.ini";
    skin.prefix = "skin1";
    skin.size = QSize(460, 150);
    // The body starts at y = 14, so the tab stands 14 pixels above it and overlaps it down to y =
    // 34. Left of the tab, the top 14 rows lie outside the shape.
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 14, 460, 136), 14, 14);
    QPainterPath tab; // the raised tab that holds the window buttons
    tab.addRoundedRect(QRectF(318, 0, 142, 34), 11, 11);
    // Joining the two outlines removes the edges inside the overlap; otherwise the rim pen in
    // DrawBody would draw a seam across the tab.
    skin.shape = body.united(tab).simplified();
    skin.panels = {QRect(14, 24, 296, 58)};
    // The bottom row has two groups: the playback buttons, 30 wide at steps of 33, and the rest,
    // 26 wide at steps of 28, ending at x = 448. Rectangles must not overlap, as the buttons are
    // painted one after another in this order.
    skin.buttons = {
        {"ID_PLAYBACK_PREVIOUSCHAPTER", QRect(14, 108, 30, 26), Glyph::Prev, "Previous"},
        {"ID_JUMP_BACKWARD", QRect(47, 108, 30, 26), Glyph::SkipBack, "Skip backward"},
        {"ID_PLAYBACK_PLAY", QRect(80, 108, 30, 26), Glyph::Play, "Play"},
        {"ID_PLAYBACK_PAUSE", QRect(113, 108, 30, 26), Glyph::Pause, "Pause"},
        {"ID_PLAYBACK_STOP", QRect(146, 108, 30, 26), Glyph::Stop, "Stop"},
        {"ID_JUMP_FORWARD", QRect(179, 108, 30, 26), Glyph::SkipForward, "Skip forward"},
        {"ID_PLAYBACK_NEXTCHAPTER", QRect(212, 108, 30, 26), Glyph::Next, "Next"},
        {"ID_FILE_SELECTDISC", QRect(254, 109, 26, 24), Glyph::Open, "Open"},
        {"ID_FILE_EJECT", QRect(282, 109, 26, 24), Glyph::Eject, "Eject"},
        {"ID_PLAY_DISK", QRect(310, 109, 26, 24), Glyph::Disc, "Play disc"},
        {"ID_OPEN_PLAYLIST", QRect(338, 109, 26, 24), Glyph::Playlist, "Play list"},
        {"IDC_BUTTON1_FILELIST_LOOP", QRect(366, 109, 26, 24), Glyph::Loop, "Loop play list"},
        {"IDC_BUTTON_CLOSE_PLAYLIST", QRect(394, 109, 26, 24), Glyph::ClosePlaylist,
         "Close and clear play list"},
        {"ID_SETUP", QRect(422, 109, 26, 24), Glyph::Settings, "Settings"},
        {"ID_WEBSITE", QRect(326, 6, 22, 18), Glyph::Web, "Web site"},
        {"ID_POPUP_HELP", QRect(352, 6, 22, 18), Glyph::Help, "Help"},
        {"ID_BUTTON_MINIMIZE", QRect(382, 6, 22, 18), Glyph::Minimise, "Minimize"},
        {"ID_CHANGE_SKIN", QRect(406, 6, 22, 18), Glyph::ChangeSkin, "Small skin"},
        {"ID_FILE_EXIT", QRect(430, 6, 22, 18), Glyph::Exit, "Exit"},
        // Beside the volume: sound off and on, and back to the disc's menu.
        {"ID_AUDIO_MUTE", QRect(334, 55, 24, 20), Glyph::Mute, "Mute"},
        {"ID_DVD_ROOTMENU", QRect(412, 36, 34, 18), Glyph::DiscMenu, "Disc menu"},
    };
    // The labels have to stay on the panel, the backlit part of the picture: it ends at y = 82 and
    // the lowest row of text at y = 80.
    skin.labels = {
        {"ID_SONG_NAME", "DejaVu Sans", true, 17, QRect(24, 30, 214, 19), "Marvolin"},
        {"ID_PLAYBACK_STATUS", "DejaVu Sans", true, 12, QRect(246, 33, 58, 13), ""},
        {"ID_PLAYBACK_TIME", "DejaVu Sans Mono", false, 15, QRect(24, 51, 200, 16), ""},
        {"TEXT_POS", "DejaVu Sans", false, 11, QRect(24, 68, 130, 12), ""},
        {"TEXT_HINT", "DejaVu Sans", false, 11, QRect(160, 68, 144, 12), ""},
    };
    // The thumbs are as high as their sliders, 12 and 14 pixels, so they fill the rectangle from
    // top to bottom while the groove stays thin.
    skin.sliders = {
        {"IDC_SLIDER1_PLAYBACK_POSITION", QRect(14, 90, 432, 12), QSize(18, 12), 600},
        {"IDC_SLIDER1_VOLUME", QRect(362, 58, 84, 14), QSize(10, 14), 100},
    };
    skin.captions = {{QPoint(338, 48), "VOLUME"}};
    return skin;
}

// The compact window uses the same control names as the normal one for the controls it keeps, but
// has no volume slider, only Mute.
Skin SmallSkin()
{
    Skin skin;
    skin.file = "small.ini";
    skin.prefix = "small";
    skin.size = QSize(330, 40);
    skin.shape.addRoundedRect(QRectF(0, 0, 330, 40), 10, 10);
    skin.panels = {QRect(6, 4, 136, 28)};
    // The four buttons at the right stand in two rows of 13 pixels, y 4 to 17 and 18 to 31, which
    // leaves room for the position slider from y = 33 in a window 40 high.
    skin.buttons = {
        {"ID_PLAYBACK_PREVIOUSCHAPTER", QRect(148, 7, 22, 20), Glyph::Prev, "Previous"},
        {"ID_PLAYBACK_PLAY", QRect(172, 7, 22, 20), Glyph::Play, "Play"},
        {"ID_PLAYBACK_PAUSE", QRect(196, 7, 22, 20), Glyph::Pause, "Pause"},
        {"ID_PLAYBACK_STOP", QRect(220, 7, 22, 20), Glyph::Stop, "Stop"},
        {"ID_PLAYBACK_NEXTCHAPTER", QRect(244, 7, 22, 20), Glyph::Next, "Next"},
        {"ID_AUDIO_MUTE", QRect(272, 4, 24, 13), Glyph::Mute, "Mute"},
        {"ID_DVD_ROOTMENU", QRect(272, 18, 24, 13), Glyph::DiscMenu, "Disc menu"},
        {"ID_CHANGE_SKIN", QRect(300, 4, 24, 13), Glyph::ChangeSkin, "Normal skin"},
        {"ID_FILE_EXIT", QRect(300, 18, 24, 13), Glyph::Exit, "Exit"},
    };
    skin.labels = {
        {"ID_SONG_NAME", "DejaVu Sans", true, 13, QRect(12, 6, 126, 14), "Marvolin"},
        {"ID_PLAYBACK_TIME", "DejaVu Sans Mono", false, 11, QRect(12, 20, 126, 12), ""},
    };
    skin.sliders = {
        {"IDC_SLIDER1_PLAYBACK_POSITION", QRect(10, 33, 310, 6), QSize(12, 6), 600},
    };
    return skin;
}
} // namespace

// The program icon: the accent play triangle on a graphite rounded square.
QImage DrawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All measures are fractions of size, so the icon keeps its proportions from 16 to 256 pixels.
    // The margin of 4% leaves room for the outer half of the rim stroke.
    const QRectF r(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, kBodyTop.lighter(120));
    body.setColorAt(1, kBodyBottom);
    p.setPen(QPen(kRim, size * 0.02));
    p.setBrush(body);
    p.drawRoundedRect(r, size * 0.2, size * 0.2);
    QPolygonF play;
    play << QPointF(size * 0.38, size * 0.28) << QPointF(size * 0.74, size * 0.5)
         << QPointF(size * 0.38, size * 0.72);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPolygon(play);
    return image;
}

// The same icon as a drawing for any size (hicolor's "scalable").
QByteArray IconSvg()
{
    const auto hex = [](const QColor& c) { return c.name().toLatin1(); };
    // The numbers are the fractions of DrawIcon times 256: 0.04 gives 10.24, 0.92 gives 235.52,
    // 0.2 gives 51.2 and 0.38 gives 97.28. A change of shape there has to be made here too; the
    // colours follow by themselves.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n"
           "  <defs><linearGradient id=\"body\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"" +
           hex(kBodyTop.lighter(120)) + "\"/><stop offset=\"1\" stop-color=\"" + hex(kBodyBottom) +
           "\"/></linearGradient></defs>\n"
           "  <rect x=\"10.24\" y=\"10.24\" width=\"235.52\" height=\"235.52\" rx=\"51.2\" "
           "fill=\"url(#body)\" stroke=\"" +
           hex(kRim) +
           "\" stroke-width=\"5.12\"/>\n"
           "  <polygon points=\"97.28,71.68 189.44,128 97.28,184.32\" fill=\"" +
           hex(kAccent) + "\"/>\n</svg>\n";
}

// The icon in the sizes desktops look for, under <folder>/hicolor/.
bool WriteIcons(const QString& folder)
{
    bool ok = true;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // The single argument size fills both places of %2, giving for example
        // icons/hicolor/48x48/apps.
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        // Unlike in WriteSkin, the first failure skips the remaining sizes and the SVG.
        ok =
            ok && QDir().mkpath(dir) && Save(DrawIcon(size), dir + QStringLiteral("/marvolin.png"));
    }
    const QString scalable = folder + QStringLiteral("/hicolor/scalable/apps");
    QFile svg(scalable + QStringLiteral("/marvolin.svg"));
    // The order of the conditions matters: the folder must exist before open can create the file,
    // and after an earlier failure the SVG is not touched.
    return ok && QDir().mkpath(scalable) && svg.open(QIODevice::WriteOnly) &&
           svg.write(IconSvg()) > 0;
}

int main(int argc, char* argv[])
{
    // Drawing text with QPainter needs a QGuiApplication, so it has to exist before the first skin
    // is drawn.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The first argument is the skin folder, "skin" in the current directory by default. The
    // second, optional one is the path of the 256-pixel icon; without it no icons are written.
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral("skin");
    QDir().mkpath(folder);
    // If the normal skin fails, the small one is not written, and the icons below are skipped too.
    bool ok = WriteSkin(NormalSkin(), folder) && WriteSkin(SmallSkin(), folder);
    if (args.size() > 2) {
        ok = ok && Save(DrawIcon(256), args.at(2));
        // The icon set goes into "icons" beside the single icon: for art/marvolin.png that is
        // art/icons/hicolor. The folder art must exist already, since Save does not create it.
        ok = ok && WriteIcons(QFileInfo(args.at(2)).absolutePath() + QStringLiteral("/icons"));
    }
    return ok ? 0 : 1;
}
