// The Settings dialog: skip and scan amounts, slow-forward rate, full screen on play, starting
// an inserted disc, and the player's DVD region. It edits the settings in place; the caller
// takes them only when exec() returns Accepted.
#pragma once

#include "platform/PlayerSettings.h"

#include <QDialog>

#include <functional>

class Prompts;
class QCheckBox;
class QLineEdit;
class QSpinBox;

// Control ids of the dialog, also used as the widgets' object names ("edit1053"...).
enum SettingsControl : int {
    IDC_FILE_ASSOCIATIONS = 1100,
    IDC_FULLSCREEN_ON_PLAY = 1101,
    IDC_SKIP_FORWARD = 1053,
    IDC_SKIP_BACKWARD = 1054,
    IDC_FAST_FORWARD = 1055,
    IDC_FAST_BACKWARD = 1056,
    IDC_SLOWLY_FORWARD = 1057,
    IDC_AUTO_START = 1102,
    IDC_DVD_REGION = 1103,
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `openAssociations` runs the file-association dialog; without it button 1100 is disabled.
    SettingsDialog(PlayerSettings& block, Prompts& prompts, QWidget* parent,
                   std::function<void()> openAssociations = {});

    void accept() override;

private:
    PlayerSettings& mBlock;
    Prompts& mPrompts;
    std::function<void()> mOpenAssociations;
    QCheckBox* mFullScreen = nullptr;
    QSpinBox* mSkipForward = nullptr;
    QSpinBox* mSkipBackward = nullptr;
    QSpinBox* mFastForward = nullptr;
    QSpinBox* mFastBackward = nullptr;
    QLineEdit* mSlowlyForward = nullptr;
    QCheckBox* mAutoStart = nullptr;
    QSpinBox* mDvdRegion = nullptr;
};

// Leading decimal number of `text` like C's atof: "0.5x" is 0.5, "abc" is 0.
double ParseLeadingNumber(const QString& text);
