// The desktop's session bus, before Qt looks for it.
#pragma once

// True when DBUS_SESSION_BUS_ADDRESS names one, or the user bus's socket is at
// $XDG_RUNTIME_DIR/bus.
bool HasSessionBus();

// Without one, asking for the session bus (Qt's accessibility bridge does at the first widget
// that asks, the media keys and the screen saver call do too) makes libdbus "autolaunch" a bus:
// it forks and runs dbus-launch from the then multi-threaded player and waits for its answer,
// which can hold the start for good (a child forked while another thread held a lock), and a
// bus started so has no desktop services on it anyway. This points DBUS_SESSION_BUS_ADDRESS at
// the user bus's usual socket instead, where connecting fails at once. Call it first thing in
// main(), while the process has one thread (it sets the environment).
void ForgoSessionBusAutolaunch();
