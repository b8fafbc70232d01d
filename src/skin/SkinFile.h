// The skin description file: value lines split into fields, the four kinds of entries, picture
// paths, and the map from control names to command numbers.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

class ProfileFile;

// Longest value line the field reader looks at.
constexpr int kMaxFieldLine = 255;

// Takes the next comma-separated field off `line`. Without a comma the whole rest is the field and
// stays in `line`, so a short line repeats its last field into every further one.
QString NextField(QString& line);
// Leading decimal integer: blanks, sign, digits; anything after is ignored; no digits gives 0.
int FieldInteger(const QString& field);
// Colour written as red + 256 green + 65536 blue.
QColor FieldColour(const QString& field);
// First character of the field equals `letter` exactly.
bool FieldLetter(const QString& field, char letter);
// Four fields: left, top, width, height. The control covers [left, left+width) x [top, top+height).
QRect ReadRect(QString& line);

// Absolute folder of the skin file, ending in exactly one "/".
QString SkinFolder(const QString& skinFile);
// The picture's path: SkinFolder followed by the name. When no file has that exact name, a file
// whose name differs only in case is taken (skins made on case-blind systems).
QString PicturePath(const QString& skinFile, const QString& name);

// The number of a skin control's name: a label's or slider's id, or the command of a button
// (the player's command table); 0 for an unknown name. Exact, case-sensitive.
int CommandFromSkinName(const QString& name);

struct SkinBackground {
    QString main;
    QString mask;
    QString over;
    QString selected;
    QString disabled;
};

struct ButtonEntry {
    QString name;
    QRect rect;
    QString tooltip;
    bool fixedLook = false;
};

struct LabelEntry {
    QString name;
    QString face;
    bool bold = false;
    bool italic = false;
    int height = 0;
    QColor colour;
    QRect rect;
    QString text;
};

struct SliderEntry {
    QString name;
    QString thumb;
    QString pressedThumb;
    QRect rect;
    bool horizontal = false;
    int maximum = 0;
};

struct ProgressEntry {
    QString name;
    QString tooltip;
    QRect rect;
    bool horizontal = false;
};

ButtonEntry ReadButtonEntry(QString line);
LabelEntry ReadLabelEntry(QString line);
SliderEntry ReadSliderEntry(QString line);
ProgressEntry ReadProgressEntry(QString line);

// Everything the host needs from one skin file, in file order.
struct SkinDescription {
    SkinBackground background;
    std::vector<ButtonEntry> buttons;
    std::vector<LabelEntry> labels;
    std::vector<SliderEntry> sliders;
    std::vector<ProgressEntry> progressBars;
};

// The [BACKGROUND] picture names: Mask, Over, Selected and Disabled default to Main only when
// their key is missing.
SkinBackground ReadBackground(const ProfileFile& file);
// The non-empty values of keys "1", "2", ... up to the number of keys the section lists.
std::vector<QString> ReadNumberedSection(const ProfileFile& file, const QString& section);
SkinDescription ReadSkinDescription(const ProfileFile& file);
