# The player window as a screen reader sees it: the real player on this test's X server and
# session bus, its accessibility tree read over AT-SPI (pyatspi), and keyboard focus moved with
# real Tab and Space presses (xdotool).
#   tst_accessibility.py MARVOLIN
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

failures = []


def check(ok, what):
    print(("PASS   : " if ok else "FAIL!  : ") + what)
    if not ok:
        failures.append(what)


def wait_for(find, seconds=15.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    return None


def player_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and (app.name or "").lower() == "marvolin" and app.childCount > 0:
            return app
    return None


def focused(node):
    if node.getState().contains(pyatspi.STATE_FOCUSED):
        return node
    for child in node:
        if child is not None:
            found = focused(child)
            if found is not None:
                return found
    return None


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout


def main():
    home = tempfile.TemporaryDirectory()
    env = dict(os.environ)
    for name in ("config", "runtime", "data", "cache"):
        os.makedirs(os.path.join(home.name, name), mode=0o700)
    env.update(HOME=home.name, XDG_CONFIG_HOME=home.name + "/config",
               XDG_RUNTIME_DIR=home.name + "/runtime", XDG_DATA_HOME=home.name + "/data",
               XDG_CACHE_HOME=home.name + "/cache", QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # The accessibility bus of this session (a desktop starts it at login).
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    time.sleep(1.0)
    player = subprocess.Popen([sys.argv[1]], env=env)
    try:
        app = wait_for(player_app)
        check(app is not None, "the player is in the accessibility tree")
        if app is None:
            return
        window = app[0]
        roles = {}
        for child in window:
            roles.setdefault(child.getRoleName(), []).append(child)

        # Every button named by its command, and none without a name.
        buttons = roles.get("push button", [])
        names = [b.name for b in buttons]
        check(len(buttons) >= 10 and all(names), "every skin button has a name: %s" % names)
        for expected in ("Play", "Stop", "Open files", "Settings", "Exit", "Mute"):
            check(expected in names, "a button named \"%s\"" % expected)
        # The labels are text, not buttons; the time label says the time.
        labels = roles.get("label", [])
        check(len(labels) >= 1 and any("00:00:00" in (l.name or "") for l in labels),
              "the time is a label: %s" % [l.name for l in labels])
        # The sliders are sliders with their names and values.
        sliders = {s.name: s.queryValue() for s in roles.get("slider", [])}
        check(set(sliders) >= {"Position", "Volume"}, "sliders: %s" % sorted(sliders))
        if "Volume" in sliders:
            v = sliders["Volume"]
            check(v.minimumValue <= v.currentValue <= v.maximumValue and v.maximumValue > 0,
                  "the volume slider's value %s in %s..%s"
                  % (v.currentValue, v.minimumValue, v.maximumValue))

        # Tab goes through the buttons that can be pressed (nothing is open: the transport's are
        # greyed and skipped), in the skin's order; Space presses the focused one.
        target = xdotool("search", "--name", "^Marvolin$").split()
        check(bool(target), "the player's window is on the X server")
        if not target:
            return
        xdotool("windowfocus", "--sync", target[0])
        time.sleep(0.5)
        enabled = [b.name for b in buttons if b.getState().contains(pyatspi.STATE_ENABLED)
                   and b.getState().contains(pyatspi.STATE_FOCUSABLE)]
        seen = []
        for _ in range(4):
            xdotool("key", "Tab")
            node = wait_for(lambda: focused(window), 3.0)
            seen.append(node.name if node is not None else None)
        check(seen == enabled[:4], "Tab moves through %s (expected %s)" % (seen, enabled[:4]))
        if "Play list" in seen:
            while seen and seen[-1] != "Play list":
                xdotool("key", "shift+Tab")
                seen.pop()
            xdotool("key", "space")
            dialog = wait_for(lambda: next((c for c in app if c.getRoleName() == "dialog"), None))
            check(dialog is not None and dialog.name == "Playlist",
                  "Space on \"Play list\" opens the play list: %s"
                  % [(c.getRoleName(), c.name) for c in app])
    finally:
        player.terminate()
        try:
            player.wait(10)
        except subprocess.TimeoutExpired:
            player.kill()
        bus.terminate()
        bus.wait(10)


main()
print("Totals: %d failed" % len(failures))
sys.exit(1 if failures else 0)
