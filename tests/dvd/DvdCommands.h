// The commands a user gives a playing disc, as the soak tests give them: by number, at random or
// in a fixed order. Pause and stop leave the pipeline paused until the next play.
#pragma once

#include "DvdPlayback.h"

#include <QRandomGenerator>
#include <QString>

enum class DvdCommand {
    RootMenu,
    TitleMenu,
    Resume,
    NextChapter,
    PreviousChapter,
    Title,
    Time,
    Audio,
    Subpicture,
    SubpictureOnOff,
    PausePlay,
    Activate,
    Click,
    ButtonMove,
    FastForward,
    Backward,
    NormalSpeed,
    Stop,
    Pause,
    Play,
    Count
};

// Gives `command`; `random` picks its argument where it takes one, `argument` (when >= 0) fixes
// it. Returns the command's name for a failure's report.
inline QString GiveDvdCommand(DvdPlayback& p, DvdCommand command, QRandomGenerator& random,
                              int argument = -1)
{
    const auto pick = [&](int range) {
        return argument >= 0 ? argument : int(random.bounded(quint32(range)));
    };
    switch (command) {
    case DvdCommand::RootMenu:
        p.nav.ShowMenu(3);
        return QStringLiteral("root menu");
    case DvdCommand::TitleMenu:
        p.nav.ShowMenu(2);
        return QStringLiteral("title menu");
    case DvdCommand::Resume:
        p.nav.Resume();
        return QStringLiteral("resume");
    case DvdCommand::NextChapter:
        p.nav.NextChapter();
        return QStringLiteral("next chapter");
    case DvdCommand::PreviousChapter:
        p.nav.PreviousChapter();
        return QStringLiteral("previous chapter");
    case DvdCommand::Title: {
        const int title = 1 + pick(2);
        p.nav.PlayChapterInTitle(title, 1);
        return QStringLiteral("title %1").arg(title);
    }
    case DvdCommand::Time: {
        DvdTimecode t;
        t.seconds = static_cast<std::uint8_t>(pick(12));
        p.nav.PlayAtTime(t);
        return QStringLiteral("time %1").arg(t.seconds);
    }
    case DvdCommand::Audio:
        p.nav.SelectAudioStream(pick(2));
        return QStringLiteral("audio");
    case DvdCommand::Subpicture:
        p.nav.SelectSubpictureStream(pick(2));
        return QStringLiteral("subpicture");
    case DvdCommand::SubpictureOnOff:
        p.nav.SetSubpictureState(pick(2) == 1);
        return QStringLiteral("subpicture on/off");
    case DvdCommand::PausePlay:
        gst_element_set_state(p.Pipeline(), GST_STATE_PAUSED);
        p.RunFor(100);
        gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING);
        return QStringLiteral("pause/play");
    case DvdCommand::Activate:
        p.nav.ActivateButton();
        return QStringLiteral("activate");
    case DvdCommand::Click:
        p.nav.ActivateAtPosition(210 + 300 * pick(2), 210);
        return QStringLiteral("click");
    case DvdCommand::ButtonMove: {
        // 1 up, 2 down, 3 left, 4 right.
        const int direction = 1 + pick(4);
        p.nav.SelectRelativeButton(direction);
        return QStringLiteral("button move %1").arg(direction);
    }
    case DvdCommand::FastForward:
        p.nav.PlayForwards(2.0);
        return QStringLiteral("fast forward");
    case DvdCommand::Backward:
        p.nav.PlayBackwards(2.0);
        return QStringLiteral("backward");
    case DvdCommand::NormalSpeed:
        p.nav.PlayForwards(1.0);
        return QStringLiteral("normal speed");
    case DvdCommand::Stop:
        // As the player stops: the pipeline holds, the disc starts again from its beginning.
        gst_element_set_state(p.Pipeline(), GST_STATE_PAUSED);
        p.nav.Stop(true);
        return QStringLiteral("stop");
    case DvdCommand::Pause:
        gst_element_set_state(p.Pipeline(), GST_STATE_PAUSED);
        return QStringLiteral("pause");
    case DvdCommand::Play:
        gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING);
        p.nav.PlayForwards(1.0);
        return QStringLiteral("play");
    case DvdCommand::Count:
        break;
    }
    return QString();
}
