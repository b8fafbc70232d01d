// What the navigator reads and writes without a disc: the disc text table, language codes,
// the bookmark record and time codes.
#include "dvd/DvdEngine.h"
#include "dvd/LineCaptions.h"
#include "dvdnav/DvdBookmarkState.h"
#include "dvdnav/DvdLanguages.h"
#include "dvdnav/DvdText.h"
#include "dvdnav/DvdTypes.h"
#include "dvdnav/DvdWire.h"

#include "support/TestMain.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits with the high byte first, as the table has them: 0x1234 becomes 12 34.
// There is no bounds check; `b` must already reach to at + 1.
void Put16(Bytes& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
// High half first, so 0x00012345 is stored as 00 01 23 45. Needs four bytes from `at` on.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// One entry of a unit. An empty text is allowed and still gets its terminator in Unit().
struct Item {
    int type;
    Bytes text; // as stored, without the terminating zero
};

// One language unit with its items, texts terminated as on a disc.
Bytes Unit(const std::vector<Item>& items, int terminatorBytes)
{
    // Eight bytes of header, then four for each item, then the texts. The header has the item
    // count at 0 and the offset of the last byte at 4.
    Bytes unit(8 + 4 * items.size());
    Put16(unit, 0, static_cast<unsigned>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        unit[8 + 4 * i + 1] = static_cast<std::uint8_t>(items[i].type);
        // The text begins where the unit ends now, counted from the unit's start, so this must be
        // written before the text is appended.
        Put16(unit, 8 + 4 * i + 2, static_cast<unsigned>(unit.size()));
        unit.insert(unit.end(), items[i].text.begin(), items[i].text.end());
        // One zero ends a text of single bytes, two end a Unicode text.
        unit.insert(unit.end(), static_cast<std::size_t>(terminatorBytes), 0);
    }
    // The offset of the last byte, not the size, so it can only be filled in once all texts are
    // there.
    Put32(unit, 4, static_cast<std::uint32_t>(unit.size() - 1));
    return unit;
}

// `code` needs at least two letters, as Table() reads exactly the first two. `unit` is what Unit()
// returns.
struct Language {
    const char* code;
    int characterSet;
    Bytes unit;
};

Bytes Table(const std::vector<Language>& languages)
{
    // A header of 0x14 bytes, then eight for each language: the code in bytes 0 and 1, the
    // character set in 3 and the unit's start in 4 to 7. With two languages the first unit begins
    // at 20 + 16 = 36, or 0x24.
    Bytes table(0x14 + 8 * languages.size());
    const char id[] = "DVDTXT-TEST";
    // Eleven characters: the literal's own terminating zero is not copied.
    std::copy(id, id + 11, table.begin());
    Put16(table, 0x0E, static_cast<unsigned>(languages.size()));
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const std::size_t at = 0x14 + 8 * i;
        table[at] = static_cast<std::uint8_t>(languages[i].code[0]);
        table[at + 1] = static_cast<std::uint8_t>(languages[i].code[1]);
        table[at + 3] = static_cast<std::uint8_t>(languages[i].characterSet);
        // The unit starts at the table's present end, counted from the table's start, so the
        // number is stored before the unit is inserted.
        Put32(table, at + 4, static_cast<std::uint32_t>(table.size()));
        table.insert(table.end(), languages[i].unit.begin(), languages[i].unit.end());
    }
    Put32(table, 0x10, static_cast<std::uint32_t>(table.size() - 1));
    return table;
}

Bytes Ascii(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}
// Each UTF-16 unit gives two bytes, high byte first: the apostrophe U+2019 becomes 20 19. No
// terminator is added; Unit() does that.
Bytes Utf16Be(const std::u16string& text)
{
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

// English in ISO 646 with structure markers and texts, then French in Unicode.
Bytes SampleTable()
{
    // Takes 54 bytes: 8 of header, 5 x 4 of entries, and texts of 1 + 10 + 1 + 10 + 4 with their
    // zeros. damagedTextTable_data() computes its cuts from these lengths, so a change here must
    // be carried over there.
    const Bytes english = Unit({{0x01, {}},
                                {0x30, Ascii("Test disc")},
                                {0x02, {}},
                                {0x39, Ascii("Movie one")},
                                {0x50, Ascii("odd")}},
                               1);
    const Bytes french = Unit({{0x30, Utf16Be(u"Disque d\u2019essai")}}, 2);
    return Table({{"en", 0x01, english}, {"fr", 0x00, french}});
}
} // namespace

namespace {
// A valid answer of each kind the player reads from the disc's reader, with values that are not
// the defaults.
std::vector<std::uint8_t> ValidAnswer(const QString& kind)
{
    // What is written here sets the order that ReadAnswer() must follow for the same kind. A kind
    // not listed gives an empty answer.
    dvdwire::Writer w;
    if (kind == QLatin1String("snapshot")) {
        DvdSnapshot s;
        s.version = 7;
        s.location = {DvdDomain::Title, 2, 3, {0, 1, 2, 3}};
        s.rate = -2.0;
        s.totalResult = DvdResult::Ok;
        s.audio = {2, 1, false, 3};
        s.subpicture = {3, 0, true, 7};
        s.audioAttributes[1].format = DvdAudioFormat::Lpcm;
        s.audioAttributes[1].hasMultichannelInfo = true;
        s.subpictureAttributesResult[2] = DvdResult::InvalidArgument;
        w << s;
    } else if (kind == QLatin1String("item")) {
        DvdItem item(DvdItem::AudioStream, 1);
        item.format = DvdAudioFormat::Dts;
        item.user = true;
        item.data = {1, 2, 3};
        w << item;
    } else if (kind == QLatin1String("audio")) {
        DvdAudioAttributes a;
        a.format = DvdAudioFormat::Mpeg2;
        a.hasMultichannelInfo = true;
        a.channels = 6;
        // The attribute answers begin with the call's result, which puts the attributes' first
        // field at offset 4.
        w << DvdResult::Ok << a;
    } else if (kind == QLatin1String("video")) {
        DvdVideoAttributes a;
        a.letterboxPermitted = true;
        a.filmMode = true;
        w << DvdResult::Ok << a;
    } else if (kind == QLatin1String("karaoke")) {
        DvdKaraokeAttributes a;
        a.duet = true;
        a.channelContents[3] = 0x80;
        w << DvdResult::Inhibited << a;
    } else if (kind == QLatin1String("texts")) {
        DvdTextLanguage language;
        language.language = 0x409;
        language.strings = {{0x30, u"Title"}};
        w << std::vector<DvdTextLanguage>{language};
    } else if (kind == QLatin1String("call")) {
        w << dvdwire::Op::PlayChapterInTitle << 1 << 2;
    }
    return w.Bytes();
}

// Reads `bytes` as an answer of `kind`; true when it was taken, and then written back to the
// very bytes read (every value has one encoding).
bool ReadAnswer(const QString& kind, const std::vector<std::uint8_t>& bytes, bool* same)
{
    // Reads all values without checking in between and asks the reader once at the end. After a
    // failure the values no longer matter, since the answer is refused as a whole.
    dvdwire::Reader in(bytes);
    dvdwire::Writer back;
    if (kind == QLatin1String("snapshot")) {
        DvdSnapshot s;
        in >> s;
        back << s;
    } else if (kind == QLatin1String("item")) {
        DvdItem item;
        in >> item;
        back << item;
    } else if (kind == QLatin1String("audio")) {
        DvdResult r{};
        DvdAudioAttributes a;
        in >> r >> a;
        back << r << a;
    } else if (kind == QLatin1String("video")) {
        DvdResult r{};
        DvdVideoAttributes a;
        in >> r >> a;
        back << r << a;
    } else if (kind == QLatin1String("karaoke")) {
        DvdResult r{};
        DvdKaraokeAttributes a;
        in >> r >> a;
        back << r << a;
    } else if (kind == QLatin1String("texts")) {
        std::vector<DvdTextLanguage> languages;
        in >> languages;
        back << languages;
    } else if (kind == QLatin1String("call")) {
        dvdwire::Op op{};
        int a = 0;
        int b = 0;
        in >> op >> a >> b;
        back << op << a << b;
    }
    *same = back.Bytes() == bytes;
    // Two conditions: Ok() catches a value that is bad or cut off, AtEnd() catches bytes left over
    // after a good one.
    return in.Ok() && in.AtEnd();
}

// `bytes` with the 32-bit number at `offset` replaced.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes, std::size_t offset,
                               std::uint32_t value)
{
    // Copies the number in the machine's own byte order. All four bytes must lie inside the
    // answer. `bytes` is a copy, so the caller's answer stays as it was.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}
std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> bytes, std::size_t offset,
                                   std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}
} // namespace

// Qt Test calls a function once for each row that the function of the same name ending in _data
// has added; the columns are fetched by name.
class TestDvdData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Line 21 byte pairs (hex, parity bits left off) and the caption on screen after them.
    void lineCaptions_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("shown");
        // Rows count from 0, so 14 is the bottom one of fifteen; -1 means that no caption is
        // shown.
        QTest::addColumn<int>("topRow");
        // 4849 is "HI" in ASCII. Until the end-of-caption code 142f arrives, the text waits in a
        // hidden buffer.
        QTest::newRow("pop-on loaded, not yet shown") << "1420 1420 1460 4849"
                                                      << "" << -1;
        QTest::newRow("pop-on shown at end of caption") << "1420 1420 1460 4849 142f 142f"
                                                        << "HI" << 14;
        QTest::newRow("erased") << "1420 1460 4849 142f 142c"
                                << "" << -1;
        // Control codes are sent twice for safety. 1421 is a backspace: taken once it turns "AB"
        // into "A", taken twice it would leave nothing.
        QTest::newRow("a control code's repeat is read once") << "1429 1460 4142 1421 1421"
                                                              << "A" << 14;
        // The indent comes back as four leading spaces, so Text() keeps a caption's horizontal
        // place.
        QTest::newRow("paint-on shows at once, on row 1 indented 4") << "1429 1152 4f4b"
                                                                     << "    OK" << 0;
        // The lines are "ON", "TW" and "TH", with 142d starting a new one. With two rows allowed,
        // "ON" rolls off the top, and the two that stay begin at row 13.
        QTest::newRow("roll-up of two rows keeps the last two") << "1425 4f4e 142d 5457 142d 5448"
                                                                << "TW\nTH" << 13;
        // 1137 is the music note. The extended character 1230 replaces the one before it, so the
        // "E" sent for simple decoders disappears and only the accented letter remains. The zero
        // after "E" is padding.
        QTest::newRow("special and extended characters") << "1429 1460 1137 4120 4500 1230"
                                                         << "\u266aA \u00c0" << 14;
        // 1c2c opens channel 2, so its erase code and the "BB" after it are ignored. 1472 returns
        // to channel 1 at column 4, which leaves two blanks between "AA" and "CC".
        QTest::newRow("channel 2 is not channel 1's") << "1429 1460 4141 1c2c 4242 1472 4343"
                                                      << "AA  CC" << 14;
    }
    void lineCaptions()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, shown);
        QFETCH(int, topRow);
        LineCaptions captions;
        for (const QString& pair : pairs.split(QLatin1Char(' '))) {
            const int value = pair.toInt(nullptr, 16);
            // The first byte of the pair is the high one: "1429" is fed as 0x14, then 0x29.
            captions.Feed(std::uint8_t(value >> 8), std::uint8_t(value));
        }
        QCOMPARE(captions.Text(), shown);
        QCOMPARE(captions.TopRow(), topRow);
    }

    void textTable()
    {
        const Bytes table = SampleTable();
        const std::vector<DvdTextLanguage> languages = ParseDvdText(table.data(), table.size());
        QCOMPARE(languages.size(), std::size_t(2));

        const DvdTextLanguage& en = languages[0];
        QCOMPARE(en.language, 0x0409u);
        QCOMPARE(en.characterSet, 0x01);
        // Structure markers count as strings of their own with empty text, so all five items come
        // back in stored order.
        QCOMPARE(en.strings.size(), std::size_t(5));
        const int types[] = {0x01, 0x30, 0x02, 0x39, 0x50};
        const char16_t* texts[] = {u"", u"Test disc", u"", u"Movie one", u"odd"};
        for (std::size_t i = 0; i < 5; ++i) {
            QCOMPARE(en.strings[i].type, types[i]);
            QVERIFY(en.strings[i].text == texts[i]);
        }

        const DvdTextLanguage& fr = languages[1];
        QCOMPARE(fr.language, 0x040Cu);
        QCOMPARE(fr.strings.size(), std::size_t(1));
        // The apostrophe has a byte other than zero in each half, so a wrong byte order or a text
        // read byte by byte would show here.
        QVERIFY(fr.strings[0].text == u"Disque d\u2019essai");
    }

    // Damage anywhere gives what was read before it, never a read outside the table.
    void damagedTextTable_data()
    {
        QTest::addColumn<int>("cut");  // bytes kept (-1: all)
        QTest::addColumn<int>("poke"); // offset to overwrite with 0xFF (-1: none)
        QTest::addColumn<int>("expected");
        // The table's header, two language entries, the unit's header, five item entries and five
        // texts with their zeros: 90 bytes. Cutting six bytes later keeps the first unit whole and
        // breaks the second.
        const int firstUnitEnd = 0x14 + 16 + 8 + 5 * 4 + 1 + 10 + 1 + 10 + 4;
        QTest::newRow("empty") << 0 << -1 << 0;
        QTest::newRow("header only") << 0x14 << -1 << 0;
        // The first unit begins at 0x24, so 0x30 keeps only twelve of its bytes.
        QTest::newRow("inside the first unit") << 0x30 << -1 << 0;
        QTest::newRow("inside the second unit") << firstUnitEnd + 6 << -1 << 1;
        // The pokes hit the highest byte of a big-endian offset. For the item row the text start
        // 0x001C becomes 0xFF1C, far beyond the 54 bytes of the unit. Damage to the second
        // language still leaves the first one readable.
        QTest::newRow("first unit pointer past the end") << -1 << 0x14 + 4 << 0;
        QTest::newRow("second unit pointer past the end") << -1 << 0x1C + 4 << 1;
        QTest::newRow("item pointer past the unit") << -1 << 0x24 + 8 + 2 << 0;
    }
    void damagedTextTable()
    {
        QFETCH(int, cut);
        QFETCH(int, poke);
        QFETCH(int, expected);
        Bytes table = SampleTable();
        if (poke >= 0)
            table[static_cast<std::size_t>(poke)] = 0xFF;
        if (cut >= 0)
            table.resize(static_cast<std::size_t>(cut));
        QCOMPARE(int(ParseDvdText(table.data(), table.size()).size()), expected);
    }

    // A table as large as its fields allow: 65,535 items in one unit (their starts inside the
    // pointer list), and 200 languages that all point at that unit. It is read in bounds.
    void hugeTextTable()
    {
        // The largest count that the 16-bit field can hold.
        constexpr unsigned kItems = 65535;
        Bytes unit(8 + 4 * std::size_t(kItems));
        Put16(unit, 0, kItems);
        for (std::size_t i = 0; i < kItems; ++i) {
            unit[8 + 4 * i + 1] = 0x30;
            // The starts run from 8 to 60,007 at most, so they fit in 16 bits and stay inside the
            // pointer list of 262,140 bytes.
            Put16(unit, 8 + 4 * i + 2, static_cast<unsigned>(8 + (i * 7) % 60000));
        }
        Put32(unit, 4, static_cast<std::uint32_t>(unit.size() - 1));
        std::vector<Language> languages(200, Language{"en", 0x01, {}});
        // Built with empty units first, to get the header and the 200 entries. The shared unit is
        // appended by hand afterwards, with its start put into each entry.
        Bytes table = Table(languages);
        const std::uint32_t unitStart = static_cast<std::uint32_t>(table.size());
        for (std::size_t i = 0; i < languages.size(); ++i)
            Put32(table, 0x14 + 8 * i + 4, unitStart);
        table.insert(table.end(), unit.begin(), unit.end());
        // Table() stored the last byte's offset without the shared unit, so it has to be written
        // again.
        Put32(table, 0x10, static_cast<std::uint32_t>(table.size() - 1));

        const std::vector<DvdTextLanguage> parsed = ParseDvdText(table.data(), table.size());
        QVERIFY(!parsed.empty());
        // The first language must be complete: the limits below may not shorten a single large
        // unit.
        QCOMPARE(parsed.front().strings.size(), std::size_t(kItems));
        std::size_t total = 0;
        for (const DvdTextLanguage& language : parsed)
            total += language.strings.size();
        // Taken literally, the table asks for 200 x 65,535, about 13 million strings. These limits
        // bound the memory that a small table can make the parser use.
        QVERIFY(parsed.size() <= 100);
        QVERIFY(total <= 2 * 65536);
    }

    void languageCodes_data()
    {
        // Two letters in one number, the first in the high byte: "en" is 0x656E. 0 is the answer
        // for a code that has no language.
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("lcid");
        QTest::newRow("en") << ('e' << 8 | 'n') << 0x0409u;
        QTest::newRow("de") << ('d' << 8 | 'e') << 0x0407u;
        QTest::newRow("fr") << ('f' << 8 | 'r') << 0x040Cu;
        QTest::newRow("ja") << ('j' << 8 | 'a') << 0x0411u;
        QTest::newRow("upper case") << ('E' << 8 | 'S') << 0x040Au;
        QTest::newRow("old Hebrew code") << ('i' << 8 | 'w') << 0x040Du;
        QTest::newRow("unknown") << ('x' << 8 | 'x') << 0u;
        QTest::newRow("unset") << 0xFFFF << 0u;
        QTest::newRow("zero") << 0 << 0u;
    }
    void languageCodes()
    {
        QFETCH(int, code);
        QFETCH(uint, lcid);
        QCOMPARE(LcidFromIso639(static_cast<std::uint16_t>(code)), lcid);
        // The way back is compared by language number, not by letters: the upper-case and the old
        // Hebrew code share their number with another spelling, which may be the one returned.
        if (lcid)
            QCOMPARE(LcidFromIso639(Iso639FromLcid(lcid)), lcid);
    }

    void languageNames_data()
    {
        QTest::addColumn<uint>("lcid");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("English (United Kingdom)")
            << 0x0809u << 50 << "English (United Kingdom)" << true;
        QTest::newRow("Spanish (Modern Sort)") << 0x0C0Au << 50 << "Spanish (Modern Sort)" << true;
        QTest::newRow("no language") << 0x0400u << 50 << "Unknown" << false;
        QTest::newRow("last row") << 0x0438u << 50 << "Faeroese" << true;
        // A row whose name does not fit is passed over.
        QTest::newRow("too long") << 0x0809u << 10 << "Unknown" << false;
        // The size includes the terminating zero: "Unknown" has seven letters and needs eight, so
        // the result stays empty.
        QTest::newRow("not even Unknown fits") << 0x0400u << 7 << "" << false;
    }
    void languageNames()
    {
        QFETCH(uint, lcid);
        QFETCH(int, size);
        QFETCH(QString, name);
        QFETCH(bool, found);
        const LanguageNameTable table;
        QString out;
        // The result and the text are separate: a failed lookup returns false and may still fill
        // in "Unknown".
        QCOMPARE(LookupLanguageName(table, lcid, &out, size), found);
        QCOMPARE(out, name);
    }
    // These names give the language without its country, unlike the table's rows above. Number 0
    // has none.
    void systemLanguageNames()
    {
        QCOMPARE(SystemLanguageName(0x0409), QStringLiteral("English"));
        QCOMPARE(SystemLanguageName(0x040C), QStringLiteral("French"));
        QCOMPARE(SystemLanguageName(0), QString());
    }

    void informationTexts()
    {
        // Texts after their type; markers of structure alone; unknown types named so.
        std::vector<DvdTextString> strings(3);
        strings[0].type = 0x30;
        strings[0].text = u"Our Film";
        strings[1].type = 0x02;
        strings[1].text = u"ignored";
        strings[2].type = 0x50;
        strings[2].text = u"x";
        // The second string shows the marker rule: its own text is dropped, but the blank after
        // the name stays.
        QCOMPARE(TextInfoText(strings),
                 QStringLiteral("General_name Our Film\nStruct_Title \nUnknown x\n"));

        DvdAudioAttributes audio;
        audio.applicationMode = 1;
        audio.format = DvdAudioFormat::Ac3;
        audio.channels = 2;
        audio.frequency = 48000;
        audio.language = 0x0409;
        audio.languageExtension = 7;
        DvdKaraokeAttributes karaoke;
        karaoke.version = 1;
        karaoke.duet = true;
        karaoke.channelAssignment = 3;
        karaoke.contentsAvailable = true;
        // Two bits are set, so channel 1 gets two names. Channel 0 has no bits and is listed with
        // nothing after its colon.
        karaoke.channelContents[1] = 0x11;
        const QString text = AudioAttributesText(audio, &karaoke);
        QVERIFY(text.startsWith(QLatin1String("Audio Attributes :\n\nAudio Application Mode "
                                              "=DVD_AudioMode_Karaoke\nAudio Format = "
                                              "DVD_AudioFormat_AC3\n")));
        // The language is printed in decimal: 0x0409 is 1033. The extension 7 set above has no
        // name and comes out as UNKNOWN.
        QVERIFY(text.contains(QLatin1String("Language Code LCID = 1033\n")));
        QVERIFY(text.contains(QLatin1String("Language Code Extension = UNKNOWN\n")));
        QVERIFY(text.contains(QLatin1String("\nKaraoke Attributes :\n\nVersion = 1\n")));
        QVERIFY(
            text.contains(QLatin1String("Duet = true\nChannelAssignment = DVD_Assignment_LRM\n")));
        QVERIFY(text.endsWith(QLatin1String(
            "\nChannel contents:\n\nChannel 0:\nChannel 1: GuideVocal1 GuideMelodyA\n")));
        // Without channel contents the list is left out.
        karaoke.contentsAvailable = false;
        QVERIFY(!AudioAttributesText(audio, &karaoke).contains(QLatin1String("Channel contents")));

        // `language` is not set here, which brings the line about the failed lookup into the
        // expected text.
        DvdSubpictureAttributes subpicture;
        subpicture.type = 1;
        subpicture.languageExtension = 9;
        QCOMPARE(SubpictureAttributesText(subpicture),
                 QStringLiteral("SubPicture Attributes:\n\nSubpicture Type = DVD_SPType_Language\n"
                                "Subpicture Coding Mode = DVD_SPCoding_RunLength\n"
                                "GetLocaleInfo Failed !!!\n"
                                "Language Code Extension = DVD_SP_EXT_Forced\n"));
    }

    void bookmarkRecord()
    {
        DvdBookmarkState state;
        // The formula gives neighbouring bytes different values, so bytes that were shifted or
        // swapped would be noticed.
        for (std::size_t i = 0; i < state.discId.size(); ++i)
            state.discId[i] = static_cast<std::uint8_t>(i * 7 + 1);
        state.title = 2;
        state.chapter = 3;
        state.cell = 4;
        // Two hours at 90,000 ticks a second, and 12,345 more: 648,012,345.
        state.ticks = 90000LL * 3600 * 2 + 12345;
        state.angle = 2;
        state.audio = 1;
        state.subpicture = 5;
        state.subpictureShown = true;
        const std::vector<std::uint8_t> bytes = EncodeBookmarkState(state);

        DvdBookmarkState back;
        QVERIFY(DecodeBookmarkState(bytes.data(), bytes.size(), back));
        QVERIFY(back.discId == state.discId);
        QCOMPARE(back.title, 2);
        QCOMPARE(back.chapter, 3);
        QCOMPARE(back.cell, 4);
        QCOMPARE(back.ticks, state.ticks);
        QCOMPARE(back.angle, 2);
        QCOMPARE(back.audio, 1);
        QCOMPARE(back.subpicture, 5);
        QVERIFY(back.subpictureShown);

        // Every single damaged byte is noticed, and so is a short or long record.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::vector<std::uint8_t> damaged = bytes;
            // XOR with a value other than zero changes the byte whatever it held, so no round
            // tests an intact record by accident.
            damaged[i] ^= 0x5A;
            QVERIFY2(!DecodeBookmarkState(damaged.data(), damaged.size(), back),
                     qPrintable(QStringLiteral("byte %1").arg(i)));
        }
        QVERIFY(!DecodeBookmarkState(bytes.data(), bytes.size() - 1, back));
        std::vector<std::uint8_t> longer = bytes;
        longer.push_back(0);
        QVERIFY(!DecodeBookmarkState(longer.data(), longer.size(), back));
        // No data at all must be refused without reading through the null pointer.
        QVERIFY(!DecodeBookmarkState(nullptr, 0, back));

        // A well-formed record of an impossible place is refused too.
        state.title = 0;
        // Encoded anew from the changed state, so the record itself is intact and the refusal must
        // come from title 0.
        const std::vector<std::uint8_t> noTitle = EncodeBookmarkState(state);
        QVERIFY(!DecodeBookmarkState(noTitle.data(), noTitle.size(), back));
    }

    // What the disc's reader answers is read value by value: a bool that is neither 0 nor 1, an
    // enumeration's unknown number, a rate that is not a number, a count or length past the
    // answer's end, or a cut answer is refused as a whole (the player then counts the call as
    // failed and keeps the snapshot it had). Valid answers are read back to the same bytes.
    void helperAnswersAreChecked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::vector<std::uint8_t>>("bytes");
        QTest::addColumn<bool>("taken");
        const QString kinds[] = {"snapshot", "item", "audio", "video", "karaoke", "texts", "call"};
        for (const QString& kind : kinds) {
            QTest::addRow("%s: valid", qPrintable(kind)) << kind << ValidAnswer(kind) << true;
            std::vector<std::uint8_t> cut = ValidAnswer(kind);
            // Without its last byte an answer breaks off inside its final value, whichever kind it
            // is.
            cut.pop_back();
            QTest::addRow("%s: cut short", qPrintable(kind)) << kind << cut << false;
            std::vector<std::uint8_t> longer = ValidAnswer(kind);
            longer.push_back(0);
            QTest::addRow("%s: a byte too many", qPrintable(kind)) << kind << longer << false;
        }
        const auto snapshot = ValidAnswer("snapshot");
        // version 4, domain 4, title 4, chapter 4, time 4, rate 8, total's result 4, ...
        QTest::newRow("snapshot: domain 99")
            << QStringLiteral("snapshot") << With(snapshot, 4, 99) << false;
        std::vector<std::uint8_t> nan = snapshot;
        const double notANumber = std::numeric_limits<double>::quiet_NaN();
        // The rate follows five numbers of four bytes, so it starts at 20. It takes eight, which
        // puts the total's result at 28.
        std::memcpy(nan.data() + 20, &notANumber, sizeof notANumber);
        QTest::newRow("snapshot: rate not a number") << QStringLiteral("snapshot") << nan << false;
        QTest::newRow("snapshot: result 77")
            << QStringLiteral("snapshot") << With(snapshot, 28, 77) << false;
        // ..., total 4, titles 4, buttons 4, button 4, restrictions 4, audio's result 4, audio:
        // count 4, current 4, disabled 1.
        QTest::newRow("snapshot: bool 7")
            << QStringLiteral("snapshot") << WithByte(snapshot, 64, 7) << false;
        const auto item = ValidAnswer("item");
        QTest::newRow("item: kind 99") << QStringLiteral("item") << With(item, 0, 99) << false;
        // All bits set is -1 as a signed number, so the check needs a lower limit as well as an
        // upper one.
        QTest::newRow("item: format -1")
            << QStringLiteral("item") << With(item, 12, 0xFFFFFFFFu) << false;
        // The item ends with a four-byte length and its three data bytes, so the length sits seven
        // bytes before the end. It now claims about two billion bytes where three follow.
        QTest::newRow("item: data longer than the answer")
            << QStringLiteral("item") << With(item, item.size() - 7, 0x7FFFFFFF) << false;
        // The result fills the first four bytes, so the offsets of the audio and video rows
        // include it.
        QTest::newRow("audio: format 42")
            << QStringLiteral("audio") << With(ValidAnswer("audio"), 8, 42) << false;
        QTest::newRow("video: bool 2")
            << QStringLiteral("video") << WithByte(ValidAnswer("video"), 4, 2) << false;
        QTest::newRow("karaoke: result 6")
            << QStringLiteral("karaoke") << With(ValidAnswer("karaoke"), 0, 6) << false;
        // The count comes first. Only one language follows it, so it cannot be believed before it
        // is held against the bytes that are left.
        QTest::newRow("texts: a billion languages")
            << QStringLiteral("texts") << With(ValidAnswer("texts"), 0, 1000000000) << false;
        // Numbers below and above the known operations are both refused.
        QTest::newRow("call: operation 0")
            << QStringLiteral("call") << With(ValidAnswer("call"), 0, 0) << false;
        QTest::newRow("call: operation 999")
            << QStringLiteral("call") << With(ValidAnswer("call"), 0, 999) << false;
    }
    void helperAnswersAreChecked()
    {
        QFETCH(QString, kind);
        QFETCH(std::vector<std::uint8_t>, bytes);
        QFETCH(bool, taken);
        bool same = false;
        QCOMPARE(ReadAnswer(kind, bytes, &same), taken);
        // Only an accepted answer has to come back to the same bytes; for a refused one the
        // written copy means nothing.
        if (taken)
            QVERIFY(same);
    }

    void timecodes_data()
    {
        QTest::addColumn<qlonglong>("ticks");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0LL << 25 << QStringLiteral("0:0:0:0");
        // 3,661 seconds are 1:1:1. The half second is 12.5 frames at 25 a second, and the part of
        // a frame is dropped, giving 12.
        QTest::newRow("PAL half second")
            << 90000LL * 3661 + 45000 << 25 << QStringLiteral("1:1:1:12");
        // 88,500 of 90,000 ticks are 29.5 frames at 30 a second, so the frame is 29 and the
        // seconds do not move on to 60.
        QTest::newRow("NTSC") << 90000LL * 59 + 88500 << 30 << QStringLiteral("0:0:59:29");
        // A time before the start is taken as the start.
        QTest::newRow("negative") << -5LL << 25 << QStringLiteral("0:0:0:0");
    }
    void timecodes()
    {
        QFETCH(qlonglong, ticks);
        QFETCH(int, fps);
        QFETCH(QString, expected);
        const DvdTimecode t = TimecodeFromTicks(ticks, fps);
        QCOMPARE(
            QStringLiteral("%1:%2:%3:%4").arg(t.hours).arg(t.minutes).arg(t.seconds).arg(t.frames),
            expected);
        // Back to ticks: the same time to within one frame.
        const std::int64_t back = TicksFromTimecode(t, fps);
        // Frames are rounded down, so the way back is never later than the original and loses less
        // than one frame. In the PAL row frame 12 gives 43,200 ticks, 1,800 short of 45,000, where
        // one frame is 3,600. max() treats the negative row as 0.
        QVERIFY(back <= std::max<qlonglong>(ticks, 0));
        QVERIFY(std::max<qlonglong>(ticks, 0) - back < 90000 / fps);
    }
};

MARVOLIN_TEST_MAIN(TestDvdData)
#include "tst_dvddata.moc"
