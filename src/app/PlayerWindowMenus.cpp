// The player window's pop-up menus: the open menu (right click) and the eject menu.
#include "app/DisplayText.h"
#include "app/PlayerWindow.h"

#include "dvd/DvdEngine.h"
#include "media/MediaEngine.h"
#include "media/MediaMath.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"

#include <QMenu>

namespace {
QString DriveText(const OpticalDrive& drive, const char* withLabel, const char* without)
{
    // The two-argument arg() fills both places in one pass, so a label that itself contains %1 is
    // left as it is. Name sr0 and label MOVIE give "Open [sr0] MOVIE"; without a label the text is
    // "Open [sr0]".
    return drive.label.isEmpty() ? QString::fromLatin1(without).arg(drive.Name())
                                 : QString::fromLatin1(withLabel).arg(drive.Name(), drive.label);
}
} // namespace

std::unique_ptr<QMenu> PlayerWindow::BuildOpenMenu()
{
    RefreshCdDrives();
    auto menu = std::make_unique<QMenu>(); // no parent: the caller owns it alone
    AddCommand(*menu, QStringLiteral("Open files"), ID_FILE_SELECTDISC);
    menu->addSeparator();
    for (size_t i = 0; i < mCdDrives.size(); ++i)
        AddCommand(*menu, DriveText(mCdDrives[i], "Open [%1] %2", "Open [%1]"),
                   ID_DRIVE_PLAY_FIRST + static_cast<int>(i));
    menu->addSeparator();
    FillSkinMenu(*menu->addMenu(QStringLiteral("Skins")));
    AddCommand(*menu, QStringLiteral("Homepage"), ID_WEBSITE);
    AddCommand(*menu, QStringLiteral("Help"), ID_POPUP_HELP);
    AddCommand(*menu, QStringLiteral("&About"), ID_ABOUT);
    AddCommand(*menu, QStringLiteral("E&xit"), ID_FILE_EXIT);
    // After the menu's own items: an address, and the two switches of the player.
    menu->addSeparator();
    AddCommand(*menu, ID_FILE_OPENURL);
    const QStringList recent = mRecent.Files();
    if (!recent.isEmpty()) {
        QMenu* files = menu->addMenu(QStringLiteral("Recent"));
        for (int k = 0; k < recent.size() && k < kCommandRecent; ++k)
            AddCommand(*files, DisplayNameOf(recent[k]), ID_RECENT_FIRST + k)
                ->setToolTip(recent[k]);
    }
    for (const auto& [id, on] : {std::pair(ID_AUTOSTART, mOptions.autoStart != 0),
                                 std::pair(IDC_BUTTON1_FILELIST_LOOP, mLoopList != 0)}) {
        QAction* toggle = AddCommand(*menu, id);
        toggle->setCheckable(true);
        toggle->setChecked(on);
    }
    // What only the normal skin's buttons give: with the small skin or a skin of another
    // maker these are the only way to them.
    menu->addSeparator();
    AddCommand(*menu, ID_OPEN_PLAYLIST);
    AddCommand(*menu, IDC_BUTTON_CLOSE_PLAYLIST);
    // Eject as the skin's button does it (one drive at once); several drives by name.
    if (mCdDrives.size() > 1) {
        QMenu* eject = menu->addMenu(QStringLiteral("Eject"));
        for (size_t i = 0; i < mCdDrives.size(); ++i)
            AddCommand(*eject, DriveText(mCdDrives[i], "[%1] %2", "[%1]"),
                       ID_DRIVE_EJECT_FIRST + static_cast<int>(i));
    } else {
        AddCommand(*menu, ID_FILE_EJECT)->setEnabled(!mCdDrives.empty());
    }
    AddCommand(*menu, ID_PLAY_DISK);
    AddCommand(*menu, ID_SETUP);
    AddCommand(*menu, ID_BUTTON_MINIMIZE);
    // The open source's transport, sound and sizes: a sound file has no picture to right-click,
    // and a skin may have no button for them.
    const unsigned engine = mMediaEngine ? ByFileEngine : mDvdEngine ? ByDiscEngine : 0u;
    QMenu* playback = menu->addMenu(QStringLiteral("Playback"));
    AddCommands(*playback,
                {ID_PLAYBACK_PLAY, ID_PLAYBACK_PAUSE, ID_PLAYBACK_STOP, ID_JUMP_FORWARD,
                 ID_JUMP_BACKWARD, ID_PLAYBACK_STEPFORWARD, ID_PLAYBACK_STEPBACKWARD,
                 ID_PLAYBACK_FASTFORWARD, ID_PLAYBACK_FASTBACKWARD, ID_PLAYBACK_SLOWFORWARD,
                 ID_PLAYBACK_SLOWBACKWARD, ID_PLAYBACK_NEXTCHAPTER, ID_PLAYBACK_PREVIOUSCHAPTER,
                 ID_PLAYBACK_REPEAT},
                engine);
    playback->addSeparator();
    if (mMediaEngine)
        AddSoundCommands(*playback, mMediaEngine->Muted(), mMediaEngine->AudioBalance());
    else if (mDvdEngine)
        AddSoundCommands(*playback, mDvdEngine->AudioVolume() == kSilence,
                         mDvdEngine->AudioBalance());
    else
        AddCommands(*playback, {ID_AUDIO_VOLUMEUP, ID_AUDIO_VOLUMEDOWN}, engine);
    playback->addSeparator();
    AddCommands(*playback,
                {ID_VIEW_FULLSCREEN, ID_VIEW_ORIGINALSIZE, ID_VIEW_HALFSIZE, ID_VIEW_DOUBLESIZE},
                engine);
    return menu;
}

// Uses the drive table as it stands, so the caller refreshes it first.
std::unique_ptr<QMenu> PlayerWindow::BuildEjectMenu()
{
    auto menu = std::make_unique<QMenu>(); // no parent: the caller owns it alone
    menu->addSeparator();
    for (size_t i = 0; i < mCdDrives.size(); ++i)
        AddCommand(*menu, DriveText(mCdDrives[i], "[%1] %2", "[%1]"),
                   ID_DRIVE_EJECT_FIRST + static_cast<int>(i));
    return menu;
}

void PlayerWindow::RunMenu(QMenu& menu, const QPoint& screenPoint)
{
    QAction* chosen = ModalLoops::Exec(menu, screenPoint);
    // A dismissed menu gives no action, and an action without data carries no command; neither
    // posts anything.
    if (chosen && chosen->data().isValid())
        PostCommand(chosen->data().toInt());
}

void PlayerWindow::OnRightButtonUp(const QPoint& screenPoint)
{
    std::unique_ptr<QMenu> menu = BuildOpenMenu();
    RunMenu(*menu, screenPoint);
}

void PlayerWindow::OnEjectClick(const QPoint& screenPoint)
{
    RefreshCdDrives();
    if (mCdDrives.empty())
        return;
    // A single drive needs no choice: its index is 0, so the first eject id is the one the menu
    // would have given it.
    if (mCdDrives.size() == 1) {
        PostCommand(ID_DRIVE_EJECT_FIRST);
        return;
    }
    std::unique_ptr<QMenu> menu = BuildEjectMenu();
    RunMenu(*menu, screenPoint);
}
