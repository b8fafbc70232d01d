#include "app/PlayerApp.h"
#include "app/PlayerWindow.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MARVOLIN_VERSION));
    // The play list and video windows are top-level too: only the player window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const QFileInfo program(QCoreApplication::applicationFilePath());

    QtPrompts prompts;
    SteadyClock clock;
    PlayerApp app(program.completeBaseName(), program.absolutePath(), prompts, clock);
    switch (app.StartUp(QCoreApplication::arguments())) {
    case PlayerApp::Start::Running: {
        // A request to end (logout, kill) closes the window like the user would.
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::Received, app.Window(),
                         &QWidget::close);
        return app.Exec();
    }
    case PlayerApp::Start::HandedOver:
        return 0;
    case PlayerApp::Start::Failed:
        return 2;
    }
    return 0;
}
