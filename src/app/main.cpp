#include "app/PlayerApp.h"
#include "app/PlayerWindow.h"
#include "gstreamer/Gst.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "platform/SessionBus.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>
#include <optional>

int main(int argc, char* argv[])
{
    // Help and version are text on the terminal: no display is needed for them. Without a
    // display, the rest is answered there too (a wrong option, or why no window opens) rather
    // than by the window system's set-up ending the program.
    if (PlayerApp::AsksOnlyForText(argc, argv) || !PlayerApp::HasDisplay(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(MARVOLIN_VERSION));
        return PlayerApp::PrintText(QCoreApplication::arguments());
    }
    ForgoSessionBusAutolaunch();
    // A clip named on the command line needs GStreamer soon: its set-up runs beside Qt's.
    std::optional<GstreamerWarmUp> warmUp;
    if (std::any_of(argv + 1, argv + argc, [](const char* a) { return a[0] != '-'; }))
        warmUp.emplace();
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
