// The navigator on the generated test discs (tests/dvd/make-dvd.sh), headless: the test is the
// consumer of the navigator's items, so it decides how far the disc plays.
#include "dvd/DvdNavigator.h"
#include "dvdnav/DvdWire.h"

#include "support/Folders.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {
QString Discs()
{
    return QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR"));
}
// A stand-in for the disc's reader: a Python script that speaks on the call socket (fd 3);
// `body` follows the reading helpers take(n), frame() and send(bytes).
QString StandInReader(const QTemporaryDir& dir, const char* body)
{
    const QString path = dir.filePath(QStringLiteral("reader"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/usr/bin/python3\n"
                 "import os, struct, sys\n"
                 "def take(n):\n"
                 "    b = b''\n"
                 "    while len(b) < n:\n"
                 "        c = os.read(3, n - len(b))\n"
                 "        if not c: sys.exit(0)\n"
                 "        b += c\n"
                 "    return b\n"
                 "def frame(): return take(struct.unpack('=I', take(4))[0])\n"
                 "def send(b): os.write(3, struct.pack('=I', len(b)) + b)\n");
    script.write(body);
    script.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

std::string Disc(const char* name)
{
    return QFile::encodeName(Discs() + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

QString Describe(const DvdItem& item)
{
    switch (item.kind) {
    case DvdItem::DomainChange:
        return QStringLiteral("domain %1").arg(item.value);
    case DvdItem::TitleChange:
        return QStringLiteral("title %1").arg(item.value);
    case DvdItem::ChapterStart:
        return QStringLiteral("chapter %1").arg(item.value);
    case DvdItem::StillOn:
        return QStringLiteral("still on");
    case DvdItem::StillOff:
        return QStringLiteral("still off");
    case DvdItem::Error:
        return QStringLiteral("error %1").arg(item.value);
    case DvdItem::NoFirstPlay:
        return QStringLiteral("no first play");
    case DvdItem::Flush:
        return QStringLiteral("flush");
    default:
        return {};
    }
}

// Takes the navigator's items like a player would, keeping the markers.
struct Consumer {
    explicit Consumer(DvdNavigator& navigator) : nav(navigator) {}
    DvdNavigator& nav;
    std::vector<DvdItem> markers;
    int blocks = 0;
    DvdTimecode lastTime;

    // Takes items until one matches; false after `timeoutMs` without a match.
    bool Until(const std::function<bool(const DvdItem&)>& match, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            DvdItem item;
            if (!nav.NextItem(item, 100))
                continue;
            if (item.kind == DvdItem::Block) {
                ++blocks;
                continue;
            }
            if (item.kind == DvdItem::Time)
                lastTime = item.time;
            item.data.clear();
            markers.push_back(item);
            if (match(item))
                return true;
        }
        return false;
    }
    bool UntilKind(DvdItem::Kind kind, int value = -1)
    {
        return Until(
            [=](const DvdItem& i) { return i.kind == kind && (value < 0 || i.value == value); });
    }
    bool UntilSecond(int seconds)
    {
        return Until([=](const DvdItem& i) {
            return i.kind == DvdItem::Time && SecondsOf(i.time) >= seconds;
        });
    }
    // The markers of the listed kinds, described, from `from` on.
    QStringList Story(std::size_t from = 0) const
    {
        QStringList story;
        for (std::size_t i = from; i < markers.size(); ++i) {
            const QString text = Describe(markers[i]);
            if (!text.isEmpty() && markers[i].kind != DvdItem::Flush)
                story << text;
        }
        return story;
    }
    const DvdItem* Last(DvdItem::Kind kind) const
    {
        for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
            if (it->kind == kind)
                return &*it;
        }
        return nullptr;
    }
};

struct Session {
    DvdNavigator nav;
    Consumer consumer{nav};
};

// Opens the disc and plays it up to its first menu still.
std::unique_ptr<Session> AtMenu(const char* disc = "main")
{
    auto s = std::make_unique<Session>();
    std::string error;
    if (!s->nav.Open(Disc(disc), &error)) {
        qWarning("%s", error.c_str());
        return nullptr;
    }
    if (s->nav.PlayForwards(1.0) != DvdResult::Ok || !s->consumer.UntilKind(DvdItem::StillOn))
        return nullptr;
    return s;
}

// Opens the disc and starts title 1 at the chapter given.
std::unique_ptr<Session> InTitle(int title, int chapter)
{
    auto s = AtMenu();
    if (!s || s->nav.PlayChapterInTitle(title, chapter) != DvdResult::Ok ||
        !s->consumer.UntilKind(DvdItem::ChapterStart, chapter))
        return nullptr;
    return s;
}

} // namespace

class TestDvdNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDir(Discs() + QStringLiteral("/main/VIDEO_TS")).exists(), "no test discs");
    }

    void firstPlayReachesMenu()
    {
        auto s = AtMenu();
        QVERIFY(s);
        QCOMPARE(s->nav.Domain(), DvdDomain::VideoManagerMenu);
        QCOMPARE(s->consumer.Story(),
                 QStringList({QStringLiteral("domain 2"), QStringLiteral("still on")}));
        QCOMPARE(s->nav.ButtonCount(), 3);
        QCOMPARE(s->nav.CurrentButton(), 1);
        // The first button's highlight, where the disc put it, with its colours.
        const DvdItem* highlight = s->consumer.Last(DvdItem::Highlight);
        QVERIFY(highlight);
        QCOMPARE(highlight->value, 1);
        QCOMPARE(QRect(QPoint(highlight->x0, highlight->y0), QPoint(highlight->x1, highlight->y1)),
                 QRect(QPoint(100, 180), QPoint(320, 240)));
        QVERIFY(highlight->palette != 0);
        QVERIFY(s->consumer.Last(DvdItem::Clut));
        QCOMPARE(s->consumer.Last(DvdItem::StillOn)->value, 1); // buttons wait for the user
        QCOMPARE(s->nav.TitleCount(), 2);
        QCOMPARE(s->nav.ChapterCount(1), 3);
        QCOMPARE(s->nav.ChapterCount(2), 2);
        QCOMPARE(s->nav.ChapterCount(3), 0);
        QVERIFY(s->nav.Directory().find("main") != std::string::npos);
        QCOMPARE(s->nav.DiscRegions(), 0xFF);
    }

    // A button is activated by its rectangle's centre; the story shows where it led.
    void buttonsByPosition_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("domain");
        QTest::addColumn<int>("title");
        QTest::newRow("Title 1") << 210 << 210 << 1 << 4 << 1;
        QTest::newRow("Title 2") << 510 << 210 << 2 << 4 << 2;
        QTest::newRow("Chapters") << 360 << 350 << 3 << 3 << 0;
    }
    void buttonsByPosition()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, button);
        QFETCH(int, domain);
        QFETCH(int, title);
        auto s = AtMenu();
        QVERIFY(s);
        QCOMPARE(s->nav.SelectAtPosition(x, y), DvdResult::Ok);
        QCOMPARE(s->nav.CurrentButton(), button);
        if (button != 1)
            QVERIFY(s->consumer.UntilKind(DvdItem::Highlight, button));
        const DvdItem* highlight = s->consumer.Last(DvdItem::Highlight);
        QVERIFY(QRect(QPoint(highlight->x0, highlight->y0), QPoint(highlight->x1, highlight->y1))
                    .contains(x, y));
        QCOMPARE(s->nav.ActivateAtPosition(x, y), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, domain));
        if (title) {
            QVERIFY(s->consumer.UntilKind(DvdItem::TitleChange));
            QCOMPARE(s->consumer.markers.back().value, title);
            QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 1));
        } else {
            QVERIFY(s->consumer.UntilKind(DvdItem::StillOn));
            QCOMPARE(s->nav.ButtonCount(), 4);
        }
        // Outside every button nothing is selected.
        if (!title)
            QCOMPARE(s->nav.SelectAtPosition(5, 5), DvdResult::Failed);
    }

    void relativeButtons()
    {
        auto s = AtMenu();
        QVERIFY(s);
        QCOMPARE(s->nav.CurrentButton(), 1);
        QCOMPARE(s->nav.SelectRelativeButton(4), DvdResult::Ok);
        QCOMPARE(s->nav.CurrentButton(), 2);
        QCOMPARE(s->nav.SelectRelativeButton(2), DvdResult::Ok);
        QCOMPARE(s->nav.CurrentButton(), 3);
        QCOMPARE(s->nav.SelectRelativeButton(1), DvdResult::Ok);
        const int above = s->nav.CurrentButton();
        QVERIFY2(above == 1 || above == 2, qPrintable(QString::number(above)));
        QCOMPARE(s->nav.SelectRelativeButton(3), DvdResult::Ok);
        QCOMPARE(s->nav.CurrentButton(), 1);
        QCOMPARE(s->nav.SelectRelativeButton(7), DvdResult::InvalidArgument);
        // The keyboard's Enter: activate the highlighted button (1 -> title 1).
        QCOMPARE(s->nav.ActivateButton(), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::TitleChange, 1));
    }

    void chapterAndTimeJumps()
    {
        auto s = InTitle(1, 1);
        QVERIFY(s);
        DvdTimecode total;
        QCOMPARE(s->nav.TotalTitleTime(total), DvdResult::Ok);
        QCOMPARE(SecondsOf(total), 12);

        QCOMPARE(s->nav.PlayChapter(2), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 2));
        QVERIFY(s->consumer.UntilKind(DvdItem::Time));
        QCOMPARE(SecondsOf(s->consumer.lastTime), 4);

        QCOMPARE(s->nav.NextChapter(), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 3));
        QVERIFY(s->consumer.UntilKind(DvdItem::Time));
        QCOMPARE(SecondsOf(s->consumer.lastTime), 8);

        QCOMPARE(s->nav.PreviousChapter(), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 2));

        DvdTimecode nine;
        nine.seconds = 9;
        QCOMPARE(s->nav.PlayAtTime(nine), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 3));
        QVERIFY(s->consumer.UntilKind(DvdItem::Time));
        QVERIFY2(std::abs(SecondsOf(s->consumer.lastTime) - 9) <= 1,
                 qPrintable(QString::number(SecondsOf(s->consumer.lastTime))));
        const DvdLocation here = s->nav.Location();
        QCOMPARE(here.title, 1);
        QCOMPARE(here.chapter, 3);

        // Past the end of the title and to chapters that do not exist: refused, nothing moves.
        DvdTimecode late;
        late.minutes = 5;
        QCOMPARE(s->nav.PlayAtTime(late), DvdResult::Failed);
        QCOMPARE(s->nav.PlayChapter(4), DvdResult::InvalidArgument);
        QCOMPARE(s->nav.PlayChapterInTitle(3, 1), DvdResult::InvalidArgument);
        QCOMPARE(s->nav.Location().chapter, 3);

        // The jumps each dropped what was queued before them.
        int flushes = 0;
        for (const DvdItem& item : s->consumer.markers)
            flushes += item.kind == DvdItem::Flush;
        QVERIFY(flushes >= 4);
    }

    void streamSwitchesSurviveCells()
    {
        auto s = InTitle(1, 1);
        QVERIFY(s);
        DvdStreamInfo audio;
        QCOMPARE(s->nav.AudioStreams(audio), DvdResult::Ok);
        QCOMPARE(audio.count, 2);
        QCOMPARE(audio.current, 0);
        QCOMPARE(s->nav.SelectAudioStream(1), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::AudioStream, 1));
        const DvdItem* change = s->consumer.Last(DvdItem::AudioStream);
        QCOMPARE(change->physical, 1);
        // dvdauthor marks MPEG audio as having dynamic range control.
        QCOMPARE(change->format, DvdAudioFormat::Mpeg1Drc);
        QCOMPARE(s->nav.SelectAudioStream(2), DvdResult::InvalidArgument);

        DvdStreamInfo spu;
        QCOMPARE(s->nav.SubpictureStreams(spu), DvdResult::Ok);
        QCOMPARE(spu.count, 2);
        QCOMPARE(s->nav.SelectSubpictureStream(1), DvdResult::Ok);
        QCOMPARE(s->nav.SetSubpictureState(true), DvdResult::Ok);
        QCOMPARE(s->nav.SubpictureStreams(spu), DvdResult::Ok);
        QCOMPARE(spu.current, 1);
        QVERIFY(!spu.disabled);

        // The next cell (chapter 2) keeps both choices.
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 2));
        QVERIFY(s->consumer.UntilSecond(5));
        QCOMPARE(s->nav.AudioStreams(audio), DvdResult::Ok);
        QCOMPARE(audio.current, 1);
        QCOMPARE(s->nav.SubpictureStreams(spu), DvdResult::Ok);
        QCOMPARE(spu.current, 1);
        QVERIFY(!spu.disabled);
        const DvdItem* shown = s->consumer.Last(DvdItem::SubpictureStream);
        QVERIFY(shown);
        QCOMPARE(shown->physical & 0x1F, 1);
        QCOMPARE(shown->physical & 0x80, 0);

        QCOMPARE(s->nav.SetSubpictureState(false), DvdResult::Ok);
        QCOMPARE(s->nav.SubpictureStreams(spu), DvdResult::Ok);
        QVERIFY(spu.disabled);
        QCOMPARE(spu.current, 1);
    }

    void menuAndResume()
    {
        auto s = InTitle(1, 2);
        QVERIFY(s);
        QVERIFY(s->consumer.UntilSecond(5));
        QCOMPARE(s->nav.ShowMenu(3), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, 3));
        QVERIFY(s->consumer.UntilKind(DvdItem::StillOn));
        QCOMPARE(s->nav.Domain(), DvdDomain::VideoTitleSetMenu);

        QCOMPARE(s->nav.Resume(), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, 4));
        QVERIFY(s->consumer.UntilKind(DvdItem::Time));
        const DvdLocation back = s->nav.Location();
        QCOMPARE(back.title, 1);
        QCOMPARE(back.chapter, 2);
        QVERIFY2(SecondsOf(s->consumer.lastTime) >= 4 && SecondsOf(s->consumer.lastTime) <= 6,
                 qPrintable(QString::number(SecondsOf(s->consumer.lastTime))));
        // Resume needs a menu to come from.
        QCOMPARE(s->nav.Resume(), DvdResult::InvalidDomain);
        // The title menu is the VMG menu on this disc.
        QCOMPARE(s->nav.ShowMenu(2), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, 2));
        QCOMPARE(s->nav.ShowMenu(5), DvdResult::InvalidArgument);
    }

    // Jumping out of a still menu must not carry the still into the title.
    void jumpFromStillMenu()
    {
        auto s = AtMenu();
        QVERIFY(s);
        const std::size_t from = s->consumer.markers.size();
        QCOMPARE(s->nav.PlayTitle(2), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 2));
        QCOMPARE(s->consumer.Story(from),
                 QStringList({QStringLiteral("still off"), QStringLiteral("domain 4"),
                              QStringLiteral("title 2"), QStringLiteral("chapter 1"),
                              QStringLiteral("chapter 2")}));
    }

    // The whole way from first play through a title and back to the menu, in the disc's order.
    void eventOrder()
    {
        auto s = AtMenu();
        QVERIFY(s);
        QCOMPARE(s->nav.ActivateAtPosition(510, 210), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::StillOn));
        QCOMPARE(s->consumer.Story(),
                 QStringList({QStringLiteral("domain 2"), QStringLiteral("still on"),
                              QStringLiteral("still off"), QStringLiteral("domain 4"),
                              QStringLiteral("title 2"), QStringLiteral("chapter 1"),
                              QStringLiteral("chapter 2"), QStringLiteral("domain 2"),
                              QStringLiteral("still on")}));
        // Time went by once a second through the 6 s title.
        QStringList seconds;
        for (const DvdItem& item : s->consumer.markers) {
            if (item.kind == DvdItem::Time)
                seconds << QString::number(SecondsOf(item.time));
        }
        QCOMPARE(seconds, QStringList({"0", "1", "2", "3", "4", "5"}));
    }

    void attributes_data()
    {
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("format");
        QTest::addColumn<uint>("language");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("quantization");
        QTest::newRow("title 1 English AC-3")
            << 1 << 0 << int(DvdAudioFormat::Ac3) << 0x0409u << 2 << 0;
        QTest::newRow("title 1 French MPEG")
            << 1 << 1 << int(DvdAudioFormat::Mpeg1Drc) << 0x040Cu << 2 << 0;
        QTest::newRow("title 2 German LPCM")
            << 2 << 0 << int(DvdAudioFormat::Lpcm) << 0x0407u << 2 << 16;
    }
    void attributes()
    {
        QFETCH(int, title);
        QFETCH(int, stream);
        QFETCH(int, format);
        QFETCH(uint, language);
        QFETCH(int, channels);
        QFETCH(int, quantization);
        auto s = InTitle(title, 1);
        QVERIFY(s);
        DvdAudioAttributes audio;
        QCOMPARE(s->nav.AudioAttributes(stream, audio), DvdResult::Ok);
        QCOMPARE(int(audio.format), format);
        QCOMPARE(audio.language, language);
        QCOMPARE(audio.channels, channels);
        QCOMPARE(audio.frequency, 48000);
        QCOMPARE(audio.quantization, quantization);
        QCOMPARE(audio.applicationMode, 0);
        std::uint32_t lcid = 0;
        QCOMPARE(s->nav.AudioLanguage(stream, lcid), DvdResult::Ok);
        QCOMPARE(lcid, language);
        DvdKaraokeAttributes karaoke;
        QCOMPARE(s->nav.KaraokeAttributes(stream, karaoke), DvdResult::InvalidArgument);
        QCOMPARE(s->nav.SelectKaraokeMode(0x0808), DvdResult::InvalidArgument);

        DvdVideoAttributes video;
        QCOMPARE(s->nav.VideoAttributes(video), DvdResult::Ok);
        QCOMPARE(video.compression, 2);
        QCOMPARE(video.frameRate, 25);
        QCOMPARE(video.frameHeight, 576);
        QCOMPARE(video.sourceWidth, 720);
        QCOMPARE(video.sourceHeight, 576);
        QCOMPARE(video.aspectX, title == 1 ? 4 : 16);
        QCOMPARE(video.aspectY, title == 1 ? 3 : 9);
        if (title == 2) {
            QVERIFY(!video.panScanPermitted); // authored without pan-scan
            QVERIFY(video.letterboxPermitted);
        }

        DvdStreamInfo spu;
        QCOMPARE(s->nav.SubpictureStreams(spu), DvdResult::Ok);
        QCOMPARE(spu.count, title == 1 ? 2 : 0);
        if (title == 1) {
            const std::uint32_t expected[] = {0x0409, 0x040C};
            for (int i = 0; i < 2; ++i) {
                DvdSubpictureAttributes sub;
                QCOMPARE(s->nav.SubpictureAttributes(i, sub), DvdResult::Ok);
                QCOMPARE(sub.type, 1);
                QCOMPARE(sub.coding, 0);
                QCOMPARE(sub.language, expected[i]);
            }
        }
        DvdStreamInfo angles;
        QCOMPARE(s->nav.Angles(angles), DvdResult::Ok);
        QCOMPARE(angles.count, 1);
        QCOMPARE(s->nav.SelectAngle(2), DvdResult::InvalidArgument);
        // No text on the generated disc.
        QVERIFY(s->nav.TextLanguages().empty());
        QCOMPARE(s->nav.Restrictions(), 0u);
    }

    void bookmark()
    {
        std::vector<std::uint8_t> state;
        // Where the navigator was when it saved: it reads ahead of the consumer, by up to a
        // second or two on these low-rate discs, so possibly already in chapter 3.
        DvdLocation saved;
        {
            auto s = InTitle(1, 2);
            QVERIFY(s);
            QCOMPARE(s->nav.SelectAudioStream(1), DvdResult::Ok);
            QCOMPARE(s->nav.SelectSubpictureStream(1), DvdResult::Ok);
            QCOMPARE(s->nav.SetSubpictureState(true), DvdResult::Ok);
            QVERIFY(s->consumer.UntilSecond(6));
            QCOMPARE(s->nav.GetState(state), DvdResult::Ok);
            saved = s->nav.Location();
            QVERIFY(saved.chapter == 2 || saved.chapter == 3);
            // A menu cannot be saved.
            QCOMPARE(s->nav.ShowMenu(3), DvdResult::Ok);
            QVERIFY(s->consumer.UntilKind(DvdItem::StillOn));
            std::vector<std::uint8_t> inMenu;
            QCOMPARE(s->nav.GetState(inMenu), DvdResult::InvalidDomain);
        }
        {
            auto s = AtMenu();
            QVERIFY(s);
            QCOMPARE(s->nav.SetState(state), DvdResult::Ok);
            QVERIFY(s->consumer.UntilKind(DvdItem::Time));
            const DvdLocation here = s->nav.Location();
            QCOMPARE(here.title, 1);
            // Where playback goes on is the first time item after the restore (the navigator's
            // own place may already be reading ahead of it).
            QVERIFY2(std::abs(SecondsOf(s->consumer.lastTime) - SecondsOf(saved.time)) <= 1,
                     qPrintable(QStringLiteral("%1 against %2")
                                    .arg(SecondsOf(s->consumer.lastTime))
                                    .arg(SecondsOf(saved.time))));
            // Reading a few seconds ahead, the navigator may have reached a later chapter.
            QVERIFY(here.chapter >= saved.chapter && here.chapter <= saved.chapter + 2);
            DvdStreamInfo audio;
            QCOMPARE(s->nav.AudioStreams(audio), DvdResult::Ok);
            QCOMPARE(audio.current, 1);
            DvdStreamInfo spu;
            QCOMPARE(s->nav.SubpictureStreams(spu), DvdResult::Ok);
            QCOMPARE(spu.current, 1);
            QVERIFY(!spu.disabled);
        }
        {
            // Another disc (a different set of IFO files) refuses it, and stays where it was.
            DvdNavigator other;
            std::string error;
            QVERIFY(other.Open(Disc("nofp"), &error));
            QCOMPARE(other.SetState(state), DvdResult::InvalidArgument);
            QCOMPARE(other.Domain(), DvdDomain::Stop);
        }
        {
            // Damaged states are refused without harm.
            auto s = AtMenu();
            QVERIFY(s);
            std::vector<std::uint8_t> damaged = state;
            damaged[damaged.size() / 2] ^= 0xFF;
            QCOMPARE(s->nav.SetState(damaged), DvdResult::InvalidArgument);
            QCOMPARE(s->nav.SetState({}), DvdResult::InvalidArgument);
            std::vector<std::uint8_t> cut(state.begin(), state.begin() + 10);
            QCOMPARE(s->nav.SetState(cut), DvdResult::InvalidArgument);
            QCOMPARE(s->nav.Domain(), DvdDomain::VideoManagerMenu);
        }
    }

    void noFirstPlay()
    {
        Session s;
        std::string error;
        QVERIFY(s.nav.Open(Disc("nofp"), &error));
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::NoFirstPlay));
        QCOMPARE(s.nav.Domain(), DvdDomain::Stop);
        // What the player does on that event: title 1.
        QCOMPARE(s.nav.PlayTitle(1), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::TitleChange, 1));
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 2));
    }

    // Neither a first-play chain nor VMG menus (the first-play address zeroed in a disc made
    // without menus): title 1 plays, as on a disc player.
    void noFirstPlayAndNoMenus()
    {
        QTemporaryDir dir;
        const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
        CopyFolder(Discs() + QStringLiteral("/nomenu/VIDEO_TS"), videoTs);
        for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP"}) {
            QFile file(videoTs + QLatin1String(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(0x84));
            file.write(QByteArray(4, '\0'));
        }
        Session s;
        std::string error;
        QVERIFY2(s.nav.Open(QFile::encodeName(dir.path()).toStdString(), &error), error.c_str());
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::TitleChange, 1));
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 1));
        QCOMPARE(s.nav.Domain(), DvdDomain::Title);
        // The disc's own folder is what the player names.
        QCOMPARE(QFile::decodeName(s.nav.Directory().c_str()), dir.path());
    }

    void region_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<bool>("plays");
        QTest::newRow("region 1") << 1 << false;
        QTest::newRow("region 2") << 2 << true;
        QTest::newRow("no region set") << 0 << true;
    }
    void region()
    {
        QFETCH(int, region);
        QFETCH(bool, plays);
        Session s;
        std::string error;
        QVERIFY(s.nav.Open(Disc("region2"), &error));
        QCOMPARE(s.nav.DiscRegions(), 0x02);
        s.nav.SetRegion(region);
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.Until([](const DvdItem& i) {
            return i.kind == DvdItem::StillOn || i.kind == DvdItem::Error;
        }));
        QCOMPARE(s.consumer.markers.back().kind, plays ? DvdItem::StillOn : DvdItem::Error);
        if (!plays) {
            QCOMPARE(s.consumer.markers.back().value, 4);
            QCOMPARE(s.nav.Domain(), DvdDomain::Stop);
            DvdItem item;
            QVERIFY(!s.nav.NextItem(item, 300)); // nothing is read
        }
    }

    void stopAndPlay()
    {
        auto s = InTitle(1, 2);
        QVERIFY(s);
        QVERIFY(s->consumer.UntilSecond(5));
        QCOMPARE(s->nav.Stop(false), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, 5));
        QCOMPARE(s->nav.Domain(), DvdDomain::Stop);
        QCOMPARE(s->nav.PlayChapter(1), DvdResult::InvalidDomain);
        // Without reset playback goes on in the title.
        QCOMPARE(s->nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, 4));
        QVERIFY(s->consumer.UntilKind(DvdItem::Time));
        QVERIFY(SecondsOf(s->consumer.lastTime) >= 4);
        // With reset the disc starts again from first play.
        QCOMPARE(s->nav.Stop(true), DvdResult::Ok);
        QCOMPARE(s->nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::DomainChange, 2));
        QVERIFY(s->consumer.UntilKind(DvdItem::StillOn));
        QCOMPARE(s->nav.PlayForwards(0.0), DvdResult::InvalidArgument);
        QCOMPARE(s->nav.PlayForwards(2.0), DvdResult::InvalidDomain); // no scanning a menu
        // The menu's still waits for its buttons.
        QCOMPARE(s->nav.StillOff(), DvdResult::InvalidDomain);
        QCOMPARE(s->nav.SelectButton(2), DvdResult::Ok);
    }

    void scanRates()
    {
        auto s = InTitle(1, 1);
        QVERIFY(s);
        QCOMPARE(s->nav.PlayForwards(2.0), DvdResult::Ok);
        QCOMPARE(s->nav.Rate(), 2.0);
        QCOMPARE(s->nav.PlayBackwards(4.0), DvdResult::Ok);
        QCOMPARE(s->nav.Rate(), -4.0);
        QCOMPARE(s->nav.PlayForwards(1.0), DvdResult::Ok);
        QCOMPARE(s->nav.Rate(), 1.0);
    }

    // Broken volumes are refused at once with a message naming what is wrong.
    void brokenVolumes_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::newRow("no folder") << QStringLiteral("missing") << QString();
        QTest::newRow("no VIDEO_TS.IFO")
            << QStringLiteral("remove VIDEO_TS") << QStringLiteral("VIDEO_TS.IFO");
        QTest::newRow("garbage VIDEO_TS.IFO")
            << QStringLiteral("garble VIDEO_TS") << QStringLiteral("VIDEO_TS.IFO");
        QTest::newRow("truncated VTS_01_0.IFO")
            << QStringLiteral("truncate VTS_01_0") << QStringLiteral("VTS_01_0.IFO");
        QTest::newRow("no VTS_02_0.IFO")
            << QStringLiteral("remove VTS_02_0") << QStringLiteral("VTS_02_0.IFO");
    }
    void brokenVolumes()
    {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
        CopyFolder(Discs() + QStringLiteral("/main/VIDEO_TS"), videoTs);
        const QStringList words = damage.split(QLatin1Char(' '));
        for (const char* extension : {".IFO", ".BUP"}) {
            if (words.size() < 2)
                break;
            QFile file(videoTs + QLatin1Char('/') + words[1] + QLatin1String(extension));
            if (words[0] == QLatin1String("remove")) {
                QVERIFY(file.remove());
            } else if (words[0] == QLatin1String("garble")) {
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(12288, '\x5A'));
            } else if (words[0] == QLatin1String("truncate")) {
                QVERIFY(file.resize(300));
            }
        }
        const std::string path = words[0] == QLatin1String("missing")
                                     ? std::string("/nonexistent/disc")
                                     : QFile::encodeName(dir.path()).toStdString();
        DvdNavigator nav;
        std::string error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!nav.Open(path, &error));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(!error.empty());
        if (!named.isEmpty())
            QVERIFY2(QString::fromStdString(error).contains(named), error.c_str());
        QVERIFY(!nav.IsOpen());
        QCOMPARE(nav.PlayForwards(1.0), DvdResult::NotOpen);
        DvdItem item;
        QVERIFY(!nav.NextItem(item, 10));
    }

    // An information file cut short (as on a scratched copy) while its backup is sound: the
    // disc plays from the backup. Both cut: refused, naming the file.
    void cutInfoFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("backupToo");
        QTest::newRow("VIDEO_TS.IFO") << QStringLiteral("VIDEO_TS") << false;
        QTest::newRow("VTS_01_0.IFO") << QStringLiteral("VTS_01_0") << false;
        QTest::newRow("VIDEO_TS.IFO and .BUP") << QStringLiteral("VIDEO_TS") << true;
    }
    void cutInfoFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, backupToo);
        QTemporaryDir dir;
        const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
        CopyFolder(Discs() + QStringLiteral("/nomenu/VIDEO_TS"), videoTs);
        QVERIFY(QFile::resize(videoTs + QLatin1Char('/') + file + QStringLiteral(".IFO"), 2589));
        if (backupToo)
            QVERIFY(
                QFile::resize(videoTs + QLatin1Char('/') + file + QStringLiteral(".BUP"), 2589));
        Session s;
        std::string error;
        const bool opened = s.nav.Open(QFile::encodeName(dir.path()).toStdString(), &error);
        if (backupToo) {
            QVERIFY(!opened);
            QVERIFY2(QString::fromStdString(error).contains(file + QStringLiteral(".IFO")),
                     error.c_str());
            return;
        }
        QVERIFY2(opened, error.c_str());
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::TitleChange, 1));
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 1));
    }

    // A title whose video file is missing: a warning, reading stops, the menus still work.
    void missingVideoFile()
    {
        QTemporaryDir dir;
        const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
        CopyFolder(Discs() + QStringLiteral("/main/VIDEO_TS"), videoTs);
        QVERIFY(QFile::remove(videoTs + QStringLiteral("/VTS_02_1.VOB")));
        Session s;
        std::string error;
        QVERIFY(s.nav.Open(QFile::encodeName(dir.path()).toStdString(), &error));
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::StillOn));
        QCOMPARE(s.nav.PlayTitle(2), DvdResult::Ok);
        QVERIFY(s.consumer.Until([](const DvdItem& i) {
            return i.kind == DvdItem::Warning || i.kind == DvdItem::Error;
        }));
        QCOMPARE(s.consumer.markers.back().kind, DvdItem::Warning);
        QCOMPARE(s.consumer.markers.back().value, 4);
        QCOMPARE(s.nav.PlayTitle(1), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 2));
    }

    // The helper that reads the disc crashes, aborts or hangs while a title plays: the navigator
    // says so once (handler and an Error item), answers NotOpen from then on, and the next disc
    // opens normally with a new helper.
    void helperLost_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("killed") << QStringLiteral("kill") << QStringLiteral("signal 9");
        QTest::newRow("ended by itself") << QStringLiteral("crash") << QStringLiteral("code 70");
        QTest::newRow("hung") << QStringLiteral("stop") << QStringLiteral("did not answer");
    }
    void helperLost()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        auto s = InTitle(1, 1);
        QVERIFY(s);
        std::atomic<int> calls{0};
        std::string heard;
        std::mutex heardMutex;
        s->nav.SetLostHandler([&](const std::string& why) {
            std::lock_guard<std::mutex> lock(heardMutex);
            heard = why;
            ++calls;
        });
        const pid_t helper = s->nav.HelperPid();
        QVERIFY(helper > 0);
        if (how == QLatin1String("kill"))
            ::kill(helper, SIGKILL);
        else if (how == QLatin1String("crash"))
            s->nav.CrashHelperForTest();
        else
            ::kill(helper, SIGSTOP);
        // A hung helper is noticed at the next call, after the bound.
        QElapsedTimer timer;
        timer.start();
        s->nav.NextChapter();
        QVERIFY(QTest::qWaitFor([&] { return calls.load() > 0; }, 15000));
        QVERIFY(timer.elapsed() < DvdNavigator::kAnswerBound.count() + 3000);
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            QVERIFY2(QString::fromStdString(heard).contains(reason), heard.c_str());
        }
        QVERIFY(!s->nav.IsOpen());
        QCOMPARE(s->nav.PlayTitle(2), DvdResult::NotOpen);
        QCOMPARE(s->nav.Domain(), DvdDomain::None);
        // The consumer gets what was fetched, then the error once, then nothing.
        QVERIFY(s->consumer.UntilKind(DvdItem::Error, kDvdNavigatorLost));
        DvdItem item;
        QVERIFY(!s->nav.NextItem(item, 10));
        QCOMPARE(calls.load(), 1);
        // The helper is gone for good: no process left behind.
        QVERIFY(QTest::qWaitFor([&] { return ::kill(helper, 0) != 0; }, 3000));

        std::string error;
        QVERIFY2(s->nav.Open(Disc("main"), &error), error.c_str());
        QVERIFY(s->nav.HelperPid() != helper);
        QCOMPARE(s->nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::StillOn));
        s->nav.Close();
        QCOMPARE(calls.load(), 1);
    }

    // A title whose program chain leaves a declared stream out (here the second subpicture
    // stream, its "present" bit cleared in the IFO and its backup): the stream is reported
    // absent there, and the other one present; in the menus every stream counts as present.
    void absentStreams()
    {
        QTemporaryDir dir;
        const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
        QVERIFY(CopyFolder(Discs() + QStringLiteral("/main/VIDEO_TS"), videoTs));
        for (const char* name : {"/VTS_01_0.IFO", "/VTS_01_0.BUP"}) {
            QFile f(videoTs + QLatin1String(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray ifo = f.readAll();
            const auto be32 = [&](int at) {
                return quint32(quint8(ifo[at])) << 24 | quint32(quint8(ifo[at + 1])) << 16 |
                       quint32(quint8(ifo[at + 2])) << 8 | quint32(quint8(ifo[at + 3]));
            };
            // VTSI_MAT 0xCC: the title program chain table's sector; its first entry's
            // chain: audio control words at 0x0C, subpicture control words at 0x1C.
            const int table = int(be32(0xCC)) * 2048;
            const int pgc = table + int(be32(table + 8 + 4));
            QVERIFY(pgc + 0x1C + 8 < ifo.size());
            QVERIFY(quint8(ifo[pgc + 0x1C + 4]) & 0x80);
            ifo[pgc + 0x1C + 4] = char(quint8(ifo[pgc + 0x1C + 4]) & 0x7F);
            QVERIFY(f.seek(0));
            f.write(ifo);
        }
        Session s;
        std::string error;
        QVERIFY2(s.nav.Open(QFile::encodeName(dir.path()).toStdString(), &error), error.c_str());
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::StillOn));
        DvdStreamInfo info;
        QCOMPARE(s.nav.SubpictureStreams(info), DvdResult::Ok);
        QCOMPARE(info.present & 3u, 3u);
        QCOMPARE(s.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 1));
        QCOMPARE(s.nav.SubpictureStreams(info), DvdResult::Ok);
        QCOMPARE(info.count, 2);
        QCOMPARE(info.present & 3u, 1u);
        QCOMPARE(s.nav.AudioStreams(info), DvdResult::Ok);
        QCOMPARE(info.present & 3u, 3u);
    }

    // What the display, the pointer and the menus ask (where the disc is, its streams) is
    // answered from the navigator's last snapshot: a helper stuck in a read does not hold the
    // player up. A call's own effect is in the snapshot by the time it returns.
    void queriesDoNotWaitForTheHelper()
    {
        auto s = InTitle(1, 2);
        QVERIFY(s);
        QCOMPARE(s->nav.PlayChapter(1), DvdResult::Ok);
        QCOMPARE(s->nav.Location().chapter, 1);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 1));
        DvdTimecode total;
        QCOMPARE(s->nav.TotalTitleTime(total), DvdResult::Ok);
        DvdStreamInfo audio;
        QCOMPARE(s->nav.AudioStreams(audio), DvdResult::Ok);
        DvdAudioAttributes attributes;
        QCOMPARE(s->nav.AudioAttributes(-1, attributes), DvdResult::Ok);

        const pid_t helper = s->nav.HelperPid();
        QVERIFY(helper > 0);
        ::kill(helper, SIGSTOP);
        QElapsedTimer timer;
        timer.start();
        const DvdLocation where = s->nav.Location();
        DvdTimecode stoppedTotal;
        DvdStreamInfo stoppedAudio, subpictures, angles;
        DvdAudioAttributes stoppedAttributes;
        std::uint32_t lcid = 0;
        QCOMPARE(s->nav.Domain(), DvdDomain::Title);
        QCOMPARE(s->nav.TotalTitleTime(stoppedTotal), DvdResult::Ok);
        QCOMPARE(s->nav.AudioStreams(stoppedAudio), DvdResult::Ok);
        QCOMPARE(s->nav.SubpictureStreams(subpictures), DvdResult::Ok);
        QCOMPARE(s->nav.Angles(angles), DvdResult::Ok);
        QCOMPARE(s->nav.AudioAttributes(-1, stoppedAttributes), DvdResult::Ok);
        QCOMPARE(s->nav.SubpictureLanguage(0, lcid), DvdResult::Ok);
        QCOMPARE(s->nav.AudioLanguage(audio.count, lcid), DvdResult::InvalidArgument);
        QVERIFY(s->nav.ChapterCount(1) >= 2);
        QVERIFY(s->nav.TitleCount() >= 2);
        s->nav.ButtonCount();
        s->nav.Restrictions();
        QCOMPARE(s->nav.Rate(), 1.0);
        // A call would wait for the helper's answer (and count it as hung after the bound).
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        ::kill(helper, SIGCONT);
        QCOMPARE(where.title, 1);
        QCOMPARE(where.chapter, 1);
        QCOMPARE(SecondsOf(stoppedTotal), SecondsOf(total));
        QCOMPARE(stoppedAudio.count, audio.count);
        QCOMPARE(stoppedAudio.current, audio.current);
        QCOMPARE(stoppedAttributes.format, attributes.format);
        QCOMPARE(angles.count, 1);
        // The helper was only paused: it goes on.
        QCOMPARE(s->nav.PlayChapter(2), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 2));
        QVERIFY(s->nav.IsOpen());
    }

    // A DVD-Video image (.iso) of the disc opens and plays as the folder does.
    void discImage()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("main.iso"));
        const QString made = MakeDiscImage(Discs() + QStringLiteral("/main"), image);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        Session s;
        std::string error;
        QVERIFY2(s.nav.Open(QFile::encodeName(image).toStdString(), &error), error.c_str());
        QCOMPARE(s.nav.TitleCount(), 2);
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::StillOn));
        QCOMPARE(s.nav.Domain(), DvdDomain::VideoManagerMenu);
        QCOMPARE(s.nav.PlayChapterInTitle(1, 2), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 2));
        QVERIFY(s.consumer.UntilSecond(5));
    }

    // Once the disc is open its helper has no way to new privileges and every one of its
    // threads (the navigator's, which reads the disc, the item thread and the calls') runs under
    // its system call filter (left out in the sanitizers' builds, whose reports start programs).
    void helperIsRestricted()
    {
        auto s = AtMenu();
        QVERIFY(s);
        const QString tasks = QStringLiteral("/proc/%1/task").arg(s->nav.HelperPid());
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(threads.size() >= 3, qPrintable(threads.join(QLatin1Char(' '))));
        for (const QString& thread : threads) {
            QFile status(tasks + QLatin1Char('/') + thread + QStringLiteral("/status"));
            QVERIFY(status.open(QIODevice::ReadOnly));
            const QString text = QString::fromLatin1(status.readAll());
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("NoNewPrivs:\\s+1"))),
                     qPrintable(text));
#ifndef MARVOLIN_SANITIZED
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Seccomp:\\s+2"))),
                     qPrintable(thread + QLatin1Char(' ') + text));
#endif
        }
        // And it still plays.
        QCOMPARE(s->nav.PlayTitle(1), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 1));
    }

    // A thread of a test build of the helper, started before the filter, tries what a disc
    // exploiting the reading libraries would once the filter is in: each attempt is refused.
    void helperEscapesAreRefused()
    {
#ifdef MARVOLIN_SANITIZED
        QSKIP("the sanitizers' builds read discs without the filter");
#endif
        QTemporaryDir dir;
        QFile kept(dir.filePath(QStringLiteral("kept")));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("content") == 7);
        kept.close();
        const QString report = dir.filePath(QStringLiteral("report"));
        qputenv("MARVOLIN_DVD_HELPER", QFile::encodeName(testsupport::BuildDir() +
                                                         QStringLiteral("/marvolin-dvdnav-probe")));
        qputenv("MARVOLIN_ESCAPE_REPORT", QFile::encodeName(report));
        auto s = AtMenu();
        qunsetenv("MARVOLIN_DVD_HELPER");
        qunsetenv("MARVOLIN_ESCAPE_REPORT");
        QVERIFY(s);
        QString text;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         QFile file(report);
                         text = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll())
                                                               : QString();
                         return text.endsWith(QLatin1String("done\n"));
                     },
                     10000),
                 qPrintable(text.isEmpty()
                                ? QStringLiteral("no report: the probe's thread never came under "
                                                 "the filter")
                                : text));
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 15);
        for (const QString& line : lines)
            QVERIFY2(line == QLatin1String("done") || line.endsWith(QLatin1String(" refused")),
                     qPrintable(text));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("made"))));
        QCOMPARE(QFileInfo(kept.fileName()).size(), 7);
        // The player is still there, and the disc still plays.
        QCOMPARE(s->nav.PlayTitle(1), DvdResult::Ok);
        QVERIFY(s->consumer.UntilKind(DvdItem::ChapterStart, 1));
    }

    // A title set whose information file has a zeroed range (libdvdnav asserts on its commands)
    // and a disc whose VMG has neither first play nor menus, with its information file's backup
    // as damaged: opened through the navigator, each plays or ends with a message, and the test
    // (the player's process) goes on.
    // A reader of another build (a package upgrade under a running player) is refused at the
    // open with a message that says so, and nothing it says after the version is taken.
    void otherBuildsReaderIsRefused_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("another version") << QByteArray("other");
        QTest::newRow("an older reader without a version") << QByteArray("old");
    }
    void otherBuildsReaderIsRefused()
    {
        QFETCH(QByteArray, mode);
        QTemporaryDir dir;
        // Answers the open (its number, its flush number, no snapshot, then the open's answer;
        // an older reader's answer had no number) and waits for the player to go.
        const QString standIn = StandInReader(
            dir, "frame()\n"
                 "if os.environ['MARVOLIN_STANDIN'] == 'old':\n"
                 "    send(struct.pack('=i', 0) + bytes([0, 1]) + struct.pack('=I', 0))\n"
                 "else:\n"
                 "    send(struct.pack('=Ii', 1, 0) + bytes([0]) + struct.pack('=II', 1, 1234) +"
                 " bytes([1]))\n"
                 "while True: frame()\n");
        QVERIFY(!standIn.isEmpty());
        qputenv("MARVOLIN_DVD_HELPER", QFile::encodeName(standIn));
        qputenv("MARVOLIN_STANDIN", mode);
        DvdNavigator nav;
        std::string error;
        const bool opened = nav.Open(Disc("main"), &error);
        qunsetenv("MARVOLIN_DVD_HELPER");
        qunsetenv("MARVOLIN_STANDIN");
        QVERIFY(!opened);
        QVERIFY2(QString::fromStdString(error).contains(
                     QLatin1String("is not the one this player was built with")),
                 error.c_str());
        QVERIFY(!nav.IsOpen());
        QCOMPARE(nav.TitleCount(), 0);
    }

    // A reader that lies with well-formed frames (a disc has taken it over): what cannot be
    // trusted is not taken. A bool that is not 0 or 1 or a count past the answer's end fails the
    // open with a message; results out of their range fail the call; a snapshot of an unknown
    // domain is not taken; an answer numbered for another call loses the reader, told once.
    void lyingReaderIsNotBelieved_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("call"); // PlayTitle's result, as an int
        QTest::addColumn<int>("losses");
        QTest::newRow("the open's bool is 7") << QByteArray("bools") << false << 0 << 0;
        QTest::newRow("a billion titles") << QByteArray("counts") << false << 0 << 0;
        QTest::newRow("results out of range")
            << QByteArray("results") << true << int(DvdResult::Failed) << 0;
        QTest::newRow("a snapshot in domain 99")
            << QByteArray("snapshot") << true << int(DvdResult::Failed) << 0;
        QTest::newRow("answers out of order")
            << QByteArray("order") << true << int(DvdResult::NotOpen) << 1;
    }
    void lyingReaderIsNotBelieved()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, opens);
        QFETCH(int, call);
        QFETCH(int, losses);
        QTemporaryDir dir;
        const QString standIn = StandInReader(
            dir, "mode = os.environ['MARVOLIN_STANDIN']\n"
                 "def text(t): return struct.pack('=I', len(t)) + t\n"
                 "seq = struct.unpack('=I', frame()[:4])[0]\n"
                 "titles = struct.pack('=I', 1000000000) if mode == 'counts' else "
                 "struct.pack('=Iii', 1, 1, 3)\n"
                 "ok = bytes([7 if mode == 'bools' else 1])\n"
                 "body = struct.pack('=II', int(os.environ['MARVOLIN_STANDIN_VERSION']),"
                 " int(os.environ['MARVOLIN_STANDIN_LAYOUT'])) + ok + text(b'') + text(b'/disc')"
                 " + struct.pack('=iIi', 255, 0, 0) + titles\n"
                 "send(struct.pack('=Ii', seq, 0) + bytes([0]) + body)\n"
                 "while True:\n"
                 "    request = frame()\n"
                 "    seq, op = struct.unpack('=II', request[:8])\n"
                 "    if op == 2: sys.exit(0)\n"
                 "    if op >= 36: continue\n"
                 "    if mode == 'order': seq += 1\n"
                 "    head = struct.pack('=Ii', seq, 0)\n"
                 "    if mode == 'snapshot': head += bytes([1]) + struct.pack('=Ii', 9, 99)\n"
                 "    else: head += bytes([0])\n"
                 "    send(head + struct.pack('=i', 77 if mode == 'results' else 0))\n");
        QVERIFY(!standIn.isEmpty());
        qputenv("MARVOLIN_DVD_HELPER", QFile::encodeName(standIn));
        qputenv("MARVOLIN_STANDIN", mode);
        qputenv("MARVOLIN_STANDIN_VERSION", QByteArray::number(dvdwire::kVersion));
        qputenv("MARVOLIN_STANDIN_LAYOUT", QByteArray::number(dvdwire::Layout()));
        std::atomic<int> lost{0};
        DvdNavigator nav;
        nav.SetLostHandler([&](const std::string&) { ++lost; });
        std::string error;
        const bool opened = nav.Open(Disc("main"), &error);
        for (const char* name : {"MARVOLIN_DVD_HELPER", "MARVOLIN_STANDIN",
                                 "MARVOLIN_STANDIN_VERSION", "MARVOLIN_STANDIN_LAYOUT"})
            qunsetenv(name);
        QCOMPARE(opened, opens);
        if (!opens) {
            QVERIFY2(QString::fromStdString(error).contains(QLatin1String("could not be read")),
                     error.c_str());
            QCOMPARE(nav.TitleCount(), 0);
            QCOMPARE(lost.load(), 0);
            return;
        }
        QCOMPARE(nav.TitleCount(), 1);
        QCOMPARE(int(nav.PlayTitle(1)), call);
        QCOMPARE(nav.Domain(), DvdDomain::None);
        QTRY_COMPARE(lost.load(), losses);
        QCOMPARE(nav.IsOpen(), losses == 0);
        nav.Close();
        QCOMPARE(lost.load(), losses);
    }

    // The user's subpicture choice goes ahead of what the navigator has read before it, as the
    // audio choice does: the other stream's pictures still queued are not shown first (a forced
    // caption of the stream left showed for its whole time now and then).
    void subpictureChoiceGoesFirst()
    {
        Session s;
        std::string error;
        QVERIFY2(s.nav.Open(Disc("forced"), &error), error.c_str());
        QCOMPARE(s.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(s.consumer.UntilKind(DvdItem::ChapterStart, 1));
        // The navigator's queue fills meanwhile.
        QTest::qWait(300);
        QCOMPARE(s.nav.SelectSubpictureStream(1), DvdResult::Ok);
        const int before = s.consumer.blocks;
        QVERIFY(s.consumer.Until([](const DvdItem& i) {
            return i.kind == DvdItem::SubpictureStream && (i.physical & 0x1F) == 1;
        }));
        QVERIFY2(
            s.consumer.blocks - before <= 1,
            qPrintable(QStringLiteral("%1 blocks came first").arg(s.consumer.blocks - before)));
    }

    void hostileDiscs_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::newRow("VTS IFO zeroed from 0x1002")
            << QStringLiteral("main") << QStringLiteral("VTS_01_0") << 0x1002 << 0x400;
        QTest::newRow("VTS IFO program chains zeroed")
            << QStringLiteral("nomenu") << QStringLiteral("VTS_01_0") << 0x1000 << 0x800;
        QTest::newRow("VMG title table zeroed")
            << QStringLiteral("main") << QStringLiteral("VIDEO_TS") << 0x800 << 0x100;
    }
    void hostileDiscs()
    {
        QFETCH(QString, disc);
        QFETCH(QString, file);
        QFETCH(int, from);
        QFETCH(int, length);
        QTemporaryDir dir;
        const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
        QVERIFY(
            CopyFolder(Discs() + QLatin1Char('/') + disc + QStringLiteral("/VIDEO_TS"), videoTs));
        for (const char* extension : {".IFO", ".BUP"}) {
            QFile f(videoTs + QLatin1Char('/') + file + QLatin1String(extension));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(from));
            f.write(QByteArray(length, '\0'));
        }
        std::atomic<int> lost{0};
        Session s;
        s.nav.SetLostHandler([&](const std::string&) { ++lost; });
        std::string error;
        QElapsedTimer timer;
        timer.start();
        if (!s.nav.Open(QFile::encodeName(dir.path()).toStdString(), &error)) {
            QVERIFY(!error.empty());
            qInfo("refused: %s", error.c_str());
            return;
        }
        s.nav.PlayForwards(1.0);
        s.consumer.Until([](const DvdItem& i) { return i.kind == DvdItem::StillOn; }, 1500);
        s.nav.PlayTitle(1);
        const bool played = s.consumer.UntilKind(DvdItem::ChapterStart, 1);
        s.nav.NextChapter();
        s.consumer.Until([](const DvdItem&) { return false; }, 500);
        qInfo("%s", played ? "title 1 played" : lost ? "helper lost" : "no title");
        // Whatever happened, every call answered within the bound.
        QVERIFY(timer.elapsed() < 3 * DvdNavigator::kAnswerBound.count());
        if (lost)
            QVERIFY(s.consumer.Last(DvdItem::Error));
    }

    // An IFO file path opens its folder; closing while the consumer waits ends the wait.
    void openByIfoAndClose()
    {
        DvdNavigator nav;
        std::string error;
        QVERIFY(nav.Open(Disc("main") + "/VIDEO_TS/VIDEO_TS.IFO", &error));
        QCOMPARE(nav.PlayForwards(1.0), DvdResult::Ok);
        std::thread closer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            nav.Close();
        });
        // The menu is reached and then nothing more comes until the close.
        DvdItem item;
        int taken = 0;
        while (nav.NextItem(item, 2000))
            ++taken;
        closer.join();
        QVERIFY(taken > 0);
        QVERIFY(!nav.IsOpen());
        QCOMPARE(nav.Domain(), DvdDomain::None);
    }
};

MARVOLIN_TEST_MAIN(TestDvdNavigator)
#include "tst_dvdnavigator.moc"
