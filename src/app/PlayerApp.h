// The application: start-up order, the single-instance hand-over, and shut-down.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Clock;
class PlayerWindow;
class Prompts;
class MprisService;
class SettingsStore;
class SingleInstance;

class PlayerApp : public QObject {
    Q_OBJECT
public:
    enum class Start {
        Running,    // the window is up; run Exec()
        HandedOver, // another player took the file (or was brought to the front); end quietly
        Failed,     // bad command line; the message has been given
    };

    // `application` is the program file's base name: it names the settings file and the
    // single-instance channel. `programFolder` holds the executable and its skin folder.
    PlayerApp(const QString& application, const QString& programFolder, Prompts& prompts,
              Clock& clock, QObject* parent = nullptr);
    ~PlayerApp() override;

    Start StartUp(const QStringList& arguments);
    // Runs the event loop until the window closes, then shuts down. Returns the exit code.
    int Exec();
    // Closes the source and writes the settings; also run by the destructor.
    void ShutDown();

    PlayerWindow* Window() const { return mWindow.get(); }
    SettingsStore& Settings() const { return *mSettings; }

    // The source named on the command line: a URL stays as it is (a file:// URL becomes its
    // path); a path is made absolute. Empty when none was given.
    static QString SourceFromArgument(const QString& argument);

    // Whether the command line asks only for text (--help, --version): that needs no display,
    // and is answered by PrintText under a QCoreApplication. Returns the exit code.
    static bool AsksOnlyForText(int argc, const char* const* argv);
    // Whether Qt has a display to start on: DISPLAY or WAYLAND_DISPLAY set, or a platform or
    // display chosen (QT_QPA_PLATFORM, -platform, -display). Without one, the start is answered
    // on the terminal by PrintText too (a wrong option, or why no window can open).
    static bool HasDisplay(int argc, const char* const* argv);
    static int PrintText(const QStringList& arguments);

private:
    QString mApplication;
    QString mProgramFolder;
    Prompts& mPrompts;
    Clock& mClock;
    std::unique_ptr<SettingsStore> mSettings;
    std::unique_ptr<SingleInstance> mInstance;
    std::unique_ptr<PlayerWindow> mWindow;
    std::unique_ptr<MprisService> mMpris; // uses mWindow: made after it, goes before it
};
