// The player as the desktop's media controls see it (MPRIS): the state of what plays, and the
// transport commands, which go through the same commands as the skin's buttons.
#include "app/DisplayText.h"
#include "app/PlayerWindow.h"

#include "media/MediaKinds.h"
#include "platform/Commands.h"

#include <QUrl>

#include <cmath>

namespace {
// A valid address for the desktop, percent-encoded (a space is %20).
QString UrlOf(const QString& path)
{
    const QUrl url = path.contains(QLatin1String("://")) ? QUrl(path) : QUrl::fromLocalFile(path);
    return QString::fromLatin1(url.toEncoded());
}

// The speeds the desktop may ask for: those the settings allow for slow and fast play.
constexpr double kSlowestRate = 0.1;
constexpr double kFastestRate = 4.0;
} // namespace

MprisState PlayerWindow::CurrentMprisState() const
{
    MprisState state;
    state.volume = mOptions.volume / 100.0;
    state.canPlay = mMediaEngine || mDvdEngine || !mPlayList.isEmpty();
    if (mMediaEngine && mMediaEngine->State() != MediaEngine::Closed) {
        const int engine = mMediaEngine->State();
        state.status = engine == MediaEngine::Running || engine == MediaEngine::Scanning
                           ? QStringLiteral("Playing")
                       : engine == MediaEngine::Paused ? QStringLiteral("Paused")
                                                       : QStringLiteral("Stopped");
        // The list entry (or the file, when it is not in the list) names the track.
        state.trackId = QStringLiteral("/org/marvolin/Track/%1").arg(mCurrentIndex);
        // The clip's own title where its tags give one (a radio's as it changes).
        const MediaEngine::Tags& tags = mMediaEngine->ClipTags();
        state.title = tags.title.isEmpty() ? DisplayNameOf(mMediaEngine->FileName()) : tags.title;
        state.artist = tags.artist;
        state.album = tags.album;
        if (!tags.cover.isEmpty())
            state.artUrl = UrlOf(tags.cover);
        state.url = UrlOf(mMediaEngine->FileName());
        // The engine's times are in 100 ns units.
        state.lengthUs = mMediaEngine->StopPosition() / 10;
        state.positionUs = mMediaEngine->CurrentPosition() / 10;
        state.canPause = true;
        state.canSeek = state.lengthUs > 0;
        state.canGoNext = state.canGoPrevious = mPlayList.size() > 1;
        // Forward scans are the speeds offered; a picture or a live stream plays at one only.
        if (engine == MediaEngine::Scanning && mMediaEngine->Rate() > 0)
            state.rate = mMediaEngine->Rate();
        if (state.canSeek && !IsStillImage(mMediaEngine->FileName())) {
            state.minimumRate = kSlowestRate;
            state.maximumRate = kFastestRate;
        }
        state.loopStatus = mMediaEngine->Repeat() ? QStringLiteral("Track")
                           : mLoopList            ? QStringLiteral("Playlist")
                                                  : QStringLiteral("None");
    } else if (mDvdEngine) {
        const int engine = mDvdEngine->State();
        state.status = engine == DvdEngine::Playing || engine == DvdEngine::Scanning ||
                               engine == DvdEngine::Stepping
                           ? QStringLiteral("Playing")
                       : engine == DvdEngine::Paused ? QStringLiteral("Paused")
                                                     : QStringLiteral("Stopped");
        const unsigned title = mDvdEngine->InMenu() ? 0 : mDvdEngine->CurrentTitle();
        const unsigned chapter = title ? mDvdEngine->CurrentChapter() : 0;
        state.trackId =
            QStringLiteral("/org/marvolin/Dvd/Title%1/Chapter%2").arg(title).arg(chapter);
        const QString disc = DisplayNameOf(mDvdEngine->VolumePath());
        state.title =
            title ? QStringLiteral("%1: title %2, chapter %3").arg(disc).arg(title).arg(chapter)
                  : QStringLiteral("%1: menu").arg(disc);
        state.url = UrlOf(mDvdEngine->VolumePath());
        if (title) {
            state.lengthUs = mDvdEngine->TotalTitleSeconds() * 1000000;
            state.positionUs = mDvdEngine->CurrentSeconds() * 1000000;
        }
        state.canPause = true;
        state.canSeek = state.lengthUs > 0;
        // Next and previous are the disc's chapters.
        state.canGoNext = state.canGoPrevious = title != 0;
        if (engine == DvdEngine::Scanning && mDvdEngine->Navigator().Rate() > 0)
            state.rate = mDvdEngine->Navigator().Rate();
        if (title) {
            state.minimumRate = kSlowestRate;
            state.maximumRate = kFastestRate;
        }
    }
    if (!mMediaEngine && mLoopList)
        state.loopStatus = QStringLiteral("Playlist");
    state.shuffle = mRandomOrder != 0;
    return state;
}

void PlayerWindow::MprisRaise()
{
    BringToFront();
}

void PlayerWindow::MprisQuit()
{
    close();
}

// PLAY is also posted when nothing is open and the list is empty; only a waiting list takes the
// opening command.
void PlayerWindow::MprisPlay()
{
    // Nothing open yet: the list's entry plays, as the play button does.
    PostCommand(mMediaEngine || mDvdEngine || mPlayList.isEmpty() ? ID_PLAYBACK_PLAY
                                                                  : ID_FILE_SELECTDISC);
}

void PlayerWindow::MprisPause()
{
    PostCommand(ID_PLAYBACK_PAUSE);
}

void PlayerWindow::MprisStop()
{
    PostCommand(ID_PLAYBACK_STOP);
}

void PlayerWindow::MprisNext()
{
    PostCommand(ID_PLAYBACK_NEXTCHAPTER);
}

void PlayerWindow::MprisPrevious()
{
    PostCommand(ID_PLAYBACK_PREVIOUSCHAPTER);
}

// Takes an absolute position in microseconds and seeks at once, without going through a posted
// command. A media source with no known length is not sought.
void PlayerWindow::MprisSeekTo(qint64 positionUs)
{
    if (mMediaEngine && mMediaEngine->StopPosition() > 0) {
        // Microseconds times 10 give the engine's units: 12 s is 12000000 and becomes 120000000. A
        // target past the end lands on the end.
        mMediaEngine->SeekTo(std::min<std::int64_t>(positionUs * 10, mMediaEngine->StopPosition()));
    } else if (mDvdEngine) {
        const qint64 seconds = positionUs / 1000000;
        DvdTimecode time;
        // The timecode fields are single bytes, so the hours are capped at 255 instead of wrapping
        // round. As an example, 3725 seconds become 1 hour, 2 minutes and 5 seconds.
        time.hours = static_cast<std::uint8_t>(std::min<qint64>(seconds / 3600, 255));
        time.minutes = static_cast<std::uint8_t>(seconds % 3600 / 60);
        time.seconds = static_cast<std::uint8_t>(seconds % 60);
        mDvdEngine->PlayAtTime(time);
    }
    RefreshDisplay();
}

void PlayerWindow::MprisSetVolume(double volume)
{
    // Rounding matters: 0.29 * 100.0 comes out just below 29, and a plain cast would make it 28.
    SetVolume(static_cast<int>(std::lround(volume * 100.0)));
}

void PlayerWindow::MprisSetRate(double rate)
{
    // Back to normal play first: a scan starts from there, and 1 is normal play.
    const bool normal = std::abs(rate - 1.0) < 0.01;
    if (mMediaEngine && !IsStillImage(mMediaEngine->FileName())) {
        if (mMediaEngine->State() != MediaEngine::Running || mMediaEngine->Rate() != 1.0)
            mMediaEngine->Play();
        if (!normal)
            mMediaEngine->ScanForward(static_cast<float>(rate));
    } else if (mDvdEngine) {
        if (mDvdEngine->State() != DvdEngine::Playing)
            mDvdEngine->Play();
        if (!normal)
            mDvdEngine->ScanForward(static_cast<float>(rate));
    }
    RefreshDisplay();
}

void PlayerWindow::MprisSetLoopStatus(const QString& status)
{
    // "Track" repeats the clip that plays; "Playlist" goes round the list.
    const bool track = status == QLatin1String("Track");
    if (mMediaEngine && mMediaEngine->Repeat() != track)
        mMediaEngine->ToggleRepeat();
    SetLoopList(status == QLatin1String("Playlist") ? 1 : 0);
}

void PlayerWindow::MprisSetShuffle(bool on)
{
    SetRandomOrder(on ? 1 : 0);
}

void PlayerWindow::MprisOpenUri(const QString& uri)
{
    const QUrl url(uri);
    OnHandOver({url.isLocalFile() ? url.toLocalFile() : uri});
}
