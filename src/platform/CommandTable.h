// Every command the user can give, declared once: its skin name (for a skin's buttons), its hint
// over such a button, its text in the pop-up menus, its key in the player's windows, and who
// carries it out. Menus, keys, hints and skin lookups read this table; ids that come from
// outside (a skin, a menu, a key, another instance) pass through CheckedCommand.
#pragma once

#include "platform/Commands.h"

#include <QChar>
#include <QString>

#include <initializer_list>
#include <vector>

class QAction;
class QMenu;

// Whose command table carries a command out: the player window's, or the open engine's own
// (its video window's commands, with the player's settings).
enum CommandHandler : unsigned {
    ByPlayer = 1u << 0,
    ByFileEngine = 1u << 1,
    ByDiscEngine = 1u << 2,
};

// Where a command's key acts: with nothing open, with a file (or address, or picture) open,
// with a disc open.
enum KeyPlace : unsigned {
    KeyWithNothing = 1u << 0,
    KeyWithFile = 1u << 1,
    KeyWithDisc = 1u << 2,
    KeyAlways = KeyWithNothing | KeyWithFile | KeyWithDisc,
    KeyWithSource = KeyWithFile | KeyWithDisc,
};

struct CommandInfo {
    int id = 0;
    const char* skinName = nullptr; // a skin button's name; null: none
    const char* hint = nullptr;     // the hint shown over its button; null: none
    const char* menuText = nullptr; // its text in the pop-up menus
    char key = 0;                   // its key in every window of the player; 0: none
    unsigned keyPlaces = 0;         // KeyPlace bits: where the key acts
    unsigned handlers = ByPlayer;   // CommandHandler bits
};

// The entry of `id`; null for ids outside the table (menu-made ids such as skins, drives,
// streams and filters have none).
const CommandInfo* FindCommand(int id);
// The command of a skin button's name (exact, case kept); 0 when the name is no command's.
int CommandNamed(const QString& name);
// The hint over a button of command `id`; empty when it has none.
QString CommandHint(int id);
// The command's menu text, with its key after a tab when it has one.
QString CommandMenuText(int id);
// The command a key means where `place` says; 0 when none.
int CommandForKey(QChar key, KeyPlace place);
// `id` when it names a command of the table or of the menu-made ranges, else 0: what arrives
// from outside is checked here before anything acts on it.
int CheckedCommand(int id);
// The whole table, in its order: for the help page and the tests.
const std::vector<CommandInfo>& AllCommands();
// The keys every player has, beside the table's letters (arrows, wheel, media keys), as the
// help and manual pages list them: the keys, what they do, where.
struct KeyNote {
    QString keys;
    QString does;
    QString where;
};
const std::vector<KeyNote>& PlayerKeys();

// A menu item that gives command `id` with the text given (the menus' own wording).
QAction* AddCommand(QMenu& menu, const QString& text, int id);
// A menu item that gives command `id` with its table text and key.
QAction* AddCommand(QMenu& menu, int id);
// Items for `ids`, with their table texts and keys, for the open engine `handler` (a
// CommandHandler bit; 0: none open): an engine's command is grayed when no engine that
// carries it is open, and left out when only the other engine carries it.
void AddCommands(QMenu& menu, std::initializer_list<int> ids, unsigned handler);
// A "Playback" sub-menu of the scans, the slow speeds, the step back and the chapter (or play
// list) steps that `handler` carries out: what the pop-ups' own items leave to keys and skins.
QMenu* AddScanMenu(QMenu& menu, unsigned handler);
// Mute (checked when `muted`), the volume steps and a "Balance" sub-menu with the side of
// `balance` (below 0 left, above right) checked.
void AddSoundCommands(QMenu& menu, bool muted, int balance);
