// Message boxes, dialogs and pop-up menus run nested event loops: the player's code goes on
// inside them while the code that opened them is still on the stack. Whatever arrives meanwhile
// and could delete that code's objects (a hand-over from a second start, the end of a clip, a
// request to end) waits here until the last nested loop has closed. UI thread only.
#pragma once

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QObject;
class QPoint;

namespace ModalLoops {

// Held for as long as one nested loop runs (around its exec()).
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// exec() of a dialog or menu inside a Scope; rejected (null) at once while the program ends.
int Exec(QDialog& dialog);
QAction* Exec(QMenu& menu, const QPoint& screenPoint);

// Whether a nested loop of the player is running.
bool Open();

// Runs `work` now when no nested loop runs, else from the event loop once the last one has
// closed, in the order asked; dropped when `context` is destroyed first.
void WhenClosed(QObject* context, std::function<void()> work);

// The program is ending: every open box, dialog and menu is closed as if cancelled, and boxes
// asked for from now on are answered the same way without being shown.
void EndAll();
bool Ending();

} // namespace ModalLoops
