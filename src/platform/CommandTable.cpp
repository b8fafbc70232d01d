/*
 * Holds the constant command table and the searches and menu builders that read it. The searches
 * by id, skin name and key walk the table from the top and take the first match, with 0 or null
 * meaning that no command was found. Menu items get their text from the table and carry the
 * command id as the action's data, so whoever receives a triggered action can read the id back.
 * Which engine is open decides through the handler bits whether AddCommands lists an item and
 * whether it is enabled.
 */
#include "platform/CommandTable.h"

#include <QMenu>

namespace {
// Marks the entries that either engine carries out. When adding entries below, keep ids, skin
// names and keys unique, because a search stops at the first match and a later duplicate would not
// be reached. An entry without a key has 0 for its key places too.
constexpr unsigned kEngines = ByFileEngine | ByDiscEngine;

// clang-format off
// id, skin name, hint, menu text, key, where the key acts, who carries it out.
const std::vector<CommandInfo> kCommands = {
    {ID_PLAYBACK_PLAY, "ID_PLAYBACK_PLAY", "Play", "Play", 'x', KeyWithSource, kEngines},
    {ID_PLAYBACK_PAUSE, "ID_PLAYBACK_PAUSE", "Pause", "Pause", 'c', KeyWithSource, kEngines},
    {ID_PLAYBACK_STOP, "ID_PLAYBACK_STOP", "Stop", "Stop", 'v', KeyWithSource, kEngines},
    {ID_PLAYBACK_FASTFORWARD, "ID_PLAYBACK_FASTFORWARD", "FastForward", "Fast forward", 'f', KeyWithSource, kEngines},
    {ID_PLAYBACK_FASTBACKWARD, "ID_PLAYBACK_FASTBACKWARD", "Rewind", "Rewind", 'r', KeyWithSource, kEngines},
    {ID_PLAYBACK_SLOWFORWARD, "ID_PLAYBACK_SLOWFORWARD", nullptr, "Slow forward", 'd', KeyWithSource, kEngines},
    {ID_PLAYBACK_SLOWBACKWARD, "ID_PLAYBACK_SLOWBACKWARD", nullptr, "Slow backward", 'e', KeyWithFile, kEngines},
    {ID_PLAYBACK_NEXTCHAPTER, "ID_PLAYBACK_NEXTCHAPTER", "Next Chapter", "Next chapter", 'b', KeyWithSource, ByPlayer | kEngines},
    {ID_PLAYBACK_PREVIOUSCHAPTER, "ID_PLAYBACK_PREVIOUSCHAPTER", "Previous Chapter", "Previous chapter", 'z', KeyWithSource, ByPlayer | kEngines},
    {ID_JUMP_FORWARD, "ID_JUMP_FORWARD", nullptr, "Skip forward", 'q', KeyWithSource, kEngines},
    {ID_JUMP_BACKWARD, "ID_JUMP_BACKWARD", nullptr, "Skip backward", 'w', KeyWithSource, kEngines},
    {ID_PLAYBACK_STEPFORWARD, "ID_PLAYBACK_STEPFORWARD", "Step Forward", "Step forward", 'a', KeyWithSource, kEngines},
    {ID_PLAYBACK_STEPBACKWARD, "ID_PLAYBACK_STEPBACKWARD", nullptr, "Step backward", 's', KeyWithFile, ByFileEngine},
    {ID_PLAYBACK_REPEAT, "ID_PLAYBACK_REPEAT", "Repeat", "Repeat", 'p', KeyWithSource, ByFileEngine | ByPlayer},
    {ID_VIEW_FULLSCREEN, "ID_VIEW_FULLSCREEN", "Full Screen", "Full screen", 'm', KeyWithSource, kEngines},
    {ID_VIEW_ORIGINALSIZE, "ID_VIEW_ORIGINALSIZE", nullptr, "Original size", 'n', KeyWithSource, kEngines},
    {ID_VIEW_HALFSIZE, "ID_VIEW_HALFSIZE", nullptr, "Half size", 0, 0, kEngines},
    {ID_VIEW_DOUBLESIZE, "ID_VIEW_DOUBLESIZE", nullptr, "Double size", 0, 0, kEngines},
    {ID_AUDIO_MUTE, "ID_AUDIO_MUTE", "Mute", "Mute", 'u', KeyWithSource, kEngines},
    {ID_AUDIO_VOLUMEUP, "ID_AUDIO_VOLUMEUP", "Volume Up", "Volume up", '+', KeyWithSource, ByPlayer},
    {ID_AUDIO_VOLUMEDOWN, "ID_AUDIO_VOLUMEDOWN", "Volume Down", "Volume down", '-', KeyWithSource, ByPlayer},
    {ID_AUDIO_LEFT, "ID_AUDIO_LEFT", nullptr, "Left", 0, 0, kEngines},
    {ID_AUDIO_STEREO, "ID_AUDIO_STEREO", nullptr, "Stereo", 0, 0, kEngines},
    {ID_AUDIO_RIGHT, "ID_AUDIO_RIGHT", nullptr, "Right", 0, 0, kEngines},
    {ID_VIDEO_CAPTURE, "ID_VIDEO_CAPTURE", nullptr, "Capture frame", 0, 0, ByFileEngine},
    {ID_VIDEO_SHOWCAPTURE, "ID_VIDEO_SHOWCAPTURE", nullptr, "Show capture", 0, 0, ByFileEngine},
    {ID_DVD_ROOTMENU, "ID_DVD_ROOTMENU", "Root Menu / Resume", "Root menu / Resume", 'o', KeyWithDisc, ByDiscEngine},
    {ID_DVD_TITLEMENU, "ID_DVD_TITLEMENU", "Title Menu", "Title menu", 't', KeyWithDisc, ByDiscEngine},
    {ID_DVD_ANGLE, "ID_DVD_ANGLE", "Angle", "Angle...", 'l', KeyWithDisc, ByDiscEngine},
    {ID_DVD_PLAYCHAPTER, "ID_DVD_PLAYCHAPTER", nullptr, "Go to chapter...", 'j', KeyWithDisc, ByPlayer},
    {ID_DVD_PLAYTITLECHAPTER, "ID_DVD_PLAYTITLECHAPTER", nullptr, "Go to title and chapter...", 0, 0, ByPlayer},
    {ID_DVD_PLAYATTIME, "ID_DVD_PLAYATTIME", nullptr, "Go to time...", 'i', KeyWithDisc, ByPlayer},
    {ID_DVD_AUDIOSTREAM, "ID_DVD_AUDIOSTREAM", nullptr, "Audio stream...", 'y', KeyWithDisc, ByPlayer},
    {ID_DVD_SUBPICTURE, "ID_DVD_SUBPICTURE", nullptr, "Subpicture stream...", 0, 0, ByPlayer},
    {ID_DVD_CLOSEDCAPTION, "ID_DVD_CLOSEDCAPTION", nullptr, "Closed caption", 0, 0, ByDiscEngine},
    {ID_DVD_TEXTINFO, "ID_DVD_TEXTINFO", nullptr, "Disc text...", 0, 0, ByDiscEngine},
    {ID_DVD_AUDIOATTRIBUTES, "ID_DVD_AUDIOATTRIBUTES", nullptr, "Audio attributes...", 0, 0, ByDiscEngine},
    {ID_DVD_VIDEOATTRIBUTES, "ID_DVD_VIDEOATTRIBUTES", nullptr, "Video attributes...", 0, 0, ByDiscEngine},
    {ID_DVD_SUBPICTUREATTRIBUTES, "ID_DVD_SUBPICTUREATTRIBUTES", nullptr, "Subpicture attributes...", 0, 0, ByDiscEngine},
    {ID_DVD_PARENTAL, "ID_DVD_PARENTAL", nullptr, "Parental level...", 0, 0, ByPlayer},
    {ID_DVD_KARAOKE, "ID_DVD_KARAOKE", nullptr, "Karaoke...", 0, 0, ByDiscEngine},
    {ID_DVD_COLOR, "ID_DVD_COLOR", nullptr, "Brighter picture", 0, 0, ByDiscEngine},
    {ID_BOOKMARK_SAVE, "ID_BOOKMARK_SAVE", nullptr, "Save", 'g', KeyWithDisc, ByDiscEngine},
    {ID_BOOKMARK_RESTORE, "ID_BOOKMARK_RESTORE", nullptr, "Restore", 'h', KeyWithDisc, ByDiscEngine},
    {ID_FILE_SELECTDISC, "ID_FILE_SELECTDISC", nullptr, "Open files", 0, 0, ByPlayer},
    {ID_FILE_OPENURL, "ID_FILE_OPENURL", "Open Address", "Open address...", 0, 0, ByPlayer},
    {ID_FILE_CLOSE, "ID_FILE_CLOSE", nullptr, "Close", ' ', KeyAlways, ByPlayer},
    {ID_FILE_EJECT, "ID_FILE_EJECT", nullptr, "Eject", 0, 0, ByPlayer},
    {ID_PLAY_DISK, "ID_PLAY_DISK", nullptr, "Play disc", 0, 0, ByPlayer},
    {ID_AUTOSTART, "ID_AUTOSTART", nullptr, "Auto start", 0, 0, ByPlayer},
    {IDC_BUTTON1_FILELIST_LOOP, "IDC_BUTTON1_FILELIST_LOOP", nullptr, "Loop list", 0, 0, ByPlayer},
    {IDC_BUTTON_CLOSE_PLAYLIST, "IDC_BUTTON_CLOSE_PLAYLIST", nullptr, "Close list", 0, 0, ByPlayer},
    {ID_OPEN_PLAYLIST, "ID_OPEN_PLAYLIST", nullptr, "Play list", 0, 0, ByPlayer},
    {ID_CHANGE_SKIN, "ID_CHANGE_SKIN", nullptr, "Small skin", 'k', KeyAlways, ByPlayer},
    {ID_CHOOSE_SKIN, nullptr, nullptr, "Other skin...", 0, 0, ByPlayer},
    {ID_SETUP, "ID_SETUP", nullptr, "Settings...", 0, 0, ByPlayer},
    {ID_WEBSITE, "ID_WEBSITE", nullptr, "Homepage", 0, 0, ByPlayer},
    {ID_POPUP_HELP, "ID_POPUP_HELP", nullptr, "Help", 0, 0, ByPlayer},
    {ID_HELP_PAGE, nullptr, nullptr, "Help", 0, 0, ByPlayer},
    {ID_ABOUT, nullptr, nullptr, "&About", 0, 0, ByPlayer},
    {ID_FILE_EXIT, "ID_FILE_EXIT", nullptr, "E&xit", 0, 0, ByPlayer},
    {ID_BUTTON_MINIMIZE, "ID_BUTTON_MINIMIZE", nullptr, "Minimize", 0, 0, ByPlayer},
    // Skin buttons without an effect of their own.
    {BUTTON_PLAYLIST, "BUTTON_PLAYLIST", nullptr, nullptr, 0, 0, ByPlayer},
    {BUTTON_NEXTTRACK, "BUTTON_NEXTTRACK", nullptr, nullptr, 0, 0, ByPlayer},
    {BUTTON_PREVTRACK, "BUTTON_PREVTRACK", nullptr, nullptr, 0, 0, ByPlayer},
};
// clang-format on

bool InRange(int id, int first, int count)
{
    // The end is exclusive: first 100 and count 26 accept 100 to 125. A count of 0 accepts
    // nothing.
    return id >= first && id < first + count;
}
} // namespace

// These are texts for display only; changing one does not change what the key does. The list is
// built on the first call and lives until the program ends, so callers may keep the reference.
const std::vector<KeyNote>& PlayerKeys()
{
    static const std::vector<KeyNote> keys = {
        {QStringLiteral("Left, Right"),
         QStringLiteral("Skip backward, forward by the settings' amounts"),
         QStringLiteral("files and discs, outside a disc's menus")},
        {QStringLiteral("Up, Down, the mouse wheel"), QStringLiteral("Volume up, down"),
         QStringLiteral("files and discs, outside a disc's menus")},
        {QStringLiteral("arrows, Enter"), QStringLiteral("Move in and choose from a disc's menu"),
         QStringLiteral("discs")},
        {QStringLiteral("double click"), QStringLiteral("Full screen"),
         QStringLiteral("the picture, outside a disc's menus")},
        {QStringLiteral("Escape"), QStringLiteral("Leave full screen; never closes the player"),
         QStringLiteral("always")},
        {QStringLiteral("media keys"),
         QStringLiteral("Play, pause, stop, next, previous, volume and mute"),
         QStringLiteral("always, where the desktop hands them to the window")},
    };
    return keys;
}

// The table is filled when the program starts, so it must not be read from another source file's
// static initialisers, which may run earlier.
const std::vector<CommandInfo>& AllCommands()
{
    return kCommands;
}

// The pointer leads into the constant table and stays valid while the program runs; callers do not
// own it.
const CommandInfo* FindCommand(int id)
{
    for (const CommandInfo& info : kCommands)
        if (info.id == id)
            return &info;
    return nullptr;
}

int CommandNamed(const QString& name)
{
    // Entries without a skin name are skipped first. A null name would compare equal to an empty
    // string, and an empty `name` would then find ID_CHOOSE_SKIN.
    for (const CommandInfo& info : kCommands)
        if (info.skinName && name == QLatin1String(info.skinName))
            return info.id;
    return 0;
}

// An unknown id and an entry without a hint give the same empty string: ID_PLAYBACK_FASTBACKWARD
// answers "Rewind", ID_JUMP_FORWARD nothing.
QString CommandHint(int id)
{
    const CommandInfo* info = FindCommand(id);
    return info && info->hint ? QString::fromLatin1(info->hint) : QString();
}

// QMenu draws what follows a tab in its shortcut column, so ID_PLAYBACK_PLAY gives "Play", a tab
// and "x". This is only text and sets no shortcut on the action; keys are looked up by
// CommandForKey.
QString CommandMenuText(int id)
{
    const CommandInfo* info = FindCommand(id);
    if (!info || !info->menuText)
        return {};
    QString text = QString::fromLatin1(info->menuText);
    // A space character would be invisible in the menu, so the key is spelled out.
    if (info->key == ' ')
        text += QStringLiteral("\tSpace");
    else if (info->key)
        text += QLatin1Char('\t') + QLatin1Char(info->key);
    return text;
}

// The key must match exactly, so 'x' finds Play and 'X' finds nothing. It must also act in the
// given place: 's' steps back with KeyWithFile but gives 0 with KeyWithDisc, and with
// KeyWithNothing only the space and 'k' find a command.
int CommandForKey(QChar key, KeyPlace place)
{
    // "=" is "+" without the shift key.
    if (key == QLatin1Char('='))
        key = QLatin1Char('+');
    for (const CommandInfo& info : kCommands)
        if (info.key && key == QLatin1Char(info.key) && (info.keyPlaces & place))
            return info.id;
    return 0;
}

// Accepts a table entry, or an id in the ranges for playing a drive, ejecting a drive, recent
// items and skins. The skin range ends just before ID_FILTER_FIRST, so moving that constant
// changes which skin ids pass. Only the number is checked, not whether a drive, recent item or
// skin stands behind it.
int CheckedCommand(int id)
{
    if (FindCommand(id) || InRange(id, ID_DRIVE_PLAY_FIRST, kCommandDrives) ||
        InRange(id, ID_DRIVE_EJECT_FIRST, kCommandDrives) ||
        InRange(id, ID_RECENT_FIRST, kCommandRecent) ||
        InRange(id, ID_SKIN_FIRST, ID_FILTER_FIRST - ID_SKIN_FIRST))
        return id;
    return 0;
}

// No slot is connected here; the id in the action's data is the only link to the command, so code
// handling the menu has to read it. The menu owns the action.
QAction* AddCommand(QMenu& menu, const QString& text, int id)
{
    QAction* action = menu.addAction(text);
    action->setData(id);
    return action;
}

// Meant for ids of the table: another id would give an item with empty text, so menu-made ids need
// the overload that takes a text.
QAction* AddCommand(QMenu& menu, int id)
{
    return AddCommand(menu, CommandMenuText(id), id);
}

// Goes through `ids` in the order given and skips those outside the table. With the file engine
// open, ID_DVD_ROOTMENU is left out, as only the disc engine carries it. With `handler` 0 nothing
// is left out for its engine, and the engines' commands appear grayed.
void AddCommands(QMenu& menu, std::initializer_list<int> ids, unsigned handler)
{
    for (const int id : ids) {
        const CommandInfo* info = FindCommand(id);
        // Another engine's only: not listed while this one is open.
        if (!info || (handler && !(info->handlers & (handler | ByPlayer))))
            continue;
        // Compares the whole value with ByPlayer instead of testing the bit, so a command shared
        // with an engine needs that engine open. ID_PLAYBACK_REPEAT belongs to the file engine and
        // the player: with a disc open it is listed because of the player bit, but grayed.
        AddCommand(menu, id)->setEnabled((info->handlers & handler) || info->handlers == ByPlayer);
    }
}

// With the file engine all seven items appear; with the disc engine ID_PLAYBACK_STEPBACKWARD drops
// out and six remain. With `handler` 0 all seven are there but grayed. The parent menu owns the
// returned sub-menu.
QMenu* AddScanMenu(QMenu& menu, unsigned handler)
{
    QMenu* scans = menu.addMenu(QStringLiteral("Playback"));
    AddCommands(*scans,
                {ID_PLAYBACK_FASTFORWARD, ID_PLAYBACK_FASTBACKWARD, ID_PLAYBACK_SLOWFORWARD,
                 ID_PLAYBACK_SLOWBACKWARD, ID_PLAYBACK_STEPBACKWARD, ID_PLAYBACK_NEXTCHAPTER,
                 ID_PLAYBACK_PREVIOUSCHAPTER},
                handler);
    return scans;
}

void AddSoundCommands(QMenu& menu, bool muted, int balance)
{
    // These items are added without AddCommands, so no handler bits are checked and they stay
    // enabled whatever is open.
    QAction* mute = AddCommand(menu, ID_AUDIO_MUTE);
    mute->setCheckable(true);
    mute->setChecked(muted);
    AddCommand(menu, ID_AUDIO_VOLUMEUP);
    AddCommand(menu, ID_AUDIO_VOLUMEDOWN);
    QMenu* sides = menu.addMenu(QStringLiteral("Balance"));
    // Only the sign counts: -1 and -50 both mark Left, and 0 marks Stereo.
    const int checked = balance < 0   ? ID_AUDIO_LEFT
                        : balance > 0 ? ID_AUDIO_RIGHT
                                      : ID_AUDIO_STEREO;
    // Comparing each id with the one value leaves exactly one side checked. No action group ties
    // the three together, so the marks show the balance as it was when the menu was built.
    for (int id : {ID_AUDIO_LEFT, ID_AUDIO_STEREO, ID_AUDIO_RIGHT}) {
        QAction* side = AddCommand(*sides, id);
        side->setCheckable(true);
        side->setChecked(id == checked);
    }
}
