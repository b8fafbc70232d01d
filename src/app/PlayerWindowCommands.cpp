// The one place every command ends, and the keyboard and hints that lead to commands.
#include "app/AboutBox.h"
#include "app/PlayListStep.h"
#include "app/PlayerWindow.h"

#include "platform/Commands.h"
#include "playlist/UrlDialog.h"
#include "skin/SkinFile.h"

#include <QKeyEvent>

#include <cstdlib>

namespace {
struct CommandText {
    int id;
    const char* text;
};
const CommandText kToolTips[] = {
    {ID_PLAYBACK_PLAY, "Play"},
    {ID_PLAYBACK_PAUSE, "Pause"},
    {ID_PLAYBACK_STOP, "Stop"},
    {ID_PLAYBACK_FASTFORWARD, "FastForward"},
    {ID_PLAYBACK_FASTBACKWARD, "Rewind"},
    {ID_PLAYBACK_NEXTCHAPTER, "Next Chapter"},
    {ID_PLAYBACK_PREVIOUSCHAPTER, "Previous Chapter"},
    {ID_DVD_ROOTMENU, "Root Menu / Resume"},
    {ID_VIEW_FULLSCREEN, "Full Screen"},
    {ID_PLAYBACK_STEPFORWARD, "Step Forward"},
};
} // namespace

QString PlayerWindow::OnToolTipText(int id)
{
    for (const CommandText& entry : kToolTips)
        if (entry.id == id)
            return QString::fromLatin1(entry.text);
    return {};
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
    mCurrentFile = mPlayList.at(index);
    PostCommand(ID_FILE_SELECTDISC);
    return true;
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
    if (dialog.exec() != QDialog::Accepted)
        return;
    CloseAndClearPlaylist();
    mCurrentFile = dialog.Address();
    mPlayList.append(mCurrentFile);
    mCurrentIndex = 0;
    PostCommand(ID_FILE_SELECTDISC);
}

void PlayerWindow::OnPlayerCommand(int id)
{
    Q_EMIT CommandReceived(id);
    switch (id) {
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
        AboutBox about(mHomePage, mSupportPage, mUrlOpener, this);
        about.Run();
        break;
    }
    case ID_FILE_EXIT:
        // Posted like a window-close request: the command that asked for it finishes first.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case ID_PLAYBACK_NEXTCHAPTER:
        if (mMediaEngine)
            StepPlayList(true);
        break;
    case ID_PLAYBACK_PREVIOUSCHAPTER:
        if (mMediaEngine)
            StepPlayList(false);
        break;
    case ID_FILE_CLOSE:
        UpdateTransportButtons(ID_FILE_CLOSE);
        break;
    case ID_AUTOSTART:
        mAutoStart = mAutoStart ? 0 : 1;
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
        mUrlOpener(mHomePage);
        break;
    case ID_POPUP_HELP:
    case ID_HELP_PAGE:
        mUrlOpener(mHelpPage);
        break;
    default:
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
    const QString text = event->text();
    if (text == QLatin1String("k")) {
        PostCommand(ID_CHANGE_SKIN);
    } else if (text == QLatin1String(" ")) {
        PostCommand(ID_FILE_CLOSE);
    }
    // Other characters belong to the open engine; with none open they do nothing.
    event->accept();
}
