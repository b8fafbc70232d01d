/*
 * Turns the text of a skin's INI file into a SkinDescription, and resolves the picture and control
 * names found in it. Entries are comma-separated lines taken apart from left to right: NextField
 * removes each field from the front of the caller's string, so the order of calls in a reader is
 * the file format, and an unneeded field must still be read to get past it. ReadSkinDescription
 * ties it together, reading the background first and then one numbered section for each kind of
 * control.
 */
#include "skin/SkinFile.h"

#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "skin/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcSkinFile, "marvolin.skin.file")

QString NextField(QString& line)
{
    const int comma = line.indexOf(QLatin1Char(','));
    // The last field is returned without being removed, so further calls repeat it: "5,7" gives
    // "5", "7", "7" and so on. Readers therefore never run out of fields on a short line.
    if (comma < 0)
        return line;
    const QString field = line.left(comma);
    // Trimming the rest removes blanks after a comma; blanks before a comma stay at the end of the
    // field.
    line = line.mid(comma + 1).trimmed();
    return field;
}

int FieldInteger(const QString& field)
{
    // Reads a leading number and ignores what follows: "12px" gives 12, and a field without digits
    // gives 0.
    int i = 0;
    const int n = field.size();
    while (i < n && (field[i] == QLatin1Char(' ') || field[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (field[i] == QLatin1Char('+') || field[i] == QLatin1Char('-'))) {
        negative = field[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < n && field[i] >= QLatin1Char('0') && field[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (field[i].unicode() - '0');
        // The cap is 2147483648, one above INT_MAX, so that a minus sign can still give the lowest
        // int exactly. Capping at each digit also keeps the long long from overflowing, however
        // many digits come.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturate, keep reading digits
    }
    if (negative)
        value = -value;
    // Without a minus sign the cap itself does not fit an int and comes down to 2147483647.
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

QColor FieldColour(const QString& field)
{
    // Red is in the lowest byte: 255 is pure red, and 16711680 (0xFF0000) is pure blue. Bits above
    // the lowest 24 are ignored.
    const unsigned value = static_cast<unsigned>(FieldInteger(field));
    return QColor(value & 0xFFu, (value >> 8) & 0xFFu, (value >> 16) & 0xFFu);
}

bool FieldLetter(const QString& field, char letter)
{
    // Only the first character counts, and its case matters: "T" and "True" match 'T', "true" does
    // not.
    return !field.isEmpty() && field.at(0) == QLatin1Char(letter);
}

QRect ReadRect(QString& line)
{
    // No window is larger than this; a skin's number beyond it (a short line repeats its last
    // field, often a colour in the millions) would ask for pictures of terabytes.
    constexpr int kMaxPlace = 32767;
    constexpr int kMaxSize = 16384;
    // The calls must run in this order, since each takes its field off the line. A braced list
    // guarantees left to right; the arguments of an ordinary function call would not.
    const int fields[4] = {FieldInteger(NextField(line)), FieldInteger(NextField(line)),
                           FieldInteger(NextField(line)), FieldInteger(NextField(line))};
    // Each field is limited separately and negative values are kept within the same bounds: a
    // colour of 16777215 read as a width becomes 16384.
    const QRect rect(
        std::clamp(fields[0], -kMaxPlace, kMaxPlace), std::clamp(fields[1], -kMaxPlace, kMaxPlace),
        std::clamp(fields[2], -kMaxSize, kMaxSize), std::clamp(fields[3], -kMaxSize, kMaxSize));
    if (rect.left() != fields[0] || rect.top() != fields[1] || rect.width() != fields[2] ||
        rect.height() != fields[3])
        qCWarning(lcSkinFile) << "skin rectangle" << fields[0] << fields[1] << fields[2]
                              << fields[3] << "out of bounds; kept as" << rect;
    return rect;
}

QString SkinFolder(const QString& skinFile)
{
    QString folder = QFileInfo(skinFile).absolutePath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The result ends in exactly one slash, so a name can be appended directly; the root folder
    // stays "/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

namespace {
// `name` below the folder `resolved`, each of its parts (split at `separators`) matched in any
// capitals; null when a part is not there.
QString FindNoCase(QString resolved, const QString& name, const QRegularExpression& separators)
{
    const QStringList parts = name.split(separators);
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString match;
        // These parts are no names to search for in a folder listing, so they are carried over as
        // written.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            match = part;
        else
            for (const QString& entry :
                 QDir(resolved).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
        if (match.isNull())
            return {};
        resolved += match;
        // The slash goes between parts only, so the result ends with the last name and the next
        // round lists the folder just matched.
        if (i + 1 < parts.size())
            resolved += QLatin1Char('/');
    }
    return resolved;
}
} // namespace

QString PicturePath(const QString& skinFile, const QString& name)
{
    const QString path = SkinFolder(skinFile) + name;
    // The name as written comes first, which spares the folder listings when it is right. An empty
    // name gives the folder itself.
    if (name.isEmpty() || QFileInfo::exists(path))
        return path;
    // Look for the same name in other capitals, folder by folder. Skins made on Windows write
    // "pics\dis.bmp": a backslash separates folders too when the name is not found as written.
    static const QRegularExpression slash(QStringLiteral("/"));
    static const QRegularExpression eitherSlash(QStringLiteral("[/\\\\]"));
    // Splitting at '/' alone comes first, so a file whose name really contains a backslash is
    // still found. For "pics\dis.bmp" stored as "Pics/DIS.BMP" this finds nothing, and the second
    // search, with two parts, does.
    QString found = FindNoCase(SkinFolder(skinFile), name, slash);
    if (found.isNull() && name.contains(QLatin1Char('\\')))
        found = FindNoCase(SkinFolder(skinFile), name, eitherSlash);
    // When nothing matches, the path as written is returned, so the caller gets the name the skin
    // asked for.
    return found.isNull() ? path : found;
}

namespace {
struct NameControl {
    const char* name;
    int id;
};

// The skin's controls that are not commands: labels and sliders, by their names.
const NameControl kControlNames[] = {
    {"ID_SONG_NAME", 10},
    {"ID_PLAYBACK_TIME", 11},
    {"TEXT_POS", 12},
    {"TEXT_HINT", 13},
    {"TRACKBAR_VOLUME", 14},
    {"TRACKBAR_POS", 15},
    {"IDC_SLIDER1_PLAYBACK_POSITION", 1039},
    {"IDC_SLIDER1_VOLUME", 1038},
    {"ID_PLAYBACK_STATUS", 18},
};
} // namespace

int CommandFromSkinName(const QString& name)
{
    // Searched before the commands, so a name in this table keeps its id here whatever the command
    // table holds. The case must match.
    for (const NameControl& entry : kControlNames)
        if (name == QLatin1String(entry.name))
            return entry.id;
    return CommandNamed(name);
}

ButtonEntry ReadButtonEntry(QString line)
{
    // The cut comes before splitting: fields beyond it are lost, and the last one left repeats in
    // their place. The line is a copy, so the caller's text stays whole.
    line = line.left(kMaxFieldLine);
    ButtonEntry entry;
    entry.name = NextField(line);
    // Takes four fields at once: "ID_FILE_EJECT,10,20,30,40,Eject,T" gives x 10, y 20, width 30
    // and height 40, then the tooltip "Eject" and a fixed look.
    entry.rect = ReadRect(line);
    entry.tooltip = NextField(line);
    entry.fixedLook = FieldLetter(NextField(line), 'T');
    return entry;
}

LabelEntry ReadLabelEntry(QString line)
{
    line = line.left(kMaxFieldLine);
    LabelEntry entry;
    entry.name = NextField(line);
    entry.face = NextField(line).left(31);
    entry.bold = FieldLetter(NextField(line), 'T');
    entry.italic = FieldLetter(NextField(line), 'F');
    // A character cell beyond 1024 pixels is no label.
    entry.height = std::clamp(FieldInteger(NextField(line)), -1024, 1024);
    entry.colour = FieldColour(NextField(line));
    entry.rect = ReadRect(line);
    entry.text = NextField(line);
    NextField(line); // read and not used
    return entry;
}

SliderEntry ReadSliderEntry(QString line)
{
    line = line.left(kMaxFieldLine);
    SliderEntry entry;
    entry.name = NextField(line);
    // Two picture names stand between the name and the rectangle here, unlike in a button's line.
    entry.thumb = NextField(line);
    entry.pressedThumb = NextField(line);
    entry.rect = ReadRect(line);
    entry.horizontal = FieldLetter(NextField(line), 'H');
    entry.maximum = FieldInteger(NextField(line));
    NextField(line); // read and not used
    return entry;
}

ProgressEntry ReadProgressEntry(QString line)
{
    line = line.left(kMaxFieldLine);
    ProgressEntry entry;
    entry.name = NextField(line);
    entry.tooltip = NextField(line);
    entry.rect = ReadRect(line);
    // Anything that does not start with a capital 'H' leaves the bar not horizontal.
    entry.horizontal = FieldLetter(NextField(line), 'H');
    return entry;
}

SkinBackground ReadBackground(const ProfileFile& file)
{
    const QString section = QStringLiteral("BACKGROUND");
    SkinBackground background;
    background.main = file.GetString(section, QStringLiteral("Main"), QString());
    // The other pictures fall back to the main one only when their key is missing; a key with
    // nothing after the '=' gives an empty name.
    background.mask = file.GetString(section, QStringLiteral("Mask"), background.main);
    background.over = file.GetString(section, QStringLiteral("Over"), background.main);
    background.selected = file.GetString(section, QStringLiteral("Selected"), background.main);
    background.disabled = file.GetString(section, QStringLiteral("Disabled"), background.main);
    return background;
}

std::vector<QString> ReadNumberedSection(const ProfileFile& file, const QString& section)
{
    QStringList keys;
    file.GetKeys(section, keys);
    std::vector<QString> lines;
    // The key names only supply the count; the lookups ask for "1", "2" and so on up to it.
    // Entries must therefore be numbered without gaps: with keys 1, 2 and 4 the count is 3, and 4
    // is not asked for.
    for (int i = 0; i < keys.size(); ++i) {
        const QString value = file.GetString(section, QString::number(i + 1), QString());
        // Empty values are dropped, so a place in the result need not match the number in the
        // file: "1=a", "2=", "3=b" gives a and b.
        if (!value.isEmpty())
            lines.push_back(value);
    }
    return lines;
}

SkinDescription ReadSkinDescription(const ProfileFile& file)
{
    SkinDescription skin;
    // Nothing here reports an error: a missing file or section leaves the names empty and the
    // lists without entries.
    skin.background = ReadBackground(file);
    for (const QString& line : ReadNumberedSection(file, QStringLiteral("BUTTON")))
        skin.buttons.push_back(ReadButtonEntry(line));
    for (const QString& line : ReadNumberedSection(file, QStringLiteral("TEXTINFO")))
        skin.labels.push_back(ReadLabelEntry(line));
    for (const QString& line : ReadNumberedSection(file, QStringLiteral("TRACKBARINFO")))
        skin.sliders.push_back(ReadSliderEntry(line));
    for (const QString& line : ReadNumberedSection(file, QStringLiteral("PROGRESSINFO")))
        skin.progressBars.push_back(ReadProgressEntry(line));
    return skin;
}
