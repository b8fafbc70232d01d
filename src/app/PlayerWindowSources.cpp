// Opening sources: what a path is, which engine plays it, and the transport buttons that follow.
#include "app/DisplayText.h"
#include "app/PlayerWindow.h"

#include "media/MediaKinds.h"
#include "platform/Commands.h"
#include "platform/Prompts.h"
#include "platform/SettingsStore.h"

#include <QDir>

void PlayerWindow::OpenSource()
{
    QString path;
    if (!ChooseSource(path))
        return;
    update();
    CloseSource();
    if (path.contains(QLatin1String(".ifo"), Qt::CaseInsensitive)) {
        // Relative names the DVD engine writes (captures) land in the disc's folder.
        QDir::setCurrent(FolderOf(path));
        if (OpenDvd(path) != 1)
            CloseSource();
        ApplyVolume(mVolume);
        return;
    }
    OpenMediaFile(path);
    ApplyVolume(mVolume);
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
    out = mPlayList.constFirst();
    return true;
}

int PlayerWindow::OpenMediaFile(QString& path)
{
    mMediaEngine = std::make_unique<MediaEngine>(*this, mPrompts, mClock);
    const int stored =
        mSettings.ReadInt(QStringLiteral("Setup"), QStringLiteral("g_bFullscreen"), 0);
    mMediaEngine->SetFullScreen(stored == 1 ? 1 : mFullScreenOnPlay);
    mMediaEngine->SetFileName(path);
    if (mMediaEngine->OpenClip() == 1) {
        UpdateTransportButtons(ID_FILE_SELECTDISC);
        return 1;
    }
    path.clear();
    CloseSource();
    return 0;
}

int PlayerWindow::OpenDvd(const QString& path)
{
    // DVD-Video needs the DVD engine, which this build does not have yet.
    mPrompts.MessageBox(this, QStringLiteral("DVD-Video cannot be played yet:\n%1").arg(path),
                        QStringLiteral("DVD Error!"),
                        MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONERROR);
    return 0;
}

int PlayerWindow::CloseSource()
{
    if (mMediaEngine) {
        if (mMediaEngine->State() != MediaEngine::Closed)
            mMediaEngine->CloseClip();
        mFullScreenOnPlay = mMediaEngine->FullScreen();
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
    return 1;
}
