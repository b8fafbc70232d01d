// The Settings dialog as seen from the player: fill the block, run it, store and write on OK.
#include "app/PlayerWindow.h"
#include "app/SettingsDialog.h"

#include "platform/ModalLoops.h"
#include "platform/Prompts.h"
#include "platform/SettingsStore.h"

void PlayerWindow::ShowSettings()
{
    const QString setup = QStringLiteral("Setup");
    SettingsBlock block;
    block.autoStart = mAutoStart;
    block.skipForward = mSkipForward;
    block.skipBackward = mSkipBackward;
    block.fastForward = mFastForward;
    block.fastBackward = mFastBackward;
    block.slowlyForward = mSlowlyForward;
    block.slowlyBackward = mSlowlyBackward;
    block.dvdRegion = mDvdRegion;
    // The dialog shows the stored choice, not the flag the last closed file left behind.
    block.fullScreenOnPlay = mSettings.ReadInt(setup, QStringLiteral("g_bFullscreen"), 0);

    SettingsDialog dialog(block, mPrompts, this, mOpenAssociations);
    if (ModalLoops::Exec(dialog) != QDialog::Accepted)
        return;

    mFullScreenOnPlay = block.fullScreenOnPlay;
    mAutoStart = block.autoStart;
    mSkipForward = block.skipForward;
    mSkipBackward = block.skipBackward;
    mFastForward = block.fastForward;
    mFastBackward = block.fastBackward;
    mSlowlyForward = block.slowlyForward;
    mSlowlyBackward = block.slowlyBackward;
    mDvdRegion = block.dvdRegion;

    bool saved = mSettings.WriteInt(setup, QStringLiteral("g_bFullscreen"), mFullScreenOnPlay);
    saved &= mSettings.WriteInt(setup, QStringLiteral("AutoStart"), mAutoStart);
    saved &= mSettings.WriteInt(setup, QStringLiteral("DvdRegion"), mDvdRegion);
    saved &= mSettings.WriteInt(setup, QStringLiteral("SkipForward"), mSkipForward);
    saved &= mSettings.WriteInt(setup, QStringLiteral("SkipBackward"), mSkipBackward);
    saved &= mSettings.WriteInt(setup, QStringLiteral("FastForward"), mFastForward);
    saved &= mSettings.WriteInt(setup, QStringLiteral("FastBackward"), mFastBackward);
    saved &=
        mSettings.WriteString(setup, QStringLiteral("SlowlyForward"), FormatRate(mSlowlyForward));
    saved &=
        mSettings.WriteString(setup, QStringLiteral("SlowlyBackward"), FormatRate(mSlowlyBackward));
    if (!saved)
        mPrompts.MessageBox(
            this,
            QStringLiteral("The settings could not be saved to %1.").arg(mSettings.FilePath()),
            QStringLiteral("Settings"), MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
}
