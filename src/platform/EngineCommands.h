// The commands both playback engines carry out alike, from their video windows, their pop-ups
// and the player: the transport amounts come from the player's settings. Declared once so that
// the engines cannot drift apart (a backward scan is given as a positive rate to both).
#pragma once

#include "platform/Commands.h"
#include "platform/PlayerSettings.h"

// Runs `id` on `engine` when it is one of these; false otherwise (the engine's own commands).
template <typename Engine>
bool RunCommonEngineCommand(Engine& engine, int id, const PlayerSettings& settings)
{
    switch (id) {
    case ID_PLAYBACK_PLAY:
        engine.Play();
        return true;
    case ID_PLAYBACK_STOP:
        engine.Stop();
        return true;
    case ID_PLAYBACK_PAUSE:
        engine.Pause();
        return true;
    case ID_PLAYBACK_FASTFORWARD:
        engine.ScanForward(static_cast<float>(settings.fastForward));
        return true;
    case ID_PLAYBACK_FASTBACKWARD:
        engine.ScanBackward(static_cast<float>(settings.fastBackward));
        return true;
    case ID_PLAYBACK_SLOWFORWARD:
        engine.ScanForward(settings.slowlyForward);
        return true;
    case ID_PLAYBACK_SLOWBACKWARD:
        engine.ScanBackward(settings.slowlyBackward);
        return true;
    case ID_JUMP_FORWARD:
        engine.SkipBy(settings.skipForward);
        return true;
    case ID_JUMP_BACKWARD:
        engine.SkipBy(-settings.skipBackward);
        return true;
    case ID_VIEW_FULLSCREEN:
        engine.ToggleFullScreen();
        return true;
    case ID_VIEW_ORIGINALSIZE:
        engine.InitVideoWindow(1, 1);
        return true;
    case ID_VIEW_HALFSIZE:
        engine.InitVideoWindow(1, 2);
        return true;
    case ID_VIEW_DOUBLESIZE:
        engine.InitVideoWindow(2, 1);
        return true;
    case ID_AUDIO_MUTE:
        engine.ToggleMute();
        return true;
    case ID_PLAYBACK_REPEAT:
        engine.ToggleRepeat();
        return true;
    case ID_AUDIO_VOLUMEUP:
        engine.VolumeUp();
        return true;
    case ID_AUDIO_VOLUMEDOWN:
        engine.VolumeDown();
        return true;
    case ID_AUDIO_RIGHT:
        engine.SetBalance(1);
        return true;
    case ID_AUDIO_LEFT:
        engine.SetBalance(-1);
        return true;
    case ID_AUDIO_STEREO:
        engine.SetBalance(0);
        return true;
    default:
        return false;
    }
}
