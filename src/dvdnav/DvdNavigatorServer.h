// The navigator helper's side of the player's DvdNavigator: one DvdNavigatorCore answering the
// calls that arrive on `callFd` and handing out its items on `itemFd` (see DvdWire.h).
#pragma once

// Serves until the player closes the disc or goes away, then ends the process. `opened` runs once,
// after the disc has been opened (its files read and checked, any mended copy made) and before
// anything else is read from it; when it returns false the open fails and the disc is closed.
[[noreturn]] void ServeDvdNavigator(int callFd, int itemFd, bool (*opened)());
