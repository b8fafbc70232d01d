/*
 * Takes the player from its command line to a running window and back down again. Static checks on
 * the raw arguments tell whether a start wants just text and whether a display can be reached, and
 * PrintText answers on the console without a window. StartUp parses the arguments, turns them into
 * full paths or addresses, and either hands them to a running player or builds the window and its
 * MPRIS service. Exec then runs the event loop, and ShutDown takes the objects apart in an order
 * their references to each other require.
 */
#include "app/PlayerApp.h"

#include "app/PlayerWindow.h"
#include "platform/Mpris.h"
#include "platform/Prompts.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace {
// The types the desktop file says the player opens (one list, in res/marvolin.desktop, built
// into the program).
QStringList MimeTypesOfDesktopFile()
{
    QFile file(QStringLiteral(":/marvolin/marvolin.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first matching line wins. mid(9) drops the nine characters of "MimeType=", and skipping
    // empty parts removes the piece after a closing semicolon: "a/b;c/d;" gives two types, not
    // three.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
}

const char kTitle[] = "Marvolin";

// The options the program takes, for the start and for the text-only answers alike.
void DescribeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Skinned media player"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A media file, play list or address to open; several become the play list."),
        QStringLiteral("[file...]"));
}

// Prints what --help or --version asks for; false when neither was asked.
bool PrintAskedText(const QCommandLineParser& parser)
{
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "%s", qPrintable(parser.helpText()));
        return true;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::fprintf(stdout, "%s %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(QCoreApplication::applicationVersion()));
        return true;
    }
    return false;
}
} // namespace

// Compares raw arguments as whole strings, so it needs neither a parser nor an application object.
// The spellings have to stay in step with the options DescribeCommandLine adds.
bool PlayerApp::AsksOnlyForText(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-?" ||
            argument == "--help-all" || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

namespace {
// Whether the window system `platform` names (a Qt platform plug-in) has a display to reach.
bool PlatformReachable(const QByteArray& platform)
{
    // A prefix test, so variants such as "wayland-egl" take this branch too.
    if (platform.startsWith("wayland")) {
        // A compositor's socket: WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR, or a path), or
        // the default one.
        const QByteArray name = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                    ? QByteArray("wayland-0")
                                    : qgetenv("WAYLAND_DISPLAY");
        // A name without a leading slash is relative to the runtime folder: "wayland-1" with
        // XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/wayland-1.
        const QString socket = name.startsWith('/')
                                   ? QFile::decodeName(name)
                                   : QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) +
                                         QLatin1Char('/') + QFile::decodeName(name);
        // Tests that the socket file exists; no connection is tried.
        return QFileInfo(socket).exists();
    }
    if (platform == "xcb")
        return !qEnvironmentVariableIsEmpty("DISPLAY");
    return true; // offscreen, a frame buffer, VNC: they need no display server
}
} // namespace

bool PlayerApp::HasDisplay(int argc, const char* const* argv)
{
    // The platforms asked for (one, or a list to try in turn), from -platform or the
    // environment; any of them reachable will do.
    QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    // The command line overrides the environment, and the last platform option given wins. A
    // -display option settles the answer at once, whatever platform was named.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" && i + 1 < argc)
            asked = argv[i + 1];
        else if (argument.startsWith("-platform="))
            asked = argument.mid(10);
        else if (argument == "-display")
            return true;
    }
    if (!asked.isEmpty()) {
        // Entries are separated by semicolons and may carry options after a colon:
        // "wayland;xcb:opt" is tried as "wayland", then "xcb".
        for (const QByteArray& entry : asked.split(';'))
            if (PlatformReachable(entry.split(':').constFirst().trimmed()))
                return true;
        return false;
    }
    // With no platform asked for, a set variable is enough; here the Wayland socket is not looked
    // up.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int PlayerApp::PrintText(const QStringList& arguments)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // Qt's own window-system options are QApplication's, which is not made here.
    QStringList ours;
    // The parser would reject these options as unknown. The separate form also has its value
    // skipped, or "xcb" in "-platform xcb" would be left over as a file name.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-platform") || argument == QLatin1String("-display"))
            ++i;
        else if (!argument.startsWith(QLatin1String("-platform=")))
            ours << argument;
    }
    // Exit codes: 2 for a bad command line or a missing display, 0 when help or version text was
    // asked for and printed.
    if (!parser.parse(ours)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (PrintAskedText(parser))
        return 0;
    std::fprintf(stderr,
                 "%s: no display to show the player on (no X server at DISPLAY, no Wayland "
                 "compositor at WAYLAND_DISPLAY)\n",
                 qPrintable(QCoreApplication::applicationName()));
    return 2;
}

PlayerApp::PlayerApp(const QString& application, const QString& programFolder, Prompts& prompts,
                     Clock& clock, QObject* parent)
    : QObject(parent), mApplication(application), mProgramFolder(programFolder), mPrompts(prompts),
      mClock(clock), mSettings(std::make_unique<SettingsStore>(application))
{
}

PlayerApp::~PlayerApp()
{
    ShutDown();
}

QString PlayerApp::SourceFromArgument(const QString& argument)
{
    if (argument.isEmpty())
        return {};
    // The "://" is required, so a file named "a:b.mp3" still counts as a path. File URLs become
    // local paths, and other addresses pass through unchanged.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (scheme.match(argument).hasMatch()) {
        const QUrl url(argument);
        if (url.isLocalFile())
            return url.toLocalFile();
        return argument;
    }
    // Made absolute here because the name may go to a running player whose working folder differs
    // from this one's.
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

PlayerApp::Start PlayerApp::StartUp(const QStringList& arguments)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return Start::Failed;
    }
    // Printed text ends the start in the same way as a hand-over: no window is made and it is no
    // failure.
    if (PrintAskedText(parser))
        return Start::HandedOver;
    QStringList files;
    for (const QString& argument : parser.positionalArguments())
        files << SourceFromArgument(argument);
    const QString file = files.isEmpty() ? QString() : files.constFirst();

    // A running player takes the files and comes to the front; this start then ends without a
    // window. Names too long for the channel are refused here, never cut.
    mInstance = std::make_unique<SingleInstance>(mApplication);
    QStringList fitting;
    qsizetype bytes = 0;
    for (const QString& name : files) {
        // Counts UTF-8 bytes, plus one for a separator before each name but the first: names of 3
        // and 5 bytes take 3 + 6 = 9. Stopping at the first name that does not fit keeps the list
        // an unbroken beginning of what was asked for.
        const qsizetype size = name.toUtf8().size() + (fitting.isEmpty() ? 0 : 1);
        if (bytes + size > SingleInstance::kMaxNameBytes)
            break;
        fitting << name;
        bytes += size;
    }
    // The shortened list matters for a hand-over alone; when this process becomes the player, it
    // opens all of `files`.
    switch (mInstance->Claim(fitting)) {
    case SingleInstance::Role::Secondary:
        if (fitting.isEmpty() && !files.isEmpty())
            mPrompts.MessageBox(
                nullptr,
                QStringLiteral("The file name is too long to open:\n%1...").arg(file.left(200)),
                QString::fromLatin1(kTitle), MessageBoxFlags::MB_ICONERROR);
        else if (fitting.size() < files.size())
            mPrompts.MessageBox(nullptr,
                                QStringLiteral("%1 of the %2 files named were not opened: their "
                                               "names are too long together.")
                                    .arg(files.size() - fitting.size())
                                    .arg(files.size()),
                                QString::fromLatin1(kTitle), MessageBoxFlags::MB_ICONERROR);
        return Start::HandedOver;
    // Without the channel the player still starts, as an independent copy.
    case SingleInstance::Role::Alone:
        qCWarning(lcPlayer) << "running without the single-instance channel:"
                            << mInstance->ErrorString();
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    mWindow = std::make_unique<PlayerWindow>(*mSettings, mPrompts, mClock, mProgramFolder);
    mWindow->Init(QString::fromLatin1(kTitle));
    // The first file becomes the current one and the rest follow separately. Both are set before
    // the window's StartUp; with no arguments they are empty.
    mWindow->SetCurrentFile(file);
    mWindow->SetMoreFiles(files.mid(1));
    connect(mInstance.get(), &SingleInstance::HandOver, mWindow.get(), &PlayerWindow::OnHandOver);
    connect(mWindow.get(), &PlayerWindow::Closed, this, [] { QCoreApplication::quit(); });
    mWindow->StartUp();
    mWindow->show();
    // Holds a reference to the window, so it is made after it and has to go before it.
    mMpris = std::make_unique<MprisService>(*mWindow, MimeTypesOfDesktopFile());
    return Start::Running;
}

int PlayerApp::Exec()
{
    // Shuts down while the application object still exists, since widgets must not outlive it.
    const int code = QApplication::exec();
    ShutDown();
    return code;
}

void PlayerApp::ShutDown()
{
    // The window marks whether there is anything to take down, so the destructor's call after Exec
    // does nothing.
    if (!mWindow)
        return;
    // The MPRIS service goes first because it refers to the window. OnDestroy needs the window
    // still whole, and the instance channel, whose signal feeds the window, is released last.
    mMpris.reset();
    mWindow->OnDestroy();
    mWindow.reset();
    mInstance.reset();
}
