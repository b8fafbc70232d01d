// What the play-list window may do to the player that owns the play list.
#pragma once

#include "playlist/PlayList.h"

class PlaylistOwner {
public:
    virtual ~PlaylistOwner() = default;
    virtual ::PlayList& PlayList() = 0;
    virtual int CurrentIndex() const = 0;
    virtual void SetCurrentIndex(int index) = 0;
    virtual int RandomOrder() const = 0;
    virtual void SetRandomOrder(int on) = 0;
    virtual int CloseSource() = 0;
    virtual int CloseAndClearPlaylist() = 0;
    // Makes entry `index` the next source and posts the open command; false without one.
    virtual bool PlayIndex(int index) = 0;
};
