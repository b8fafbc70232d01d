// A bounded mutation run over the generated discs: in their information files bytes flipped,
// ranges zeroed, words set to their largest value, files cut, in the .IFO alone or in the .IFO
// and its .BUP alike; in a title's video file bytes flipped at the start of sectors (where the
// pack headers and navigation packs are). Each mutant is opened, played into a title and
// navigated through the navigator as the player would; the helper that reads it may crash or
// hang, the test process (standing in for the player) must not, and every mutant ends playing
// or with a message: one that does neither fails the run. The seed is fixed, so a failure here
// is repeatable.
#include "DvdPlayback.h"
#include "dvd/DvdNavigator.h"

#include "support/Folders.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <random>

namespace {
QString Discs()
{
    return QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR"));
}

// The disc's folder with its information files copied and its video files linked.
bool PrepareCopy(const QString& disc, const QString& to)
{
    const QString from = Discs() + QLatin1Char('/') + disc + QStringLiteral("/VIDEO_TS");
    QDir().mkpath(to);
    const QStringList names = QDir(from).entryList(QDir::Files);
    for (const QString& name : names) {
        const QString source = from + QLatin1Char('/') + name;
        const QString target = to + QLatin1Char('/') + name;
        const bool ok = name.endsWith(QLatin1String(".VOB"), Qt::CaseInsensitive)
                            ? QFile::link(source, target)
                            : QFile::copy(source, target);
        if (!ok)
            return false;
    }
    return !names.isEmpty();
}

struct Mutation {
    QString description;
};

// Damages one information file (and its backup, when `both`) of the copy in `videoTs`.
Mutation Mutate(const QString& videoTs, std::mt19937& random)
{
    const QStringList infos = QDir(videoTs).entryList({QStringLiteral("*.IFO")}, QDir::Files);
    const QString ifo = infos.at(int(random() % unsigned(infos.size())));
    const bool both = random() % 3 != 0;
    const int kind = int(random() % 4);
    QFile first(videoTs + QLatin1Char('/') + ifo);
    const qint64 size = first.size();
    // Offsets mostly in the tables (the first sectors), sometimes anywhere.
    const qint64 span = random() % 4 == 0 ? size : std::min<qint64>(size, 0x1800);
    const qint64 at = qint64(random() % std::uint64_t(span));
    const int length = 1 + int(random() % 64);
    const unsigned char value = static_cast<unsigned char>(random());
    QString what;
    QStringList files{ifo};
    if (both)
        files << ifo.left(ifo.size() - 3) + QStringLiteral("BUP");
    for (const QString& name : files) {
        QFile file(videoTs + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadWrite))
            continue;
        QByteArray bytes = file.readAll();
        switch (kind) {
        case 0: // flipped bytes
            for (int i = 0; i < 1 + length % 8; ++i)
                bytes[int((at + i * 37) % bytes.size())] ^= char(value | 1);
            what = QStringLiteral("bytes flipped at 0x%1").arg(at, 0, 16);
            break;
        case 1: // a zeroed range
            for (qint64 i = at; i < std::min<qint64>(at + length * 16, bytes.size()); ++i)
                bytes[int(i)] = 0;
            what = QStringLiteral("%1 bytes zeroed at 0x%2").arg(length * 16).arg(at, 0, 16);
            break;
        case 2: // a count or offset at its largest
            for (qint64 i = at & ~qint64(1); i < std::min<qint64>(at + 2, bytes.size()); ++i)
                bytes[int(i)] = char(0xFF);
            what = QStringLiteral("word at 0x%1 set to 0xFFFF").arg(at, 0, 16);
            break;
        default: // cut short
            bytes.truncate(int(std::max<qint64>(at, 16)));
            what = QStringLiteral("cut to %1 bytes").arg(bytes.size());
            break;
        }
        file.resize(0);
        file.seek(0);
        file.write(bytes);
    }
    return {ifo + (both ? QStringLiteral(" and .BUP: ") : QStringLiteral(": ")) + what};
}

// Flips bytes at the start of some sectors of the first title's video file (a copy in place of
// the link to the original).
Mutation MutateVideo(const QString& videoTs, std::mt19937& random, int fixedLength = 0)
{
    const QString name = QStringLiteral("VTS_01_1.VOB");
    const QString path = videoTs + QLatin1Char('/') + name;
    const QString original = QFileInfo(path).symLinkTarget();
    if (original.isEmpty() || !QFile::remove(path) || !QFile::copy(original, path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    constexpr qint64 kSector = 2048;
    const qint64 sectors = file.size() / kSector;
    const int count = 1 + int(random() % 8);
    const int length = fixedLength > 0 ? fixedLength : 1 + int(random() % 40);
    QStringList where;
    for (int i = 0; i < count && sectors > 0; ++i) {
        const qint64 sector = qint64(random() % std::uint64_t(sectors));
        file.seek(sector * kSector);
        QByteArray bytes = file.read(length);
        for (char& b : bytes)
            b = char(b ^ char(random() | 1));
        file.seek(sector * kSector);
        file.write(bytes);
        where << QString::number(sector);
    }
    return {name + QStringLiteral(": %1 bytes flipped at the start of sectors %2")
                       .arg(length)
                       .arg(where.join(QLatin1Char(',')))};
}

// Takes items for `ms`, or until `until` matches; true when it matched.
// `*errorItem` is set when the disc's reading reported an error (shown to the user as a message).
bool Take(DvdNavigator& nav, int ms, DvdItem::Kind until, bool* lostItem, bool* errorItem = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        DvdItem item;
        if (!nav.NextItem(item, 50)) {
            if (!nav.IsOpen() && *lostItem)
                return false;
            continue;
        }
        if (item.kind == DvdItem::Error && item.value == kDvdNavigatorLost)
            *lostItem = true;
        else if (item.kind == DvdItem::Error && errorItem)
            *errorItem = true;
        if (item.kind == until)
            return true;
    }
    return false;
}
} // namespace

class TestDvdMutants : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mutants()
    {
        constexpr int kInfoMutants = 200;
        constexpr int kMutants = kInfoMutants + 60;
        std::mt19937 random(20261216);
        int refused = 0;
        int played = 0;
        int lost = 0;
        int told = 0;
        QStringList lostCases;
        QStringList quietCases;
        for (int i = 0; i < kMutants; ++i) {
            QTemporaryDir dir;
            const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
            const QString disc = i % 2 ? QStringLiteral("main") : QStringLiteral("nomenu");
            QVERIFY(PrepareCopy(disc, videoTs));
            const Mutation mutation =
                i < kInfoMutants ? Mutate(videoTs, random) : MutateVideo(videoTs, random);
            QVERIFY2(!mutation.description.isEmpty(), "the mutant could not be made");

            DvdNavigator nav;
            std::atomic<int> lostCalls{0};
            std::string reason;
            nav.SetLostHandler([&](const std::string& why) {
                if (lostCalls++ == 0)
                    reason = why;
            });
            std::string error;
            if (!nav.Open(QFile::encodeName(dir.path()).toStdString(), &error)) {
                QVERIFY2(!error.empty(), qPrintable(mutation.description));
                ++refused;
                if (error.find("navigator") != std::string::npos) {
                    ++lost;
                    lostCases << disc + QLatin1Char(' ') + mutation.description;
                }
                continue;
            }
            bool lostItem = false;
            bool errorItem = false;
            nav.PlayForwards(1.0);
            Take(nav, 400, DvdItem::StillOn, &lostItem, &errorItem);
            nav.PlayTitle(1);
            const bool titled = Take(nav, 600, DvdItem::ChapterStart, &lostItem, &errorItem);
            nav.NextChapter();
            Take(nav, 200, DvdItem::Flush, &lostItem, &errorItem);
            nav.ShowMenu(3);
            Take(nav, 200, DvdItem::StillOn, &lostItem, &errorItem);
            nav.SelectRelativeButton(2);
            nav.ActivateButton();
            Take(nav, 200, DvdItem::Flush, &lostItem, &errorItem);
            nav.Close();
            if (lostCalls > 0) {
                // Said once, with a reason, and in the stream when the consumer was still there.
                QCOMPARE(lostCalls.load(), 1);
                QVERIFY(!reason.empty());
                ++lost;
                lostCases << disc + QLatin1Char(' ') + mutation.description + QStringLiteral(" (") +
                                 QString::fromStdString(reason) + QLatin1Char(')');
            } else if (titled) {
                ++played;
            } else if (errorItem) {
                // The player shows the disc's error.
                ++told;
            } else {
                // Opened, played no title and said nothing: the user would be left waiting.
                quietCases << disc + QLatin1Char(' ') + mutation.description;
            }
        }
        qInfo("%d mutants: %d played a title, %d refused with a message, %d lost the helper "
              "(counted above where refused at open), %d stopped with the disc's error, %d "
              "neither played nor said anything",
              kMutants, played, refused, lost, told, int(quietCases.size()));
        for (const QString& each : lostCases)
            qInfo("helper lost: %s", qPrintable(each));
        QVERIFY2(quietCases.isEmpty(), qPrintable(quietCases.join(QLatin1Char('\n'))));

        // The player goes on: the sound disc opens and plays its title.
        DvdNavigator nav;
        std::string error;
        QVERIFY2(
            nav.Open(QFile::encodeName(Discs() + QStringLiteral("/main")).toStdString(), &error),
            error.c_str());
        QCOMPARE(nav.PlayForwards(1.0), DvdResult::Ok);
        bool lostItem = false;
        QVERIFY(Take(nav, 5000, DvdItem::StillOn, &lostItem));
        QCOMPARE(nav.PlayTitle(1), DvdResult::Ok);
        QVERIFY(Take(nav, 5000, DvdItem::ChapterStart, &lostItem));
    }

    // A title whose video file has 39 bytes flipped at the start of some sectors, played
    // through the real graph: its pictures go on changing with its moving test picture (a
    // damaged stretch may hold one for a moment), or the player is told of the damage. Once
    // the first picture stayed for the whole title while its time ran on, and nothing was said.
    void damagedVideoKeepsItsPictures()
    {
        std::mt19937 random(20270104);
        QStringList held;
        for (int i = 0; i < 12; ++i) {
            QTemporaryDir dir;
            const QString videoTs = dir.path() + QStringLiteral("/VIDEO_TS");
            QVERIFY(PrepareCopy(QStringLiteral("nomenu"), videoTs));
            const Mutation mutation = MutateVideo(videoTs, random, 39);
            QVERIFY2(!mutation.description.isEmpty(), "the mutant could not be made");
            DvdPlayback p;
            if (!p.Open(QFile::encodeName(dir.path()).toStdString()))
                continue; // refused at open, with a message (the test above counts those)
            // 4 s of the 8 s title: a picture looked at every 200 ms.
            QSet<QByteArray> pictures;
            for (int k = 0; k < 20; ++k) {
                p.RunFor(200);
                const QImage frame = p.LastFrame();
                if (!frame.isNull())
                    pictures.insert(QByteArray(reinterpret_cast<const char*>(frame.constBits()),
                                               int(frame.sizeInBytes())));
            }
            const bool told =
                !p.errors.empty() ||
                std::any_of(p.markers.begin(), p.markers.end(),
                            [](const auto& marker) { return marker.first == DvdItem::Error; });
            if (pictures.size() < 10 && !told)
                held << QStringLiteral("%1 (%2 different pictures in 4 s)")
                            .arg(mutation.description)
                            .arg(pictures.size());
        }
        QVERIFY2(held.isEmpty(), qPrintable(held.join(QLatin1Char('\n'))));
    }
};

MARVOLIN_TEST_MAIN(TestDvdMutants)
#include "tst_dvdmutants.moc"
