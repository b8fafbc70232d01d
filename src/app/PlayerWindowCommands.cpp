// The one place every command ends, and the keyboard and hints that lead to commands.
#include "app/AboutBox.h"
#include "app/PlayListStep.h"
#include "app/PlayerWindow.h"

#include "dvd/DvdDialogs.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"
#include "platform/Prompts.h"
#include "playlist/PlaylistDialog.h"
#include "playlist/UrlDialog.h"
#include "skin/SkinFile.h"

#include <QCursor>
#include <QKeyEvent>

#include <cstdlib>

QString PlayerWindow::OnToolTipText(int id)
{
    return CommandHint(id);
}

void PlayerWindow::OnHover(const QString& name, int, int)
{
    // The hint is the command's short text; over the background or a control without one, empty.
    QString hint;
    if (!name.isEmpty())
        hint = OnToolTipText(CommandFromSkinName(name));
    SetLabelText(QStringLiteral("TEXT_HINT"), hint);
}

void PlayerWindow::OnButtonClicked(const QString& name)
{
    PostCommand(CommandFromSkinName(name));
}

bool PlayerWindow::PlayIndex(int index)
{
    if (index < 0 || index >= mPlayList.size())
        return false;
    mCurrentFile = mPlayList.PathOf(index);
    mListEntry = index;
    PostCommand(ID_FILE_SELECTDISC);
    return true;
}

void PlayerWindow::AfterListEntry(bool opened)
{
    if (opened) {
        mListFailures = 0;
        return;
    }
    // The user has seen why this entry failed: go on with the next, but stop once every
    // entry has failed in a row (a looping list of dead entries would never end).
    if (++mListFailures >= mPlayList.size()) {
        mListFailures = 0;
        return;
    }
    StepPlayList(true);
}

void PlayerWindow::StepPlayList(bool forward)
{
    const PlayListStep step =
        forward ? StepForward(mCurrentIndex, static_cast<int>(mPlayList.size()), mRandomOrder != 0,
                              mLoopList != 0, std::rand() & 0x7FFF)
                : StepBackward(mCurrentIndex);
    mCurrentIndex = step.index;
    if (step.play >= 0)
        PlayIndex(step.play);
}

void PlayerWindow::OpenUrlFromDialog()
{
    UrlDialog dialog(this);
    if (ModalLoops::Exec(dialog) != QDialog::Accepted)
        return;
    CloseAndClearPlaylist();
    mCurrentFile = dialog.Address();
    mPlayList.append(mCurrentFile);
    mCurrentIndex = 0;
    PostCommand(ID_FILE_SELECTDISC);
}

void PlayerWindow::MediaCommand(int id)
{
    // The engine carries out the transport with the player's settings (it reads them back).
    mMediaEngine->OnVideoCommand(id);
}

// The DVD engine's share of the commands: what the player does its own way; the rest is the
// video window's command table, which reads the same settings.
void PlayerWindow::DvdCommand(int id)
{
    DvdEngine& engine = *mDvdEngine;
    switch (id) {
    case ID_DVD_SUBPICTURE:
        DvdDialogs::RunSubpictureStream(engine, mPrompts, this);
        break;
    case ID_DVD_AUDIOSTREAM:
        DvdDialogs::RunAudioStream(engine, mPrompts, this);
        break;
    case ID_DVD_PARENTAL:
        if (engine.State() == DvdEngine::Stopped || engine.State() == DvdEngine::NavigatorStopped)
            DvdDialogs::RunParentalLevels(engine, this);
        else
            mPrompts.MessageBox(this,
                                QStringLiteral("Can't change parental control level during "
                                               "playback. Please stop (twice) first."),
                                QStringLiteral("Error"), MessageBoxFlags::MB_ICONINFORMATION);
        break;
    case ID_DVD_CLOSEDCAPTION:
        // One flag, the engine's, which its menu shows: it follows only what could be switched.
        engine.ToggleClosedCaptions();
        break;
    case ID_DVD_PLAYCHAPTER: {
        unsigned chapter = 1;
        if (DvdDialogs::RunPlayChapter(this, &chapter))
            engine.PlayChapter(chapter);
        break;
    }
    case ID_DVD_PLAYTITLECHAPTER: {
        unsigned title = 1;
        unsigned chapter = 1;
        if (DvdDialogs::RunPlayChapterInTitle(this, &title, &chapter))
            engine.PlayChapterInTitle(title, chapter);
        break;
    }
    case ID_DVD_PLAYATTIME: {
        DvdTimecode time = engine.CurrentTime();
        if (DvdDialogs::RunPlayAtTime(this, &time))
            engine.PlayAtTime(time);
        break;
    }
    case ID_PLAYBACK_REPEAT:
        engine.ToggleRepeat();
        break;
    default:
        // Transport, scans, skips, chapters, menus, sizes, full screen, sound, stepping,
        // colour, angle, karaoke, bookmarks and information.
        engine.OnVideoCommand(id);
        break;
    }
}

void PlayerWindow::OnPlayerCommand(int id)
{
    Q_EMIT CommandReceived(id);
    switch (id) {
    case ID_CHANGE_SKIN:
        ToggleSmallSkin();
        break;
    case ID_CHOOSE_SKIN: {
        // Remembered like a skin of the menu, so the next start shows it again.
        const QString path = ChooseSkinFile();
        if (ApplySkin(path))
            mOptions.currentSkin = path;
        break;
    }
    case ID_OPEN_PLAYLIST:
        EnsurePlaylistWindow();
        mPlaylistDialog->FillList();
        mPlaylistDialog->show();
        mPlaylistDialog->raise();
        break;
    case ID_BUTTON_MINIMIZE:
        showMinimized();
        break;
    case BUTTON_PLAYLIST:
    case BUTTON_NEXTTRACK:
    case BUTTON_PREVTRACK:
        break; // skin buttons without an effect
    case IDC_BUTTON1_FILELIST_LOOP:
        mLoopList = mLoopList ? 0 : 1;
        update();
        break;
    case IDC_BUTTON_CLOSE_PLAYLIST:
        CloseAndClearPlaylist();
        UpdateTransportButtons(IDC_BUTTON_CLOSE_PLAYLIST);
        break;
    case ID_ABOUT: {
        AboutBox about(mOptions.homePage, mOptions.supportPage, mUrlOpener, this);
        about.Run();
        break;
    }
    case ID_FILE_EXIT:
        // Posted like a window-close request: the command that asked for it finishes first.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case ID_PLAYBACK_NEXTCHAPTER:
        if (mDvdEngine)
            DvdCommand(id);
        if (mMediaEngine)
            StepPlayList(true);
        break;
    case ID_PLAYBACK_PREVIOUSCHAPTER:
        if (mDvdEngine)
            DvdCommand(id);
        if (mMediaEngine)
            StepPlayList(false);
        break;
    case ID_DVD_ROOTMENU:
    case ID_DVD_TITLEMENU:
    case ID_DVD_SUBPICTURE:
    case ID_DVD_AUDIOSTREAM:
    case ID_DVD_PARENTAL:
    case ID_DVD_CLOSEDCAPTION:
    case ID_DVD_ANGLE:
    case ID_BOOKMARK_SAVE:
    case ID_BOOKMARK_RESTORE:
    case ID_DVD_PLAYCHAPTER:
    case ID_DVD_PLAYATTIME:
    case ID_DVD_PLAYTITLECHAPTER:
    case ID_DVD_TEXTINFO:
    case ID_DVD_AUDIOATTRIBUTES:
    case ID_DVD_VIDEOATTRIBUTES:
    case ID_DVD_SUBPICTUREATTRIBUTES:
    case ID_DVD_KARAOKE:
    case ID_DVD_COLOR:
        // Commands of a disc only.
        if (mDvdEngine)
            DvdCommand(id);
        break;
    case ID_FILE_SELECTDISC:
        // Every change of the list from outside ends in an open: the list window follows (the
        // open dialog's own files follow in ChooseSource).
        mHandOverPosted = false;
        if (mPlaylistDialog)
            mPlaylistDialog->FollowList();
        OpenSource();
        break;
    case ID_FILE_CLOSE:
        CloseSource();
        UpdateTransportButtons(ID_FILE_CLOSE);
        break;
    case ID_PLAYBACK_PLAY:
    case ID_PLAYBACK_PAUSE:
    case ID_PLAYBACK_STOP:
    case ID_PLAYBACK_FASTFORWARD:
    case ID_PLAYBACK_FASTBACKWARD:
    case ID_VIEW_FULLSCREEN:
    case ID_PLAYBACK_STEPFORWARD:
    case ID_VIEW_ORIGINALSIZE:
    case ID_VIEW_HALFSIZE:
    case ID_VIEW_DOUBLESIZE:
    case ID_AUDIO_MUTE:
    case ID_PLAYBACK_REPEAT:
    case ID_AUDIO_RIGHT:
    case ID_AUDIO_LEFT:
    case ID_AUDIO_STEREO:
    case ID_JUMP_FORWARD:
    case ID_JUMP_BACKWARD:
    case ID_PLAYBACK_SLOWFORWARD:
    case ID_PLAYBACK_SLOWBACKWARD:
    case ID_PLAYBACK_STEPBACKWARD:
    case ID_VIDEO_CAPTURE:
    case ID_VIDEO_SHOWCAPTURE:
        // The same operation on the open engine, with the player's own settings.
        if (mDvdEngine)
            DvdCommand(id);
        if (mMediaEngine)
            MediaCommand(id);
        break;
    case ID_AUDIO_VOLUMEUP:
    case ID_AUDIO_VOLUMEDOWN:
        // One volume: the slider's, which the keys, the menus and the desktop move alike and
        // which the next clip and the next run start at.
        SetVolume(mOptions.volume + (id == ID_AUDIO_VOLUMEUP ? kVolumeStep : -kVolumeStep));
        break;
    case ID_FILE_EJECT:
        OnEjectClick(QCursor::pos());
        break;
    case ID_PLAY_DISK:
        mVcdAbsentMask = 0xFFFFFFFFu;
        mDvdAbsentMask = 0xFFFFFFFFu;
        PlayInsertedDisc();
        break;
    case ID_AUTOSTART:
        mOptions.autoStart = mOptions.autoStart ? 0 : 1;
        mVcdAbsentMask = 0xFFFFFFFFu;
        mDvdAbsentMask = 0xFFFFFFFFu;
        break;
    case ID_FILE_OPENURL:
        OpenUrlFromDialog();
        break;
    case ID_SETUP:
        ShowSettings();
        break;
    case ID_WEBSITE:
        mUrlOpener(mOptions.homePage);
        break;
    case ID_POPUP_HELP:
    case ID_HELP_PAGE:
        mUrlOpener(mOptions.helpPage);
        break;
    default:
        // Every drive of the table has its play and eject command.
        if (id >= ID_DRIVE_PLAY_FIRST && id < ID_DRIVE_PLAY_FIRST + kMaxDrives)
            PlayDiscInDrive(id - ID_DRIVE_PLAY_FIRST);
        else if (id >= ID_DRIVE_EJECT_FIRST && id < ID_DRIVE_EJECT_FIRST + kMaxDrives)
            ToggleDriveDoor(id - ID_DRIVE_EJECT_FIRST);
        else if (id >= ID_RECENT_FIRST && id < ID_RECENT_FIRST + mRecent.Files().size())
            TakeFile(mRecent.Files().at(id - ID_RECENT_FIRST));
        else if (id >= ID_SKIN_FIRST && id < ID_SKIN_FIRST + mSkinList.size()) {
            const QString path = mSkinList.at(id - ID_SKIN_FIRST);
            if (ApplySkin(path))
                mOptions.currentSkin = path;
        }
        break;
    }
}

void PlayerWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the player.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // The same keys as in the video windows: with a source open its engine takes them (and
    // passes on to the player what is the player's); with nothing open, the player's own.
    const QString text = event->text();
    if (!text.isEmpty()) {
        if (mDvdEngine)
            mDvdEngine->OnChar(text.at(0));
        else if (mMediaEngine)
            mMediaEngine->OnChar(text.at(0));
        else if (const int id = CommandForKey(text.at(0), KeyWithNothing))
            PostCommand(id);
    } else {
        OnPlayerKey(event->key());
    }
    event->accept();
}

void PlayerWindow::OnPlayerKey(int key)
{
    const bool open = mMediaEngine || mDvdEngine;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // On a disc's menu the arrows are its buttons' (they act when the key is let go).
        if (mDvdEngine && mDvdEngine->ArrowsForMenu())
            return;
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            PostCommand(key == Qt::Key_Up ? ID_AUDIO_VOLUMEUP : ID_AUDIO_VOLUMEDOWN);
        else if (open)
            PostCommand(key == Qt::Key_Right ? ID_JUMP_FORWARD : ID_JUMP_BACKWARD);
        break;
    case Qt::Key_VolumeUp:
        PostCommand(ID_AUDIO_VOLUMEUP);
        break;
    case Qt::Key_VolumeDown:
        PostCommand(ID_AUDIO_VOLUMEDOWN);
        break;
    case Qt::Key_VolumeMute:
        if (open)
            PostCommand(ID_AUDIO_MUTE);
        break;
    // The keyboard's media keys do what the desktop's media controls do.
    case Qt::Key_MediaPlay:
        MprisPlay();
        break;
    case Qt::Key_MediaTogglePlayPause:
        if (CurrentMprisState().status == QLatin1String("Playing"))
            MprisPause();
        else
            MprisPlay();
        break;
    case Qt::Key_MediaPause:
        MprisPause();
        break;
    case Qt::Key_MediaStop:
        MprisStop();
        break;
    case Qt::Key_MediaNext:
        MprisNext();
        break;
    case Qt::Key_MediaPrevious:
        MprisPrevious();
        break;
    default:
        break;
    }
}

void PlayerWindow::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (mDvdEngine)
            mDvdEngine->OnKeyUp(event->key());
        if (mMediaEngine)
            mMediaEngine->OnKeyUp(event->key());
        break;
    default:
        break;
    }
    event->accept();
}
