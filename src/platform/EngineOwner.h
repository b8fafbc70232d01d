// What a playback engine may do to the player window that owns it: post commands (end of a
// clip, the video window closed) and ask for a status refresh. Both arrive after the caller
// returns.
#pragma once

#include <QString>

class QWidget;

// The player's transport settings, as the engines' own windows use them.
struct TransportSettings {
    int skipForward = 20;
    int skipBackward = 10;
    int fastForward = 2;
    int fastBackward = 2;
    float slowlyForward = 0.5f;
    float slowlyBackward = 0.5f;
    QString decoderFolder; // the player's own decoders (GStreamer plugin files)
    QString soundFont;     // General MIDI sound font; empty: the system's
    QString videoOutput = QStringLiteral("auto"); // "painting", "overlay" or "auto"
    QString bookmarkFile; // the DVD bookmark (a compound document); empty: none kept
    int dvdRegion = 0;    // the player's DVD region 1..8; 0 plays discs of every region
    int volume = 100;     // the player's volume slider, 0..100: the level sound starts at
};

class EngineOwner {
public:
    virtual ~EngineOwner() = default;
    virtual void PostCommand(int id) = 0;
    // The status display should read the engine's position again.
    virtual void PostRefresh() = 0;
    // The player window: engines place their video windows relative to it.
    virtual QWidget* OwnerWidget() = 0;
    virtual TransportSettings Transport() const = 0;
};
