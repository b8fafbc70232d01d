// The status display: song name, time line, status word and the two sliders.
#include "app/DisplayText.h"
#include "app/PlayerWindow.h"
#include "skin/SkinSlider.h"

#include "media/MediaKinds.h"
#include "media/MediaMath.h"
#include "platform/Clock.h"

#include <QPaintEvent>

void PlayerWindow::PostRefresh()
{
    // Many ticks may queue up while the window is busy; one refresh answers them all.
    if (mRefreshPending)
        return;
    mRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mRefreshPending = false;
            RefreshDisplay();
        },
        Qt::QueuedConnection);
}

PlayerSettings PlayerWindow::Transport() const
{
    return mOptions;
}

void PlayerWindow::paintEvent(QPaintEvent* event)
{
    RefreshDisplay();
    SkinWindow::paintEvent(event);
}

// The refresh runs on every paint of the player window: it touches a label or the slider only
// when what it shows changes. Touching them repaints the window beneath, which would refresh
// again, and setting a label's text restarts its scrolling.
void PlayerWindow::ShowText(const QString& name, const QString& text)
{
    const SkinLabel* label = FindLabel(name);
    if (label && label->Text() != text)
        SetLabelText(name, text);
}

void PlayerWindow::RefreshDisplay()
{
    if (SliderHeld())
        return;
    // Each line shows the source open now: the DVD line only while a disc is open, the song
    // name of a file only while that file is open.
    if (!mDvdEngine) {
        ShowText(QStringLiteral("TEXT_POS"), QString());
    } else {
        const DvdEngine& dvd = *mDvdEngine;
        ShowText(QStringLiteral("ID_SONG_NAME"), DisplayNameOf(dvd.VolumePath()));
        const std::int64_t total = dvd.TotalTitleSeconds();
        ShowText(QStringLiteral("ID_PLAYBACK_TIME"), TimeLine(dvd.CurrentSeconds(), total));
        ShowText(QStringLiteral("ID_PLAYBACK_STATUS"), DvdStatusWord(dvd.State()));
        ShowText(QStringLiteral("TEXT_POS"),
                 DvdPositionText(dvd.CurrentTitle(), dvd.CurrentChapter(), ProhibitedRecently()));
        mPosition = total ? static_cast<int>(static_cast<double>(dvd.CurrentSeconds()) /
                                             static_cast<double>(total) * 600.0)
                          : 0;
        const QString slider = QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION");
        if (GetSliderPos(slider) != mPosition)
            SetSliderPos(slider, mPosition);
    }
    if (mMediaEngine) {
        const QString file = mMediaEngine->FileName();
        const QString tagged = mMediaEngine->TaggedName();
        ShowText(QStringLiteral("ID_SONG_NAME"), tagged.isEmpty() ? DisplayNameOf(file) : tagged);
        if (IsStillImage(file))
            return;
        ShowText(QStringLiteral("ID_PLAYBACK_TIME"),
                 TimeLine(mMediaEngine->CurrentPosition() / kUnitsPerSecond,
                          mMediaEngine->StopPosition() / kUnitsPerSecond));
        ShowText(QStringLiteral("ID_PLAYBACK_STATUS"),
                 mMediaEngine->Opening() ? QStringLiteral("OPEN")
                 : mMediaEngine->Buffering() >= 0
                     ? QStringLiteral("BUF %1%").arg(mMediaEngine->Buffering())
                     : MediaStatusWord(mMediaEngine->State()));
        mPosition = SliderPositionOf(mMediaEngine->CurrentPosition(), mMediaEngine->StopPosition());
        const QString slider = QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION");
        if (GetSliderPos(slider) != mPosition)
            SetSliderPos(slider, mPosition);
        return;
    }
    if (mDvdEngine)
        return;
    ShowText(QStringLiteral("ID_SONG_NAME"), QString());
    ShowText(QStringLiteral("ID_PLAYBACK_STATUS"), QString());
    ShowText(QStringLiteral("ID_PLAYBACK_TIME"), TimeLine(0, 0));
}

int PlayerWindow::SeekToSliderPosition(int position)
{
    if (mDvdEngine) {
        const std::int64_t total = mDvdEngine->TotalTitleSeconds();
        if (total == 0)
            return 0;
        const auto target =
            static_cast<std::int64_t>(static_cast<double>(total) * position * (1.0 / 600.0));
        DvdTimecode time;
        time.hours = static_cast<std::uint8_t>(target / 3600);
        time.minutes = static_cast<std::uint8_t>(target % 3600 / 60);
        time.seconds = static_cast<std::uint8_t>(target % 60);
        mDvdEngine->PlayAtTime(time);
        return 1;
    }
    if (mMediaEngine) {
        if (mMediaEngine->StopPosition() == 0)
            return 0;
        mMediaEngine->SeekTo(SeekTargetOf(mMediaEngine->StopPosition(), position));
        return 1;
    }
    return 0;
}

int PlayerWindow::ApplyVolume(int volume)
{
    const float level = static_cast<float>(volume) * 0.01f;
    if (mDvdEngine)
        mDvdEngine->SetVolume(level);
    if (mMediaEngine)
        mMediaEngine->SetVolume(level);
    return 1;
}

void PlayerWindow::OnSliderChanged(const QString& name, int code, int)
{
    if (name == QLatin1String("IDC_SLIDER1_VOLUME")) {
        mOptions.volume = GetSliderPos(name);
        ApplyVolume(mOptions.volume);
    } else if (name == QLatin1String("IDC_SLIDER1_PLAYBACK_POSITION")) {
        mPosition = GetSliderPos(name);
        // Dragging: a seek only when the thumb has moved to a new place, and at most one per
        // kSliderSeekMs; the place the thumb is let go at always lands.
        const bool released = code == SkinSlider::kEndTrack;
        if (mPosition == mSoughtPosition) {
            mSliderSeek.stop();
        } else if (!released && mClock.Milliseconds() - mLastSliderSeek < kSliderSeekMs) {
            if (!mSliderSeek.isActive())
                mSliderSeek.start(
                    static_cast<int>(kSliderSeekMs - (mClock.Milliseconds() - mLastSliderSeek)));
        } else {
            SeekToSlider();
        }
        if (released)
            mSoughtPosition = -1; // the next press seeks wherever it lands
    }
}

void PlayerWindow::SeekToSlider()
{
    mSliderSeek.stop();
    mLastSliderSeek = mClock.Milliseconds();
    mSoughtPosition = mPosition;
    if (SeekToSliderPosition(mPosition) == 0) {
        SetSliderPos(QStringLiteral("IDC_SLIDER1_PLAYBACK_POSITION"), 0);
        mSoughtPosition = -1;
    }
}

void PlayerWindow::NoteProhibited()
{
    mProhibitedTime = mClock.Milliseconds();
    RepaintPlayer();
}

bool PlayerWindow::ProhibitedRecently() const
{
    return mProhibitedTime != 0 && mClock.Milliseconds() - mProhibitedTime <= 5000;
}
