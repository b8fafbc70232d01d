/*
 * Checks how a skin's text file becomes the entries that controls are made from, without showing a
 * window. ProfileFile finds sections and keys, NextField and the field readers take a value line
 * apart, the entry readers build one button, label, slider or progress bar from it, and
 * ReadSkinDescription puts the whole together. CommandFromSkinName then turns a control's name
 * into a command number, and PicturePath finds the picture files beside the skin. The tests pin
 * down the forgiving cases: short lines, missing keys, numbers out of range and names in other
 * capitals. They share just a temporary folder.
 */
#include "platform/Commands.h"
#include "skin/ProfileFile.h"
#include "skin/SkinFile.h"
#include "skin/SkinWindow.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

class TestSkinFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mDir;
    // Writes a file into the shared folder and gives its path, or an empty string if it cannot be
    // opened. Without a name each call overwrites the same skin.ini, so a test has to be done with
    // one text before it writes the next.
    QString Write(const QByteArray& text, const QString& name = QStringLiteral("skin.ini"))
    {
        const QString path = mDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // The file object closes at the end of this function, so the text is on disk before the
        // caller opens the path.
        file.write(text);
        return path;
    }

private Q_SLOTS:
    void profileReader()
    {
        // One text with many oddities: a byte order mark, a comment, CRLF line ends, mixed
        // capitals, blanks around a value, an empty value, a section given twice and a line
        // without an equals sign.
        const ProfileFile file(
            Write("\xEF\xBB\xBF; a comment\r\n[Background]\r\n  MAIN =  a b.bmp  \r\n"
                  "mask=\r\n[button]\r\n3=x\r\nOther=y\r\n1=z\r\n[BUTTON]\r\n2=w\r\n"
                  "[Empty]\r\nnot a key line\r\n"));
        // Section and key are found whatever their capitals. The blanks around the value go, the
        // one inside it stays.
        QCOMPARE(file.GetString(QStringLiteral("BACKGROUND"), QStringLiteral("Main"),
                                QStringLiteral("d")),
                 QStringLiteral("a b.bmp"));
        // A key that is there with nothing after it gives an empty string; the default is for a
        // key or section that is missing.
        QCOMPARE(file.GetString(QStringLiteral("background"), QStringLiteral("MASK"),
                                QStringLiteral("d")),
                 QString());
        QCOMPARE(file.GetString(QStringLiteral("BACKGROUND"), QStringLiteral("Over"),
                                QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(
            file.GetString(QStringLiteral("NOPE"), QStringLiteral("Main"), QStringLiteral("d")),
            QStringLiteral("d"));
        // Starts with an entry in it to show that GetKeys replaces the list and does not add to
        // it.
        QStringList keys{QStringLiteral("stale")};
        QVERIFY(file.GetKeys(QStringLiteral("BUTTON"), keys));
        // The keys of [button] and [BUTTON] come as one section, in the order of the file and not
        // sorted.
        QCOMPARE(keys, (QStringList{QStringLiteral("3"), QStringLiteral("Other"),
                                    QStringLiteral("1"), QStringLiteral("2")}));
        // A line without an equals sign is no key. A section left without keys gives false, and
        // the list is emptied as well.
        QVERIFY(!file.GetKeys(QStringLiteral("Empty"), keys));
        QVERIFY(keys.isEmpty());

        const ProfileFile missing(mDir.filePath(QStringLiteral("nothing.ini")));
        QVERIFY(!missing.GetKeys(QStringLiteral("BUTTON"), keys));
        QCOMPARE(missing.GetString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("c")),
                 QStringLiteral("c"));

        // A named pipe and a link to an endless device read like a missing file, at once
        // (opening the pipe waited for a writer for good; the device was read until memory
        // ran out).
        const QString pipe = mDir.filePath(QStringLiteral("pipe.ini"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString zero = mDir.filePath(QStringLiteral("zero.ini"));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        for (const QString& path : {pipe, zero}) {
            const ProfileFile odd(path);
            QVERIFY(!odd.GetKeys(QStringLiteral("BUTTON"), keys));
        }
    }

    void profileLimits()
    {
        QByteArray text = "[S]\nlong=" + QByteArray(3000, 'v') + "\n";
        // 4000 keys of four characters: 5 characters each in the listing, so 3276 fit.
        for (int i = 0; i < 4000; ++i)
            text += "k" + QByteArray::number(i).rightJustified(3, '0').right(3) + "=1\n";
        const ProfileFile file(Write(text));
        // A value is cut to 2047 characters, here from 3000.
        QCOMPARE(file.GetString(QStringLiteral("S"), QStringLiteral("long"), {}).size(), 2047);
        QStringList keys;
        // The names repeat after k999, since just the last three digits of the number are used.
        // The listing keeps such repeats: with each name listed once there would be 1001 keys.
        file.GetKeys(QStringLiteral("S"), keys);
        // The key "long" takes 5 characters with its end mark, which leaves 16383 - 1 - 5 = 16377.
        // Divided by 5 that is 3275 whole keys, and with "long" 3276.
        QCOMPARE(keys.size(), 1 + (16383 - 1 - 5) / 5);
    }

    // A row may expect more fields than its line has; the extra ones show what further calls give
    // once the line has run out.
    void nextField_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << QStringLiteral("a,b,c") << QStringList{"a", "b", "c", "c"};
        QTest::newRow("blank before comma stays")
            << QStringLiteral("a ,b") << QStringList{"a ", "b", "b"};
        QTest::newRow("blank after comma goes")
            << QStringLiteral("a,   b ,c") << QStringList{"a", "b ", "c"};
        QTest::newRow("empty fields") << QStringLiteral("a,,b") << QStringList{"a", "", "b"};
        QTest::newRow("last field repeats")
            << QStringLiteral("x,5") << QStringList{"x", "5", "5", "5"};
        // The comma opens one more field, an empty one, and it is this empty field that repeats.
        QTest::newRow("trailing comma") << QStringLiteral("x,") << QStringList{"x", "", ""};
    }
    // NextField takes the field it returns off the front of line, so the calls build on each other
    // and their order matters. The last field is not used up.
    void nextField()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        for (const QString& expected : fields)
            QCOMPARE(NextField(line), expected);
    }

    void fieldKinds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("integer");
        QTest::newRow("digits") << QStringLiteral("42") << 42;
        // Leading blanks are skipped, a sign is taken, and reading stops at the first character
        // that is not a digit.
        QTest::newRow("blanks and sign") << QStringLiteral("  -17px") << -17;
        QTest::newRow("plus") << QStringLiteral("+8") << 8;
        QTest::newRow("no digits") << QStringLiteral("abc") << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("trailing text") << QStringLiteral("12,5") << 12;
        // A number too large for an int stops at INT_MAX and does not wrap round.
        QTest::newRow("huge") << QStringLiteral("99999999999") << INT_MAX;
    }
    void fieldKinds()
    {
        QFETCH(QString, field);
        QFETCH(int, integer);
        QCOMPARE(FieldInteger(field), integer);
    }

    void colourAndLetter()
    {
        // Red is the lowest byte: 11323177 is 0xACC729, so red is 0x29, green 0xC7 and blue 0xAC.
        // In the same way 255 is pure red.
        QCOMPARE(FieldColour(QStringLiteral("11323177")), QColor(0x29, 0xC7, 0xAC));
        QCOMPARE(FieldColour(QStringLiteral("255")), QColor(255, 0, 0));
        // Just the first character counts, and its capitals matter. An empty field matches no
        // letter.
        QVERIFY(FieldLetter(QStringLiteral("Hx"), 'H'));
        QVERIFY(!FieldLetter(QStringLiteral("h"), 'H'));
        QVERIFY(!FieldLetter(QString(), 'H'));
    }

    void readRect()
    {
        QString line = QStringLiteral("10, 20 ,30,40,rest");
        // The order is left, top, width, height. Four fields are taken off the line, so the caller
        // can go on reading at what follows.
        QCOMPARE(ReadRect(line), QRect(10, 20, 30, 40));
        QCOMPARE(line, QStringLiteral("rest"));
    }

    // A text line that ends after its colour repeats the colour into its rectangle: the
    // rectangle and the cell height stay within what a window can show.
    void numbersAreBounded()
    {
        // The line ends at its colour, 1132317, which is then read four more times for the
        // rectangle. The height field before it is 99999999.
        const LabelEntry label =
            ReadLabelEntry(QStringLiteral("ID_SONG_NAME,Face,T,F,99999999,1132317"));
        // Positions stop at 32767 and sizes at 16384, so the right and bottom edges still fit
        // easily into an int.
        QCOMPARE(label.rect, QRect(32767, 32767, 16384, 16384));
        QCOMPARE(label.height, 1024);
        QString line = QStringLiteral("-99999999999,5,-99999999999,7");
        // The limits hold below zero too. A negative width is bounded but stays negative.
        QCOMPARE(ReadRect(line), QRect(-32767, 5, -16384, 7));
        // The font for the largest cell is made without overflow.
        QVERIFY(SkinLabelFont(QStringLiteral("DejaVu Sans"), 1024, false, false).pixelSize() > 0);
        QVERIFY(SkinLabelFont(QStringLiteral("DejaVu Sans"), -1024, false, false).pixelSize() > 0);
    }

    void shortLinesRepeatTheirLastField()
    {
        // The rectangle uses up the last field, 24, so the tooltip reads 24 again. So does the
        // field for the fixed look, which is not T and leaves it off.
        const ButtonEntry button = ReadButtonEntry(QStringLiteral("ID_PLAYBACK_PLAY,1,2,3,24"));
        QCOMPARE(button.rect, QRect(1, 2, 3, 24));
        QCOMPARE(button.tooltip, QStringLiteral("24"));
        QVERIFY(!button.fixedLook);

        const LabelEntry label =
            ReadLabelEntry(QStringLiteral("ID_SONG_NAME,Face,T,F,12,255,1,2,3,17"));
        QCOMPARE(label.text, QStringLiteral("17"));
        // The style fields are T and F, and both bold and italic come out true, so an F is not a
        // plain no here.
        QVERIFY(label.bold);
        QVERIFY(label.italic);
        QCOMPARE(label.height, 12);
        QCOMPARE(label.colour, QColor(255, 0, 0));

        // The height 12 is the last field and is read again as the direction, which is not H, and
        // as the maximum.
        const SliderEntry slider = ReadSliderEntry(QStringLiteral("S,t.bmp,u.bmp,5,6,100,12"));
        QVERIFY(!slider.horizontal);
        QCOMPARE(slider.maximum, 12);
        QCOMPARE(slider.rect, QRect(5, 6, 100, 12));

        // A progress bar has its tooltip before the rectangle, where a button has it after.
        const ProgressEntry bar = ReadProgressEntry(QStringLiteral("P,tip,1,2,3,4,H"));
        QVERIFY(bar.horizontal);
        QCOMPARE(bar.tooltip, QStringLiteral("tip"));
    }

    void entryFields()
    {
        // The blank before the comma stays in the name, and the command table wants an exact
        // match, so this button gets no command.
        const ButtonEntry fixed = ReadButtonEntry(QStringLiteral("ID_FILE_EXIT ,1,2,3,4,Exit,T"));
        QCOMPARE(fixed.name, QStringLiteral("ID_FILE_EXIT "));
        QCOMPARE(CommandFromSkinName(fixed.name), 0);
        QVERIFY(fixed.fixedLook);
        QVERIFY(!ReadButtonEntry(QStringLiteral("B,1,2,3,4,tip,t")).fixedLook);
        QVERIFY(!ReadSliderEntry(QStringLiteral("S,a,b,1,2,3,4,h,100,0")).horizontal);
        QVERIFY(ReadSliderEntry(QStringLiteral("S,a,b,1,2,3,4,H,100,0")).horizontal);
        // A face name is cut to 31 characters, here from 40.
        QCOMPARE(ReadLabelEntry(QStringLiteral("L,") + QString(40, QLatin1Char('f')) +
                                QStringLiteral(",N,N,9,0,1,2,3,4,t,0"))
                     .face.size(),
                 31);
        // Only 255 characters of a value line are looked at.
        const QString longLine = QStringLiteral("B,1,2,3,4,") + QString(300, QLatin1Char('x'));
        // The part before the tooltip, "B,1,2,3,4,", takes 10 of the 255 characters and leaves 245
        // for it.
        QCOMPARE(ReadButtonEntry(longLine).tooltip.size(), 255 - 10);
    }

    void numberedSections()
    {
        const ProfileFile file(
            Write("[BUTTON]\n1=A\n3=C\n[TEXTINFO]\n1=A\n2=B\n5=E\n[TRACKBARINFO]\n01=X\nfoo=Y\n"
                  "[PROGRESSINFO]\n1=A\n2=\n3=C\n"));
        // The numbers have to run on from 1. There is no key 2 here, so entry 3 is not reached.
        QCOMPARE(ReadNumberedSection(file, QStringLiteral("BUTTON")), std::vector<QString>{"A"});
        QCOMPARE(ReadNumberedSection(file, QStringLiteral("TEXTINFO")),
                 (std::vector<QString>{"A", "B"}));
        // Keys are compared as text: 01 is not 1, so the section gives nothing.
        QCOMPARE(ReadNumberedSection(file, QStringLiteral("TRACKBARINFO")), std::vector<QString>{});
        // The empty entry makes no control; the one after it still gets the next number.
        QCOMPARE(ReadNumberedSection(file, QStringLiteral("PROGRESSINFO")),
                 (std::vector<QString>{"A", "C"}));
    }

    void backgroundFallbacks()
    {
        const SkinBackground missing =
            ReadBackground(ProfileFile(Write("[BACKGROUND]\nMain=m.bmp\n")));
        // A picture whose key is missing falls back to the main picture.
        QCOMPARE(missing.mask, QStringLiteral("m.bmp"));
        QCOMPARE(missing.over, QStringLiteral("m.bmp"));
        QCOMPARE(missing.selected, QStringLiteral("m.bmp"));
        QCOMPARE(missing.disabled, QStringLiteral("m.bmp"));
        const SkinBackground empty =
            ReadBackground(ProfileFile(Write("[BACKGROUND]\nMain=m.bmp\nMask=\nOver=o.bmp\n")));
        // Mask is given but empty, and that stays empty: a skin can do without a mask in this way,
        // which leaving the key out would not do.
        QCOMPARE(empty.mask, QString());
        QCOMPARE(empty.over, QStringLiteral("o.bmp"));
        // The fallback is Main, even where an Over picture is given.
        QCOMPARE(empty.disabled, QStringLiteral("m.bmp"));
    }

    void pictureLocations()
    {
        QDir(mDir.path()).mkpath(QStringLiteral("sub/Pics"));
        // An empty file is enough, as PicturePath looks for the name and does not read the
        // picture.
        QFile(mDir.filePath(QStringLiteral("sub/Pics/Main.BMP"))).open(QIODevice::WriteOnly);
        const QString skin = mDir.filePath(QStringLiteral("sub/skin.ini"));
        QCOMPARE(SkinFolder(skin), mDir.path() + QStringLiteral("/sub/"));
        QCOMPARE(SkinFolder(QStringLiteral("/skin.ini")), QStringLiteral("/"));
        // A relative skin path is taken from the current directory, so the folder comes out
        // absolute.
        QCOMPARE(SkinFolder(QStringLiteral("rel/skin.ini")),
                 QDir::currentPath() + QStringLiteral("/rel/"));
        QCOMPARE(PicturePath(skin, QStringLiteral("Pics/Main.BMP")),
                 mDir.path() + QStringLiteral("/sub/Pics/Main.BMP"));
        // Made on a system that ignores case: found in other capitals.
        QCOMPARE(PicturePath(skin, QStringLiteral("pics/main.bmp")),
                 mDir.path() + QStringLiteral("/sub/Pics/Main.BMP"));
        // With no match in any capitals the path comes back as it was asked for, so a later
        // message can name the file the skin wanted.
        QCOMPARE(PicturePath(skin, QStringLiteral("pics/none.bmp")),
                 mDir.path() + QStringLiteral("/sub/pics/none.bmp"));
        // Made on Windows: a backslash between folders.
        QCOMPARE(PicturePath(skin, QStringLiteral("pics\\main.bmp")),
                 mDir.path() + QStringLiteral("/sub/Pics/Main.BMP"));
        QCOMPARE(PicturePath(skin, QStringLiteral(".\\Pics\\Main.BMP")),
                 mDir.path() + QStringLiteral("/sub/./Pics/Main.BMP"));
        // A name with a backslash that is there as written is taken as it stands.
        QFile(mDir.filePath(QStringLiteral("sub/odd\\name.bmp"))).open(QIODevice::WriteOnly);
        QCOMPARE(PicturePath(skin, QStringLiteral("odd\\name.bmp")),
                 mDir.path() + QStringLiteral("/sub/odd\\name.bmp"));
        // Nothing matches with the backslash turned either, so the name keeps it.
        QCOMPARE(PicturePath(skin, QStringLiteral("pics\\none.bmp")),
                 mDir.path() + QStringLiteral("/sub/pics\\none.bmp"));
    }

    void commandTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("command");
        // The numbers are part of what is tested. Two names may share one: TEXT_POS and
        // ID_CHANGE_SKIN both give 12. The last four rows give 0, for other capitals, a blank at
        // the end, an empty name and a name not in the table.
        const std::pair<const char*, int> rows[] = {
            {"ID_PLAYBACK_PLAY", 40003},
            {"ID_FILE_SELECTDISC", 40018},
            {"ID_PLAYBACK_STOP", 40005},
            {"ID_PLAYBACK_NEXTCHAPTER", 40008},
            {"ID_PLAYBACK_PREVIOUSCHAPTER", 40009},
            {"ID_PLAYBACK_PAUSE", 40004},
            {"ID_FILE_EXIT", 40002},
            {"ID_BUTTON_MINIMIZE", 8},
            {"BUTTON_PLAYLIST", 9},
            {"BUTTON_NEXTTRACK", 16},
            {"BUTTON_PREVTRACK", 17},
            {"ID_SONG_NAME", 10},
            {"ID_PLAYBACK_TIME", 11},
            {"TEXT_POS", 12},
            {"TEXT_HINT", 13},
            {"TRACKBAR_VOLUME", 14},
            {"TRACKBAR_POS", 15},
            {"ID_JUMP_FORWARD", 40061},
            {"ID_JUMP_BACKWARD", 40062},
            {"IDC_BUTTON_CLOSE_PLAYLIST", 1051},
            {"IDC_BUTTON1_FILELIST_LOOP", 1050},
            {"IDC_SLIDER1_PLAYBACK_POSITION", 1039},
            {"IDC_SLIDER1_VOLUME", 1038},
            {"ID_PLAYBACK_STATUS", 18},
            {"ID_PLAY_DISK", 40051},
            {"ID_OPEN_PLAYLIST", 40079},
            {"ID_FILE_EJECT", 40049},
            {"ID_CHANGE_SKIN", 12},
            {"ID_SETUP", 40080},
            {"ID_WEBSITE", 40081},
            {"ID_POPUP_HELP", 40082},
            {"id_playback_play", 0},
            {"ID_PLAYBACK_PLAY ", 0},
            {"", 0},
            {"ID_ABOUT", 0},
        };
        for (const auto& row : rows)
            QTest::newRow(row.first[0] ? row.first : "empty")
                << QString::fromLatin1(row.first) << row.second;
    }
    void commandTable()
    {
        QFETCH(QString, name);
        QFETCH(int, command);
        QCOMPARE(CommandFromSkinName(name), command);
    }

    void wholeDescription()
    {
        const QString path =
            Write("[BACKGROUND]\nMain=m.bmp\n[BUTTON]\n1=ID_PLAYBACK_PLAY,1,2,3,4,Play,F\n"
                  "2=ID_PLAYBACK_PLAY,5,6,7,8,Again,T\n[TEXTINFO]\n1=TEXT_HINT,Sans,N,N,10,0,1,1,"
                  "50,10,hi,0\n"
                  "[TRACKBARINFO]\n1=IDC_SLIDER1_VOLUME,t.bmp,d.bmp,0,0,100,10,H,100,0\n"
                  "[PROGRESSINFO]\n1=P,tip,0,0,10,10,H\n");
        const SkinDescription skin = ReadSkinDescription(ProfileFile(path));
        // Both entries are kept though they have the same name; a name need not be unique in its
        // section.
        QCOMPARE(skin.buttons.size(), size_t(2));
        QCOMPARE(skin.buttons[1].tooltip, QStringLiteral("Again"));
        // at() throws on an empty list, where the plain index would read past its end.
        QCOMPARE(skin.labels.at(0).text, QStringLiteral("hi"));
        QCOMPARE(skin.sliders.at(0).maximum, 100);
        QCOMPARE(skin.progressBars.at(0).name, QStringLiteral("P"));
    }

    // The default skin has buttons for the disc's menu and for mute, with their hints, and every
    // button of it gives a command.
    void defaultSkinButtons_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("normal") << QStringLiteral("skin1.ini");
        QTest::newRow("small") << QStringLiteral("small.ini");
    }
    void defaultSkinButtons()
    {
        QFETCH(QString, file);
        // MARVOLIN_SOURCE_DIR has to name the source tree. If it is not set, the path begins at
        // /skin/, no buttons are read and the last check fails.
        const SkinDescription skin = ReadSkinDescription(ProfileFile(
            QFile::decodeName(qgetenv("MARVOLIN_SOURCE_DIR")) + QStringLiteral("/skin/") + file));
        QStringList found;
        for (const ButtonEntry& button : skin.buttons) {
            QVERIFY2(CommandFromSkinName(button.name) != 0, qPrintable(button.name));
            if (button.name == QLatin1String("ID_AUDIO_MUTE") ||
                button.name == QLatin1String("ID_DVD_ROOTMENU"))
                found << button.name + QLatin1Char('=') + button.tooltip;
        }
        // The order counts too: the mute button comes before the disc menu's in both files.
        QCOMPARE(found, (QStringList{QStringLiteral("ID_AUDIO_MUTE=Mute"),
                                     QStringLiteral("ID_DVD_ROOTMENU=Disc menu")}));
    }
};

MARVOLIN_TEST_MAIN(TestSkinFile)
#include "tst_skinfile.moc"
