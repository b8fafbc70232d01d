// Discs: the optical drive table, disc detection and the drives' doors.
#include "app/PlayerWindow.h"

#include "platform/Commands.h"
#include "platform/ModalLoops.h"
#include "platform/OpticalDrives.h"
#include "platform/Prompts.h"

namespace {
struct DiscMarker {
    const char* marker;  // below the drive's root, looked up without regard to case
    const char* pattern; // the n-th track; empty for a DVD
};
// Tried in this order.
const DiscMarker kMarkers[] = {
    {"VIDEO_TS/VIDEO_TS.IFO", ""},
    {"MPEGAV/AVSEQ01.DAT", "MPEGAV/AVSEQ%1.DAT"},
    {"MPEGAV/MUSIC01.DAT", "MPEGAV/MUSIC%1.DAT"},
    {"MPEG2/MUSIC01.MPG", "MPEG2/MUSIC%1.MPG"},
    {"MPEG2/AVSEQ01.MPG", "MPEG2/AVSEQ%1.MPG"},
};
constexpr int kDvdMarker = 0;
} // namespace

void PlayerWindow::RefreshCdDrives()
{
    mCdDrives = mDriveLayer.List();
    if (mCdDrives.size() > static_cast<size_t>(kMaxDrives))
        mCdDrives.resize(kMaxDrives);
}

void PlayerWindow::PlayDisc(const QString& root, int marker)
{
    if (marker == kDvdMarker) {
        CloseSource();
        mPlayList.clear();
        mCurrentIndex = 0;
        mCurrentFile = FindFileNoCase(root, QString::fromLatin1(kMarkers[kDvdMarker].marker));
        PostCommand(ID_FILE_SELECTDISC);
        return;
    }
    CloseAndClearPlaylist();
    // Every track from 01 on, up to the first number that is missing.
    for (int n = 1;; ++n) {
        const QString track = FindFileNoCase(
            root, QString::fromLatin1(kMarkers[marker].pattern).arg(n, 2, 10, QLatin1Char('0')));
        if (track.isEmpty())
            break;
        mPlayList.append(track);
    }
    QString first = mPlayList.isEmpty() ? QString() : mPlayList.constFirst();
    mCurrentIndex = 0;
    // The buttons follow what opened (the open enables them); a track that does not open is
    // told and the next one tried, as in any list.
    const bool opened = !first.isEmpty() && OpenMediaFile(first) == 1;
    ApplyVolume(mOptions.volume);
    if (!opened && !mPlayList.isEmpty() && !mOpenCancelled)
        AfterListEntry(false);
    mOpenCancelled = false;
}

int PlayerWindow::PlayInsertedDisc(bool start)
{
    RefreshCdDrives();
    for (size_t i = 0; i < mCdDrives.size(); ++i) {
        const QString& root = mCdDrives[i].root;
        if (root.isEmpty())
            continue;
        const std::uint32_t bit = 1u << i;
        if (!FindFileNoCase(root, QString::fromLatin1(kMarkers[kDvdMarker].marker)).isEmpty()) {
            if ((mDvdAbsentMask & bit) && start)
                PlayDisc(root, kDvdMarker);
            mDvdAbsentMask &= ~bit;
            return 1;
        }
        mDvdAbsentMask |= bit;
        for (int k = 1; k < 5; ++k) {
            if (!FindFileNoCase(root, QString::fromLatin1(kMarkers[k].marker)).isEmpty()) {
                if ((mVcdAbsentMask & bit) && start)
                    PlayDisc(root, k);
                mVcdAbsentMask &= ~bit;
                return 1;
            }
            mVcdAbsentMask |= bit;
        }
    }
    return 1;
}

int PlayerWindow::PlayDiscInDrive(int index)
{
    if (index < 0 || index >= static_cast<int>(mCdDrives.size()))
        return 1;
    const QString root = mCdDrives[static_cast<size_t>(index)].root;
    if (root.isEmpty())
        return 1;
    for (int k = 0; k < 5; ++k)
        if (!FindFileNoCase(root, QString::fromLatin1(kMarkers[k].marker)).isEmpty()) {
            PlayDisc(root, k);
            break;
        }
    return 1;
}

void PlayerWindow::CloseDisc(const DvdEngine* engine)
{
    // Posted as a command would be, and held back the same way while a box or wait is open;
    // by then a file handed over may have taken the disc's place, and stays.
    QMetaObject::invokeMethod(
        this,
        [this, engine] {
            ModalLoops::WhenClosed(this, [this, engine] {
                if (mDvdEngine && mDvdEngine.get() == engine)
                    OnPlayerCommand(ID_FILE_CLOSE);
            });
        },
        Qt::QueuedConnection);
}

void PlayerWindow::OnDiscPoll()
{
    // Never from inside a box or menu: starting a disc closes the source that opened it.
    if (ModalLoops::Open())
        return;
    // A disc that arrives while something plays is only noted: it must not close what the
    // user is watching, nor start by surprise once that is closed.
    if (mOptions.autoStart == 1)
        PlayInsertedDisc(!mMediaEngine && !mDvdEngine);
}

int PlayerWindow::ToggleDriveDoor(int index)
{
    if (index < 0 || index >= static_cast<int>(mCdDrives.size()))
        return 1;
    const OpticalDrive drive = mCdDrives[static_cast<size_t>(index)];
    int& open = mDriveDoorOpen[static_cast<size_t>(index)];
    open = open ? 0 : 1;
    if (open) {
        // The disc that is about to leave cannot go on playing: a file or track of it, or the
        // DVD read from it, is closed before the door opens.
        const bool onDrive = !drive.root.isEmpty() &&
                             ((mMediaEngine && mMediaEngine->FileName().startsWith(drive.root)) ||
                              (mDvdEngine && mDvdEngine->VolumePath().startsWith(drive.root)));
        if (onDrive)
            SendCommand(IDC_BUTTON_CLOSE_PLAYLIST);
        if (!mDriveLayer.OpenDoor(drive))
            mPrompts.MessageBox(this, QStringLiteral("Can not eject CDROM!"),
                                QStringLiteral("Error"), MessageBoxFlags::MB_OK);
    } else if (!mDriveLayer.CloseDoor(drive)) {
        mPrompts.MessageBox(this, QStringLiteral("Can not close CDROM!"), QStringLiteral("Error"),
                            MessageBoxFlags::MB_OK);
    }
    return 1;
}
