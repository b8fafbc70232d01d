// The Settings dialog as seen from the player: fill the block, run it, store and write on OK.
#include "app/PlayerWindow.h"
#include "app/SettingsDialog.h"

#include "platform/ModalLoops.h"
#include "platform/Prompts.h"
#include "platform/SettingsStore.h"

void PlayerWindow::ShowSettings()
{
    // The dialog edits a copy. Its accept() writes the fields before it checks the slow rate, so a
    // refused OK followed by Cancel must not reach mOptions.
    PlayerSettings edited = mOptions;
    SettingsDialog dialog(edited, mPrompts, this, mOpenAssociations);
    if (ModalLoops::Exec(dialog) != QDialog::Accepted)
        return;
    mOptions = edited;
    // CloseSource overwrites this flag with the last engine's mode, so the new choice has to be
    // copied in.
    mFullScreenOnPlay = mOptions.fullScreenOnPlay;
    // The options are already in force, so a failed write costs only their storage and brings a
    // warning.
    const bool saved = WritePlayerSettings(mSettings, mOptions,
                                           {"g_bFullscreen", "AutoStart", "DvdRegion",
                                            "SkipForward", "SkipBackward", "FastForward",
                                            "FastBackward", "SlowlyForward", "SlowlyBackward"});
    if (!saved)
        mPrompts.MessageBox(
            this,
            QStringLiteral("The settings could not be saved to %1.").arg(mSettings.FilePath()),
            QStringLiteral("Settings"), MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
}

void PlayerWindow::SetDvdRegion(int region)
{
    // Held for the run even when the file cannot take it.
    mOptions.dvdRegion = region;
    if (!WritePlayerSettings(mSettings, mOptions, {"DvdRegion"}))
        mPrompts.MessageBox(
            this,
            QStringLiteral("The settings could not be saved to %1.").arg(mSettings.FilePath()),
            QStringLiteral("Settings"), MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
}
