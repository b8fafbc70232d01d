// Opening sources: what a path is, which engine plays it, and the transport buttons that follow.
#include "app/DisplayText.h"
#include "app/PlayerWindow.h"

#include "media/DecoderRegistration.h"
#include "media/MediaKinds.h"
#include "media/MediaMath.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"
#include "platform/Prompts.h"
#include "platform/SettingsStore.h"
#include "playlist/PlaylistDialog.h"

#include <QDir>

#include <utility>

void PlayerWindow::OpenSource()
{
    const int entry = std::exchange(mListEntry, -1);
    if (entry >= 0 && mCurrentFile.isEmpty()) {
        // An empty line of a list file: nothing to open, and no file dialog for it.
        AfterListEntry(false);
        return;
    }
    // Files chosen in the open dialog become the list, and the first of them its entry 0.
    const int listEntry = mCurrentFile.isEmpty() ? 0 : entry;
    QString path;
    if (!ChooseSource(path))
        return;
    update();
    CloseSource();
    const bool opened = OpenChosenSource(path);
    // Given up by the user while it opened: the list does not move on by itself.
    if (listEntry >= 0 && !mOpenCancelled)
        AfterListEntry(opened);
    mOpenCancelled = false;
}

bool PlayerWindow::OpenChosenSource(QString& path)
{
    if (OpensAsDisc(path)) {
        mPreparedEngine.reset(); // a clip prepared at start-up is not wanted now
        const DecoderRegistration decoders(mOptions.decoderFolder);
        decoders.RegisterDvdDecoders();
        const bool opened = OpenDvd(path) == 1;
        if (opened) {
            if (mFullScreenOnPlay == 1)
                mDvdEngine->ToggleFullScreen();
            mDvdEngine->Play();
            mDvdEngine->SelectSubpictureStream(0, false);
            UpdateTransportButtons(ID_FILE_SELECTDISC);
        } else {
            CloseSource();
        }
        decoders.UnregisterDvdDecoders();
        ApplyVolume(mOptions.volume);
        return opened;
    }
    const bool opened = OpenMediaFile(path) == 1;
    ApplyVolume(mOptions.volume);
    return opened;
}

bool PlayerWindow::OpensAsDisc(const QString& path)
{
    return path.contains(QLatin1String(".ifo"), Qt::CaseInsensitive) || IsDiscImage(path);
}

bool PlayerWindow::ChooseSource(QString& out)
{
    if (!mCurrentFile.isEmpty()) {
        out = mCurrentFile;
        mCurrentFile.clear();
        return true;
    }
    const QStringList chosen = mPrompts.OpenFileNames(this, QStringLiteral("Open Media Files..."),
                                                      QString(), OpenMediaFilters(), true);
    if (chosen.isEmpty())
        return false;
    CloseSource();
    mPlayList.clear();
    mCurrentIndex = 0;
    mPlayList = chosen;
    if (mPlaylistDialog)
        mPlaylistDialog->FollowList();
    out = mPlayList.constFirst();
    return true;
}

int PlayerWindow::OpenMediaFile(QString& path)
{
    // The clip prepared at start-up when it is this one; any other is dropped.
    if (mPreparedEngine && mPreparedEngine->FileName() == path)
        mMediaEngine = std::move(mPreparedEngine);
    else
        mMediaEngine = std::make_unique<MediaEngine>(*this, mPrompts, mClock);
    mPreparedEngine.reset();
    mMediaEngine->SetFullScreen(mOptions.fullScreenOnPlay == 1 || mFullScreenOnPlay == 1);
    mMediaEngine->SetFileName(path);
    const std::int64_t place = AskToContinue(path);
    // Stop gives up an open that waits (an address that does not answer): it can be pressed
    // meanwhile. A failed open leaves it as it was.
    const SkinButton* stop = FindButton(QStringLiteral("ID_PLAYBACK_STOP"));
    const bool stopWas = stop && stop->isEnabled();
    EnableButton(QStringLiteral("ID_PLAYBACK_STOP"), true);
    if (mMediaEngine->OpenClip()) {
        UpdateTransportButtons(ID_FILE_SELECTDISC);
        mRecent.Played(path, mRecent.PlaceOf(path));
        if (place > 0)
            mMediaEngine->SeekTo(place * kUnitsPerSecond);
        return 1;
    }
    EnableButton(QStringLiteral("ID_PLAYBACK_STOP"), stopWas);
    mOpenCancelled = mMediaEngine->OpenCancelled();
    path.clear();
    CloseSource();
    return 0;
}

int PlayerWindow::OpenDvd(const QString& path)
{
    mDvdEngine = std::make_unique<DvdEngine>(*this, mPrompts, mClock);
    mDvdEngine->SetVolumePath(path);
    // As for a clip: Stop gives up an open that waits (a drive that does not spin up).
    const SkinButton* stop = FindButton(QStringLiteral("ID_PLAYBACK_STOP"));
    const bool stopWas = stop && stop->isEnabled();
    EnableButton(QStringLiteral("ID_PLAYBACK_STOP"), true);
    if (!mDvdEngine->Open()) {
        EnableButton(QStringLiteral("ID_PLAYBACK_STOP"), stopWas);
        mOpenCancelled = mOpenCancelled || mDvdEngine->OpenCancelled();
        return 0; // the caller closes the half-opened engine
    }
    mDvdEngine->SetVideoWindowTitle(QStringLiteral("DVD Video Window"));
    mDvdEngine->SetDvdDirectory(path);
    mRecent.Played(path, 0); // a disc goes on from its bookmark
    return 1;
}

std::int64_t PlayerWindow::AskToContinue(const QString& path)
{
    const std::int64_t place = mRecent.PlaceOf(path);
    if (place <= 0)
        return 0;
    const QString at = QStringLiteral("%1:%2:%3")
                           .arg(place / 3600, 2, 10, QLatin1Char('0'))
                           .arg(place / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(place % 60, 2, 10, QLatin1Char('0'));
    const int answer = mPrompts.MessageBox(
        this, QStringLiteral("Continue \"%1\" from %2?").arg(DisplayNameOf(path), at),
        QStringLiteral("Marvolin"), MessageBoxFlags::MB_YESNO | MessageBoxFlags::MB_ICONQUESTION);
    return answer == MessageBoxAnswers::IDYES ? place : 0;
}

int PlayerWindow::CloseSource()
{
    if (mMediaEngine && mMediaEngine->Opening()) {
        // Asked from inside the open's wait (the play-list window stays usable meanwhile): the
        // open is given up, and the engine goes once the code opening it has returned.
        mMediaEngine->CancelOpening();
        mOpenCancelled = true;
        ModalLoops::WhenClosed(this, [this] { CloseSource(); });
        return 1;
    }
    if (mDvdEngine && mDvdEngine->Waiting()) {
        // The same inside a wait for the disc's reader: the open is given up (a later call's
        // wait is bounded), and the engine goes once the code waiting has returned.
        if (mDvdEngine->Opening()) {
            mDvdEngine->CancelOpening();
            mOpenCancelled = true;
        }
        ModalLoops::WhenClosed(this, [this] { CloseSource(); });
        return 1;
    }
    // Deleting the engine takes its video window and its graph away.
    mDvdEngine.reset();
    if (mMediaEngine && mMediaEngine->State() != MediaEngine::Closed) {
        // Where to go on from next time, when it is worth it.
        mRecent.Played(mMediaEngine->FileName(),
                       RecentFiles::PlaceToKeep(mMediaEngine->CurrentPosition() / kUnitsPerSecond,
                                                mMediaEngine->StopPosition() / kUnitsPerSecond));
    }
    if (mMediaEngine) {
        if (mMediaEngine->State() != MediaEngine::Closed)
            mMediaEngine->CloseClip();
        mFullScreenOnPlay = mMediaEngine->FullScreen() ? 1 : 0;
        mMediaEngine.reset();
    }
    mPosition = 0;
    SetSliderPos(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), 0);
    update();
    return 1;
}

int PlayerWindow::CloseAndClearPlaylist()
{
    CloseSource();
    mPlayList.clear();
    mCurrentIndex = 0;
    mListFailures = 0;
    return 1;
}
