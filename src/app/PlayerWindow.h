// The player's one window: it owns the whole player state (play list, settings, engines, drive
// table, skin path) and is the single place every command ends (OnPlayerCommand).
#pragma once

#include "app/AboutBox.h"
#include "app/RecentFiles.h"
#include "dvd/DvdEngine.h"
#include "media/MediaEngine.h"
#include "platform/EngineOwner.h"
#include "platform/Mpris.h"
#include "platform/OpticalDrives.h"
#include "playlist/PlaylistOwner.h"
#include "skin/SkinWindow.h"

#include <QIcon>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AssociationStore;
class Clock;
class QMenu;
class DvdEngine;
class PlaylistDialog;
class Prompts;
class ScreenSaverInhibitor;
class SettingsStore;

class PlayerWindow : public SkinWindow, public DvdOwner, public PlaylistOwner, public MprisPlayer {
    Q_OBJECT
public:
    static constexpr int kMaxDrives = 32;
    // Skin files listed in the menu; commands 47000 + k stay below the filters' 47101.
    static constexpr int kSkinListSize = 100;

    // `programFolder` is where the executable lives; the default skin is found below it.
    PlayerWindow(SettingsStore& settings, Prompts& prompts, Clock& clock,
                 const QString& programFolder, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Takes the window title (shown and used by the desktop to tell players apart).
    void Init(const QString& title);
    // Window set-up before the first show: title, disc poll, placement, the command-line file,
    // then the skin, transport buttons and display.
    void StartUp();
    // Clean-up when the window goes away: closes the source, empties the play list and writes
    // "Volume" and "mCurrentSkin". Runs once; later calls do nothing.
    void OnDestroy();

    // Queued through the event loop; the command runs after the caller returns.
    void PostCommand(int id) override;
    // What the engines may ask of the player window.
    void PostRefresh() override;
    QWidget* OwnerWidget() override { return this; }
    PlayerSettings Transport() const override;
    // Arrows (skip, volume), the volume, mute and media keys; the video windows' too.
    void OnPlayerKey(int key) override;
    TrackChoices ChoicesFor(const QString& path) const override { return mRecent.ChoicesOf(path); }
    void KeepChoices(const QString& path, const TrackChoices& choices) override
    {
        mRecent.KeepChoices(path, choices);
    }
    // Runs the command now, inside the caller.
    void SendCommand(int id);
    // The one place every command ends. Unknown ids are ignored.
    virtual void OnPlayerCommand(int id);

    // Opens play-list entry `index`: it becomes the current file and the open command is posted.
    // False (and nothing happens) when there is no such entry.
    bool PlayIndex(int index) override;
    // Short text of a command, for tool tips and the hint line; empty when it has none.
    static QString OnToolTipText(int id);
    // Opens web addresses and local pages; the desktop's handler unless a test replaces it.
    void SetUrlOpener(UrlOpener opener) { mUrlOpener = std::move(opener); }
    QString HomePage() const { return mOptions.homePage; }
    QString SupportPage() const { return mOptions.supportPage; }
    QString HelpPage() const { return mOptions.helpPage; }

    // Another start of the player handed over `file` (empty: it only wants us in front).
    // Files another start handed over: one opens as the command line's would, several become
    // the play list as when dropped; none only brings the window to the front.
    void OnHandOver(const QStringList& files);

    // The desktop's media controls (MPRIS): what plays, and the transport.
    MprisState CurrentMprisState() const override;
    void MprisRaise() override;
    void MprisQuit() override;
    void MprisPlay() override;
    void MprisPause() override;
    void MprisStop() override;
    void MprisNext() override;
    void MprisPrevious() override;
    void MprisSeekTo(qint64 positionUs) override;
    void MprisSetVolume(double volume) override;
    void MprisSetRate(double rate) override;
    void MprisSetLoopStatus(const QString& status) override;
    void MprisSetShuffle(bool on) override;
    void MprisOpenUri(const QString& uri) override;

    // Runs the Settings dialog; on OK stores and writes the eight playback values.
    void ShowSettings();
    // Runs the file-association dialog from the Settings dialog when one is installed.
    void SetAssociationsHandler(std::function<void()> handler)
    {
        mOpenAssociations = std::move(handler);
    }
    // The player's own file associations on this desktop; made on the first start.
    void AssociateOnFirstRun();
    void ShowAssociations();
    AssociationStore& Associations() { return *mAssociations; }

    // Opening and closing sources.
    void OpenSource();
    bool OpenChosenSource(QString& path);
    bool ChooseSource(QString& out);
    int OpenMediaFile(QString& path);
    // Asks whether `path` goes on from where it was left; the place in seconds, or 0.
    std::int64_t AskToContinue(const QString& path);
    int OpenDvd(const QString& path);
    int CloseSource() override;
    int CloseAndClearPlaylist() override;
    MediaEngine* Media() const { return mMediaEngine.get(); }

    // Discs and drives.
    void RefreshCdDrives();
    const std::vector<OpticalDrive>& CdDrives() const { return mCdDrives; }
    // Notes which drives hold a disc; with `start`, plays one that was not there before.
    int PlayInsertedDisc(bool start = true);
    int PlayDiscInDrive(int index);
    int ToggleDriveDoor(int index);
    bool DriveDoorOpen(int index) const { return mDriveDoorOpen[static_cast<size_t>(index)] != 0; }
    void OnDiscPoll();
    bool DiscPollRunning() const { return mDiscPoll.isActive(); }

    // Skins.
    int ApplySkin(const QString& path);
    // Whether the skin file `path` can be read; `why` says why not.
    bool SkinReadable(const QString& path, QString* why) const;
    // The skin to start with: `chosen`, or the default one (with a word to the user) when
    // `chosen` cannot be read.
    QString StartingSkin(const QString& chosen);
    void ToggleSmallSkin();
    QString ChooseSkinFile();
    // Adds one item per skin file found to `menu` (commands 47000 + k) and a chooser item.
    void FillSkinMenu(QMenu& menu);
    QString SmallSkinPath() const;
    PlaylistDialog* Playlist()
    {
        EnsurePlaylistWindow();
        return mPlaylistDialog.get();
    }

    // Pop-up menus; each item carries its command id as data.
    std::unique_ptr<QMenu> BuildOpenMenu();
    std::unique_ptr<QMenu> BuildEjectMenu();
    void OnRightButtonUp(const QPoint& screenPoint) override;
    void OnEjectClick(const QPoint& screenPoint) override;

    // Status display.
    void RefreshDisplay();
    // For the DVD engine: the disc refused an operation (shown for 5 s), repaint, placement.
    void NoteProhibited() override;
    bool ProhibitedRecently() const;
    void RepaintPlayer() override { update(); }
    QRect GetPlayerWindowRect() const { return frameGeometry(); }
    QRect PlayerWindowRect() const override { return GetPlayerWindowRect(); }
    const LanguageNameTable& LanguageNames() const override { return mLanguageNames; }
    void SetDvdRegion(int region) override;
    void CloseDisc(const DvdEngine* engine) override;
    DvdEngine* Dvd() const { return mDvdEngine.get(); }
    int SeekToSliderPosition(int position);
    int ApplyVolume(int volume);
    // Enables or disables the seven transport buttons for `reason` (1051, 40047 or 40018).
    int UpdateTransportButtons(int reason);
    // Empties the status texts and puts the sliders at the stored position and volume.
    void ResetDisplay();

    // Skin hooks.
    void OnButtonClicked(const QString& name) override;
    void OnSliderChanged(const QString& name, int code, int position) override;
    void OnHover(const QString& name, int x, int y) override;

    // State that other parts of the player read and write.
    QString CurrentFile() const { return mCurrentFile; }
    void SetCurrentFile(const QString& file) { mCurrentFile = file; }
    // The command line's further files: with them, the start's files become the play list.
    void SetMoreFiles(const QStringList& files) { mMoreFiles = files; }
    ::PlayList& PlayList() override { return mPlayList; }
    int CurrentIndex() const override { return mCurrentIndex; }
    void SetCurrentIndex(int index) override { mCurrentIndex = index; }
    int Volume() const { return mOptions.volume; }
    int Position() const { return mPosition; }
    void SetVolume(int volume);
    int AutoStart() const { return mOptions.autoStart; }
    int DvdRegion() const { return mOptions.dvdRegion; }
    int SkipForward() const { return mOptions.skipForward; }
    int SkipBackward() const { return mOptions.skipBackward; }
    int FastForward() const { return mOptions.fastForward; }
    int FastBackward() const { return mOptions.fastBackward; }
    float SlowlyForward() const { return mOptions.slowlyForward; }
    float SlowlyBackward() const { return mOptions.slowlyBackward; }
    int FullScreenOnPlay() const { return mFullScreenOnPlay; }
    int RandomOrder() const override { return mRandomOrder; }
    void SetRandomOrder(int on) override { mRandomOrder = on ? 1 : 0; }
    int LoopList() const { return mLoopList; }
    void SetLoopList(int on) { mLoopList = on ? 1 : 0; }
    std::uint32_t VcdAbsentMask() const { return mVcdAbsentMask; }
    std::uint32_t DvdAbsentMask() const { return mDvdAbsentMask; }
    QString CurrentSkin() const { return mOptions.currentSkin; }
    QString BookmarkFile() const { return mOptions.bookmarkFile; }
    void SetCurrentSkin(const QString& path) { mOptions.currentSkin = path; }
    QString DefaultSkinPath() const;
    // Where the skins, help page and decoders are: beside the program, or share/marvolin.
    QString DataFolder() const;
    Prompts& GetPrompts() { return mPrompts; }
    Clock& GetClock() { return mClock; }

Q_SIGNALS:
    // Emitted for every command that reaches OnPlayerCommand, before it is handled.
    void CommandReceived(int id);
    // The user closed the player; the application ends its event loop.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Files, folders, lists and addresses dropped on the player replace the list and play.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ReadSettings();
    static QString DefaultBookmarkFile();
    // Whether `path` opens in the DVD engine: a disc's information file or an image of a disc.
    static bool OpensAsDisc(const QString& path);
    void PlaceWindow();
    void BringToFront();
    void StepPlayList(bool forward);
    void AfterListEntry(bool opened);
    void TakeFile(const QString& file);
    void TakeFiles(const QStringList& files);
    // Takes what later starts handed over while a box was open, once it has closed.
    void TakeHandedOver();
    // `entries` become the play list in place of what was there, and the first plays.
    void PlayAsList(const ::PlayList& entries);
    // Starts the preroll of a clip named at start-up (see mPreparedEngine).
    void PrepareClip(const QString& file);
    void EnsurePlaylistWindow();
    void MediaCommand(int id);
    void DvdCommand(int id);
    void ShowText(const QString& name, const QString& text);
    void PlayDisc(const QString& root, int marker);
    void RunMenu(QMenu& menu, const QPoint& screenPoint);
    void OpenUrlFromDialog();
    void SeekToSlider();

    SettingsStore& mSettings;
    Prompts& mPrompts;
    Clock& mClock;
    QString mProgramFolder;

    // Player state, in the order the rest of the player thinks of it.
    QIcon mIcon;
    QString mCurrentFile; // next source to open; consumed by the open command
    // Files handed over by later starts while a box or an open's wait was on, taken together
    // once it has closed (TakeHandedOver waits for that when mHandOverQueued).
    QStringList mHandedOver;
    bool mHandOverQueued = false;
    bool mHandOverPosted = false; // a handed-over file's open is posted and has not run yet
    QStringList mMoreFiles;       // the command line's files after the first
    std::unique_ptr<DvdEngine> mDvdEngine;  // set while a DVD is open
    const LanguageNameTable mLanguageNames; // built once, kept while the player runs
    RecentFiles mRecent;                    // what was played, and where to go on from
    PlayerSettings mOptions;                // as read at start and changed by the user since
    int mPosition = 0;                      // 0..600, the position slider
    QString mTitle;
    ::PlayList mPlayList;
    int mCurrentIndex = 0;
    int mListEntry = -1;         // the list entry mCurrentFile was taken from, or -1
    int mListFailures = 0;       // entries in a row that could not be opened
    bool mOpenCancelled = false; // the last open was given up by the user
    int mRandomOrder = 0;
    std::int64_t mProhibitedTime = 0; // Clock milliseconds of the last refused DVD operation
    std::unique_ptr<MediaEngine> mMediaEngine; // set while a file, track or image is open
    // The clip named at start-up, prerolling while the window sets up; the open takes it.
    std::unique_ptr<MediaEngine> mPreparedEngine;
    std::array<int, kMaxDrives> mDriveDoorOpen{};
    std::vector<OpticalDrive> mCdDrives; // at most kMaxDrives, as last refreshed
    std::uint32_t mVcdAbsentMask = 0xFFFFFFFFu;
    std::uint32_t mDvdAbsentMask = 0xFFFFFFFFu;
    int mFullScreenOnPlay = 0; // the stored choice, or the last closed file's full screen
    std::unique_ptr<PlaylistDialog> mPlaylistDialog;
    int mLoopList = 0;
    QStringList mSkinList; // the skin files behind commands 47000 + k, as last listed

    // The display is kept awake while a picture plays (not paused, not sound alone): looked at
    // twice a second.
    std::unique_ptr<ScreenSaverInhibitor> mInhibitor;
    QTimer mScreenSaverPoll;
    bool PictureIsPlaying() const;
    std::function<void()> mOpenAssociations;
    UrlOpener mUrlOpener = OpenWithDesktop;
    bool mDestroyed = false;
    OpticalDrives mDriveLayer;
    std::unique_ptr<AssociationStore> mAssociations;
    QTimer mDiscPoll; // every 3 s: start a newly inserted disc when auto start is on
    // The position slider while it is dragged: the last place sought and when.
    static constexpr std::int64_t kSliderSeekMs = 100;
    static constexpr int kVolumeStep = 5; // of the slider's 100, per key or wheel notch
    QTimer mSliderSeek;                   // single shot: the place the thumb moved to meanwhile
    std::int64_t mLastSliderSeek = -kSliderSeekMs;
    int mSoughtPosition = -1;
    bool mRefreshPending = false;
};
