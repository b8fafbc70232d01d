// What a playback engine may do to the player window that owns it: post commands (end of a
// clip, the video window closed) and ask for a status refresh. Both arrive after the caller
// returns.
#pragma once

#include "platform/PlayerSettings.h"

class QWidget;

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
};
