// What a playback engine may do to the player window that owns it: post commands (end of a
// clip, the video window closed) and ask for a status refresh. Both arrive after the caller
// returns.
#pragma once

#include "platform/PlayerSettings.h"

class QString;
class QWidget;

// A file's sound track and subtitle as the user chose them: audio -1 none chosen (the file's
// first); subtitle -2 none chosen (the file's default), -1 Off.
struct TrackChoices {
    int audio = -1;
    int subtitle = -2;
};

class EngineOwner {
public:
    virtual ~EngineOwner() = default;
    virtual void PostCommand(int id) = 0;
    // The status display should read the engine's position again.
    virtual void PostRefresh() = 0;
    // The player window: engines place their video windows relative to it.
    virtual QWidget* OwnerWidget() = 0;
    // The player's settings as it holds them (skip and scan amounts, decoders, video output,
    // the bookmark, the DVD region, the starting volume).
    virtual PlayerSettings Transport() const = 0;
    // A key the engine's video window leaves to the player (arrows outside a disc's menus,
    // the keyboard's media and volume keys; a wheel notch arrives as a volume key).
    virtual void OnPlayerKey(int /*key*/) {}
    // The choices made for a file, which the player keeps from run to run; by default none.
    virtual TrackChoices ChoicesFor(const QString& /*path*/) const { return {}; }
    virtual void KeepChoices(const QString& /*path*/, const TrackChoices& /*choices*/) {}
};
