#include "platform/ModalLoops.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace ModalLoops {
namespace {
int gDepth = 0;
bool gEnding = false;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> gWaiting;

void RunWaiting()
{
    if (gDepth > 0)
        return; // another loop opened first; its end runs them
    // Taken out first: a piece of work may open a box, and what arrives during that box waits
    // for its end, after the rest of these.
    auto work = std::exchange(gWaiting, {});
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (gDepth > 0) {
            // The work before opened a loop that is still open: the rest waits for it.
            gWaiting.insert(gWaiting.begin(), std::make_move_iterator(work.begin() + i),
                            std::make_move_iterator(work.end()));
            return;
        }
        if (work[i].first)
            work[i].second();
    }
}
} // namespace

Scope::Scope()
{
    ++gDepth;
}

Scope::~Scope()
{
    if (--gDepth == 0 && !gWaiting.empty())
        QMetaObject::invokeMethod(qApp, &RunWaiting, Qt::QueuedConnection);
}

int Exec(QDialog& dialog)
{
    if (gEnding)
        return QDialog::Rejected;
    const Scope scope;
    return dialog.exec();
}

QAction* Exec(QMenu& menu, const QPoint& screenPoint)
{
    if (gEnding)
        return nullptr;
    const Scope scope;
    return menu.exec(screenPoint);
}

bool Open()
{
    return gDepth > 0;
}

void WhenClosed(QObject* context, std::function<void()> work)
{
    // With no loop open but work still waiting from the one that just closed (its run is
    // queued), this goes after that work: run now, it would overtake it.
    if (gDepth == 0 && gWaiting.empty()) {
        work();
        return;
    }
    gWaiting.emplace_back(context, std::move(work));
}

void EndAll()
{
    gEnding = true;
    // Pop-up menus first (they sit above the boxes), then every modal window; each one's loop
    // ends when control comes back to it.
    for (int guard = 0; guard < 32 && QApplication::activePopupWidget(); ++guard)
        QApplication::activePopupWidget()->close();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->isModal())
            window->close();
    }
}

bool Ending()
{
    return gEnding;
}

} // namespace ModalLoops
