#include "app/PlayerWindow.h"

#include "assoc/Associations.h"
#include "assoc/FileAssocDialog.h"
#include "assoc/MimeAppsList.h"
#include "media/MediaEngine.h"
#include "media/MediaKinds.h"
#include "platform/Clock.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"
#include "platform/Prompts.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/SettingsStore.h"
#include "playlist/Drops.h"
#include "playlist/M3u.h"
#include "playlist/PlaylistDialog.h"

#include <QStandardPaths>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QScreen>

#include <cstdlib>
#include <ctime>
#include <utility>

Q_LOGGING_CATEGORY(lcPlayer, "marvolin.app")

namespace {
// A command travelling through the event loop (PostCommand).
class CommandEvent : public QEvent {
public:
    explicit CommandEvent(int id) : QEvent(Type()), mId(id) {}
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    int Id() const { return mId; }

private:
    int mId;
};

// Size of the bare window until a skin gives it its own.
constexpr int kBareWidth = 460;
constexpr int kBareHeight = 150;
} // namespace

PlayerWindow::PlayerWindow(SettingsStore& settings, Prompts& prompts, Clock& clock,
                           const QString& programFolder, QWidget* parent)
    : SkinWindow(prompts, parent), mSettings(settings), mPrompts(prompts), mClock(clock),
      mProgramFolder(programFolder), mRecent(settings)
{
    mIcon = QIcon(QStringLiteral(":/marvolin/marvolin.png"));
    setWindowIcon(mIcon);
    resize(kBareWidth, kBareHeight);
    setAcceptDrops(true);

    mInhibitor = std::make_unique<ScreenSaverInhibitor>(QStringLiteral("Marvolin"),
                                                        QStringLiteral("Playing a video"));
    connect(&mScreenSaverPoll, &QTimer::timeout, this,
            [this] { mInhibitor->Hold(PictureIsPlaying()); });
    mScreenSaverPoll.start(500);
    mDriveDoorOpen.fill(0);
    mVcdAbsentMask = 0xFFFFFFFFu;
    mDvdAbsentMask = 0xFFFFFFFFu;
    mCurrentFile.clear();
    ReadSettings();
    mPosition = 0;
    mPlayList.clear();
    mCurrentIndex = 0;
    mAssociations = std::make_unique<AssociationStore>(
        mSettings, QCoreApplication::applicationFilePath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/applications"),
        MimeAppsList::DefaultPath());
    mOpenAssociations = [this] { ShowAssociations(); };
    mLoopList = 0;
    mRandomOrder = 0;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

PlayerWindow::~PlayerWindow()
{
    OnDestroy();
}

void PlayerWindow::ReadSettings()
{
    // The defaults that depend on where the player is installed.
    PlayerSettings defaults;
    defaults.decoderFolder = QDir(DataFolder()).filePath(QStringLiteral("decoders"));
    defaults.bookmarkFile = DefaultBookmarkFile();
    defaults.helpPage = QDir(DataFolder()).filePath(QStringLiteral("help/supportmediatype.html"));
    mOptions = ReadPlayerSettings(mSettings, defaults);
    mFullScreenOnPlay = mOptions.fullScreenOnPlay;
}

QString PlayerWindow::DefaultBookmarkFile()
{
    // Beside the settings, in the maker's folder: <data>/Tovrand/marvolin/.
    const QDir data(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString name = QStringLiteral("DVDBookMark.bmk");
    const QString file = data.filePath(QStringLiteral("Tovrand/marvolin/") + name);
    // Earlier versions kept it in <data>/marvolin/: move it over rather than lose it.
    const QString earlier = data.filePath(QStringLiteral("marvolin/") + name);
    if (!QFileInfo::exists(file) && QFileInfo::exists(earlier)) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!QFile::rename(earlier, file)) {
            qCWarning(lcPlayer) << "could not move the DVD bookmark from" << earlier << "to" << file
                                << "; it stays where it is";
            return earlier;
        }
    }
    return file;
}

void PlayerWindow::Init(const QString& title)
{
    mTitle = title;
}

QString PlayerWindow::DataFolder() const
{
    // Beside the program in a build folder; share/marvolin when installed.
    if (QFileInfo(QDir(mProgramFolder).filePath(QStringLiteral("skin"))).isDir())
        return mProgramFolder;
    const QString installed =
        QDir::cleanPath(mProgramFolder + QStringLiteral("/../share/marvolin"));
    return QFileInfo(installed).isDir() ? installed : mProgramFolder;
}

QString PlayerWindow::DefaultSkinPath() const
{
    return QDir(DataFolder()).filePath(QStringLiteral("skin/skin1.ini"));
}

void PlayerWindow::AssociateOnFirstRun()
{
    QString error;
    if (!mAssociations->ApplyAssociations(AssociationStore::FirstRunBoxes(), &error))
        qCWarning(lcPlayer) << "first-run file associations not made:" << error;
    mSettings.WriteInt(QStringLiteral("Setup"), QStringLiteral("bFirst"), 1);
}

void PlayerWindow::ShowAssociations()
{
    FileAssocDialog dialog(
        *mAssociations, mPrompts, [this] { mUrlOpener(mOptions.helpPage); }, this);
    ModalLoops::Exec(dialog);
}

void PlayerWindow::StartUp()
{
    if (mSettings.ReadInt(QStringLiteral("Setup"), QStringLiteral("bFirst"), 0) == 0)
        AssociateOnFirstRun();
    setWindowTitle(mTitle);
    mDiscPoll.setInterval(3000);
    mSliderSeek.setSingleShot(true);
    connect(&mSliderSeek, &QTimer::timeout, this, &PlayerWindow::SeekToSlider);
    connect(&mDiscPoll, &QTimer::timeout, this, &PlayerWindow::OnDiscPoll);
    mDiscPoll.start();
    RefreshCdDrives();
    PlaceWindow();
    // First the clip's graph, so that it prerolls on its own threads while the play-list window
    // and the skin are made: the first widget with text loads the desktop's fonts, which takes
    // tens of milliseconds.
    PrepareClip(mCurrentFile);
    EnsurePlaylistWindow();

    if (mOptions.currentSkin.isEmpty())
        mOptions.currentSkin = DefaultSkinPath();
    SetSkinFile(StartingSkin(mOptions.currentSkin));
    InitSkin();
    UpdateTransportButtons(IDC_BUTTON_CLOSE_PLAYLIST);
    SetSliderRange(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), 600);
    SetSliderRange(QStringLiteral("IDC_SLIDER1_VOLUME"), 100);
    ResetDisplay();

    // The file from the command line opens once the window and its skin are ready (a box of
    // the skin, a missing picture, must not find it half set up).
    if (!mCurrentFile.isEmpty())
        TakeFiles(QStringList{std::exchange(mCurrentFile, QString())} +
                  std::exchange(mMoreFiles, QStringList()));
}

namespace {
const char* const kTransportButtons[] = {
    "ID_PLAYBACK_PLAY",        "ID_PLAYBACK_PAUSE",           "ID_PLAYBACK_STOP",
    "ID_PLAYBACK_NEXTCHAPTER", "ID_PLAYBACK_PREVIOUSCHAPTER", "ID_JUMP_BACKWARD",
    "ID_JUMP_FORWARD",
};
} // namespace

int PlayerWindow::UpdateTransportButtons(int reason)
{
    bool play = false;
    bool step = false;
    bool jump = false;
    switch (reason) {
    case IDC_BUTTON_CLOSE_PLAYLIST:
    case ID_FILE_CLOSE:
        break;
    case ID_FILE_SELECTDISC:
        // A still picture can only be left for the next or previous entry.
        step = true;
        play = jump = !(mMediaEngine && IsStillImage(mMediaEngine->FileName()));
        break;
    default:
        return 1;
    }
    const bool enable[] = {play, play, play, step, step, jump, jump};
    for (int i = 0; i < 7; ++i)
        EnableButton(QString::fromLatin1(kTransportButtons[i]), enable[i]);
    return 1;
}

void PlayerWindow::ResetDisplay()
{
    for (const char* name : {"ID_SONG_NAME", "TEXT_POS", "ID_PLAYBACK_TIME", "ID_PLAYBACK_STATUS"})
        SetLabelText(QString::fromLatin1(name), QString());
    SetSliderPos(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), mPosition);
    SetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME"), mOptions.volume);
}

void PlayerWindow::PlaceWindow()
{
    // x 160, bottom edge of the work area less 250.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(160, area.y() + area.height() - 250);
}

void PlayerWindow::OnDestroy()
{
    if (mDestroyed)
        return;
    mDestroyed = true;
    mPreparedEngine.reset();
    SendCommand(ID_FILE_CLOSE);
    mDiscPoll.stop();
    mScreenSaverPoll.stop();
    if (mInhibitor)
        mInhibitor->Hold(false);
    mPlaylistDialog.reset();
    mCurrentIndex = 0;
    mPlayList.clear();
    const bool saved = WritePlayerSettings(mSettings, mOptions, {"Volume", "mCurrentSkin"});
    if (!saved)
        qCWarning(lcPlayer) << "could not save the volume and skin to" << mSettings.FilePath();
}

void PlayerWindow::PostCommand(int id)
{
    // Skin buttons, menus, keys and the engines all come through here: only known commands go on.
    if (const int checked = CheckedCommand(id))
        QCoreApplication::postEvent(this, new CommandEvent(checked));
}

void PlayerWindow::SendCommand(int id)
{
    OnPlayerCommand(id);
}

bool PlayerWindow::event(QEvent* event)
{
    if (event->type() == CommandEvent::Type()) {
        // A command posted while a box or menu is open (the end of a clip, the video window
        // closed) may close the source whose code opened it: it waits for the box to close.
        const int id = static_cast<CommandEvent*>(event)->Id();
        // A clip still opening (a slow address or disc) is given up at once for Close, Stop,
        // Exit or another open; the command itself follows once the open has returned.
        const bool endsOpening = id == ID_FILE_CLOSE || id == IDC_BUTTON_CLOSE_PLAYLIST ||
                                 id == ID_FILE_EXIT || id == ID_PLAYBACK_STOP ||
                                 id == ID_FILE_SELECTDISC;
        if (endsOpening && mMediaEngine && mMediaEngine->Opening())
            mMediaEngine->CancelOpening();
        if (endsOpening && mDvdEngine && mDvdEngine->Opening())
            mDvdEngine->CancelOpening();
        if (!ModalLoops::Ending())
            ModalLoops::WhenClosed(this, [this, id] { OnPlayerCommand(id); });
        return true;
    }
    return SkinWindow::event(event);
}

void PlayerWindow::closeEvent(QCloseEvent* event)
{
    if (ModalLoops::Open()) {
        // Asked to end (a signal, the session) with a box or menu open: they are closed as if
        // cancelled, and the window closes once the code that opened them has returned.
        event->ignore();
        ModalLoops::EndAll();
        ModalLoops::WhenClosed(this, [this] { close(); });
        return;
    }
    SendCommand(ID_FILE_CLOSE);
    event->accept();
    Q_EMIT Closed();
}

bool PlayerWindow::PictureIsPlaying() const
{
    if (mMediaEngine)
        return mMediaEngine->State() == MediaEngine::Running && !mMediaEngine->AudioOnly() &&
               !IsStillImage(mMediaEngine->FileName());
    return mDvdEngine && (mDvdEngine->State() == DvdEngine::Playing ||
                          mDvdEngine->State() == DvdEngine::Scanning);
}

void PlayerWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void PlayerWindow::OnHandOver(const QStringList& files)
{
    if (ModalLoops::Ending())
        return;
    BringToFront();
    if (files.isEmpty())
        return;
    if (!ModalLoops::Open()) {
        if (mHandOverPosted) {
            // The file an earlier start handed over has not been opened yet (two starts at
            // once): these wait after it in the list instead of replacing it ahead of its open.
            for (const QString& file : files)
                mPlayList.append(file);
            if (mPlaylistDialog)
                mPlaylistDialog->FillList();
            return;
        }
        TakeFiles(files);
        mHandOverPosted = !mCurrentFile.isEmpty(); // its open is posted
        return;
    }
    // A box or an open's wait is on. The source playing now may be the one whose box is open:
    // the files are taken once it has been answered, together with whatever other starts hand
    // over meanwhile (one by one, each would replace the one before ahead of that one's posted
    // open: the first was lost, and the open found nothing left). An open that waits (an
    // address that does not answer) is given up for them, as it is for an open from the window.
    mHandedOver << files;
    if (mMediaEngine && mMediaEngine->Opening())
        mMediaEngine->CancelOpening();
    if (mDvdEngine && mDvdEngine->Opening())
        mDvdEngine->CancelOpening();
    if (std::exchange(mHandOverQueued, true))
        return;
    ModalLoops::WhenClosed(this, [this] { TakeHandedOver(); });
}

void PlayerWindow::TakeHandedOver()
{
    mHandOverQueued = false;
    const QStringList files = std::exchange(mHandedOver, {});
    if (!ModalLoops::Ending() && !files.isEmpty())
        OnHandOver(files);
}

void PlayerWindow::TakeFiles(const QStringList& files)
{
    if (files.size() == 1) {
        TakeFile(files.constFirst());
        return;
    }
    // Several, as when dropped: together they are the play list, and the first plays.
    QList<QUrl> urls;
    for (const QString& file : files) {
        const QUrl url(file);
        urls << (url.scheme().size() > 1 ? url : QUrl::fromLocalFile(file));
    }
    ::PlayList found;
    if (AppendDropped(urls, found, mPrompts) > 0)
        PlayAsList(found);
}

void PlayerWindow::PlayAsList(const ::PlayList& entries)
{
    CloseAndClearPlaylist();
    mPlayList.append(entries);
    if (mPlaylistDialog)
        mPlaylistDialog->FillList();
    PlayIndex(0);
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (CanTakeDrop(event->mimeData()))
        event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event)
{
    if (!CanTakeDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    ::PlayList dropped;
    if (AppendDropped(event->mimeData()->urls(), dropped, mPrompts) == 0)
        return;
    BringToFront();
    PlayAsList(dropped);
}

void PlayerWindow::EnsurePlaylistWindow()
{
    // Made once; from then on it is only hidden and shown.
    if (!mPlaylistDialog)
        mPlaylistDialog = std::make_unique<PlaylistDialog>(*this, mPrompts);
}

void PlayerWindow::PrepareClip(const QString& file)
{
    // Only a plain media file: a folder, a list or a disc opens its own way.
    if (file.isEmpty() || !QFileInfo(file).isFile() || IsM3uFile(file) || OpensAsDisc(file))
        return;
    mPreparedEngine = std::make_unique<MediaEngine>(*this, mPrompts, mClock);
    mPreparedEngine->SetFileName(file);
    if (!mPreparedEngine->Prepare())
        mPreparedEngine.reset();
}

void PlayerWindow::TakeFile(const QString& file)
{
    CloseAndClearPlaylist();
    if (QFileInfo(file).isDir()) {
        // A folder, as when dropped: its disc when it is or holds a VIDEO_TS folder, else the
        // media files below it. With none, opening it says so.
        ::PlayList found;
        if (AppendDropped({QUrl::fromLocalFile(file)}, found, mPrompts) > 0) {
            mPlayList.append(found);
            if (mPlaylistDialog)
                mPlaylistDialog->FillList();
            PlayIndex(0);
            return;
        }
    }
    if (!IsM3uFile(file)) {
        mCurrentFile = file;
        mPlayList.append(file);
        PostCommand(ID_FILE_SELECTDISC);
        return;
    }
    // A list file becomes the play list, and its first entry plays.
    QStringList entries;
    QString error;
    if (!ReadM3u(file, entries, &error)) {
        mPrompts.MessageBox(this,
                            QStringLiteral("%1\nThe play list cannot be read: %2")
                                .arg(QDir::toNativeSeparators(file), error),
                            QStringLiteral("Marvolin"),
                            MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
        return;
    }
    mPlayList.append(entries, QFileInfo(file).absolutePath());
    if (mPlaylistDialog)
        mPlaylistDialog->FillList();
    PlayIndex(0);
}

void PlayerWindow::SetVolume(int volume)
{
    mOptions.volume = std::clamp(volume, 0, 100);
    SetSliderPos(QStringLiteral("IDC_SLIDER1_VOLUME"), mOptions.volume);
    ApplyVolume(mOptions.volume);
}
