#!/usr/bin/python3
"""The player on the desktop the bench started (TAZMEL_BENCH_DESKTOP: openbox, gnome, kde or
sway), used as a person would, one line per behaviour:

  shown           its window comes up, and it says nothing on its standard error on the way
  centred         the outer rectangle (title bar and borders included) in the middle of the screen
  client area     the window's inside holds the whole playlist (445 x 302 at least)
  no maximise     the window manager offers neither maximising nor resizing the window
  sound           a click on the first song plays it: the null sink's monitor hears it
  tray            a click on the tray icon hides the window, a second shows it, centred
  minimise        minimised, the window goes to the tray; a tray click brings it back restored
  raise           a minimised or hidden window comes back on the media-player Raise call
  late tray       a tray started after the player gets its icon (the delay is printed)
  tray restart    a tray that is killed and started again gets the icon back

How each is driven here. On GNOME, KDE and sway the player's window is an Xwayland one, and
xdotool's clicks (XTEST on the Xwayland display) reach it on all three: they go through the X
server, which knows where its windows are. The tray: on openbox (trayer, XEmbed) a real xdotool
click on the icon; on KDE (scripts/sni-host) and sway (waybar) the item's
org.kde.StatusNotifierItem.Activate(x, y) over D-Bus, the call a panel makes for a click.
Minimising: xdotool windowminimize (the ICCCM WM_CHANGE_STATE request the window manager, also
KWin's and mutter's for Xwayland, acts on); sway has no minimised state. Raise: the media-player
interface on the session bus. GNOME has no tray. The suite runs its own sound server, and starts
and stops the desktop's tray itself from TAZMEL_BENCH_TRAY_COMMAND (the bench runs with --no-tray).

With --native (sway only) the player starts without any X display: it must still show its window,
as a native Wayland client found in sway's tree, and play; the click there goes through the
zwlr_virtual_pointer_v1 protocol, as no X server sees the window.

The player's QT_QPA_PLATFORM is left unset: the suite tests what a user gets.
Usage (inside scripts/headless-bench --desktop D --no-tray --no-sound):
  desktops.py PROGRAM [--native]"""
import contextlib
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

from desktop import (FIRST_ROW, TITLE, Bench, Player, WaylandPointer, listen, search, sh, tone_settled,
                     wait_until)

SCREEN = (1920, 1080)
LIMIT = 60  # seconds for anything the desktop or the player does; a busy machine is slow
MIN_CLIENT = (445, 302)  # where the playlist ends
SONGS = [("01 A440.mp3", 60, "sine 440"), ("02 E660.mp3", 60, "sine 660")]


class Matrix:
    """One line per cell: desktop | behaviour: passed, FAILED (why) or skipped (why)."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.counts = {"passed": 0, "failed": 0, "skipped": 0}

    def cell(self, behaviour, ok, detail=""):
        self.counts["passed" if ok else "failed"] += 1
        state = "passed" if ok else "FAILED"
        print(f"{self.desktop} | {behaviour}: {state}{f' ({detail})' if detail else ''}", flush=True)
        return ok

    def skip(self, behaviour, reason):
        self.counts["skipped"] += 1
        print(f"{self.desktop} | {behaviour}: skipped ({reason})", flush=True)

    def finish(self):
        c = self.counts
        print(f"{c['passed']} passed, {c['failed']} failed, {c['skipped']} skipped", flush=True)
        return 0 if c["failed"] == 0 else 1


def bus():
    import dbus
    return dbus.SessionBus()


class Tray:
    """The desktop's tray, started and stopped by the suite: XEmbed (trayer) on openbox, a
    StatusNotifierItem host on KDE and sway, none on GNOME."""

    def __init__(self, desktop):
        self.command = os.environ.get("TAZMEL_BENCH_TRAY_COMMAND", "")
        self.kind = {"openbox": "xembed", "kde": "sni", "sway": "sni"}.get(desktop) if self.command else None
        self.process = None
        self.missing = None  # the player whose icon was waited for in vain, with this tray
        self.log = tempfile.NamedTemporaryFile(prefix="tazmel-e2e-tray.", delete=False)

    def ready(self):
        if self.kind == "xembed":
            return bool(search("--classname trayer"))
        try:
            watcher = bus().get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
            return bool(watcher.Get("org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered",
                                    dbus_interface="org.freedesktop.DBus.Properties"))
        except Exception:
            return False

    def start(self):
        """Starts the tray; True once it is ready to take icons."""
        self.missing = None
        self.started = time.monotonic()
        self.process = subprocess.Popen(["sh", "-c", f"exec {self.command}"], stdout=self.log, stderr=self.log)
        return wait_until(self.ready, LIMIT, 0.1)

    def delay(self, ready):
        """How long the icon took: from the tray's start, and from when it was ready."""
        now = time.monotonic()
        return (f"icon {round((now - self.started) * 1000)} ms after the tray started, "
                f"{round((now - ready) * 1000)} ms after it was ready")

    def stop(self):
        if self.process:
            self.process.kill()
            self.process.wait()
            self.process = None
        wait_until(lambda: not self.ready(), LIMIT, 0.1)

    def item(self, player):
        """The player's icon: where it is on screen (XEmbed) or its bus name and path (D-Bus)."""
        if self.kind == "xembed":
            return player.tray_icon()
        try:
            connection = bus()
            watcher = connection.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
            items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                dbus_interface="org.freedesktop.DBus.Properties")
            daemon = connection.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
            for item in items:
                service, path = item.split("/", 1)
                if int(daemon.GetConnectionUnixProcessID(service, dbus_interface="org.freedesktop.DBus")) \
                        == player.process.pid:
                    return service, "/" + path
        except Exception:
            pass
        return None

    def click(self, player):
        """A left click on the player's icon, as the tray delivers it; False without an icon.
        Waits for the icon once for a player and tray: after that, it would not come either."""
        if self.missing is not player:
            wait_until(lambda: self.item(player) is not None, LIMIT, 0.2)
        if self.item(player) is None:
            self.missing = player
            return False
        if self.kind == "xembed":
            return player.click_tray()
        service, path = self.item(player)
        # Where the panel was clicked, near the top right corner as panels are.
        bus().get_object(service, path).Activate(1900, 12, dbus_interface="org.kde.StatusNotifierItem")
        return True

    def close(self):
        self.stop()
        self.log.close()
        os.remove(self.log.name)


def x_window_info(window):
    """(x, y, width, height) of the window's inside on the X screen, None if gone."""
    info = sh(f"xwininfo -id {window}")
    try:
        values = [int(info.split(key)[1].split()[0])
                  for key in ("Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:")]
    except (IndexError, ValueError):
        return None
    return tuple(values)


def sway_nodes(name=TITLE):
    """The windows in sway's tree whose title is `name`."""
    try:
        tree = json.loads(sh("swaymsg -t get_tree"))
    except ValueError:
        return []
    found, stack = [], [tree]
    while stack:
        node = stack.pop()
        if node.get("name") == name and node.get("type") in ("con", "floating_con"):
            found.append(node)
        stack += node.get("nodes", []) + node.get("floating_nodes", [])
    return found


def outer_rectangle(desktop, player):
    """The window's whole rectangle as drawn, title bar and borders included."""
    inside = x_window_info(player.window)
    if inside is None:
        return None
    x, y, w, h = inside
    if desktop == "sway":
        # sway tells X clients nothing of its frame; its tree does: the border around the
        # window, and the title bar above it.
        nodes = sway_nodes()
        if not nodes:
            return None
        rect, deco = nodes[0]["rect"], nodes[0]["deco_rect"]
        return rect["x"], rect["y"] - deco["height"], rect["width"], rect["height"] + deco["height"]
    extents = sh(f"xprop -id {player.window} _NET_FRAME_EXTENTS").split("=")[-1].replace(",", " ").split()
    if len(extents) == 4:
        left, right, top, bottom = map(int, extents)
        return x - left, y - top, w + left + right, h + top + bottom
    return x, y, w, h


def centred(rect):
    return rect is not None and (rect[0], rect[1]) == ((SCREEN[0] - rect[2]) // 2, (SCREEN[1] - rect[3]) // 2)


def window_state(player):
    """The ICCCM state of the window: Normal, Iconic, Withdrawn or ''."""
    out = sh(f"xprop -id {player.window} WM_STATE")
    return out.split("window state:")[1].split()[0] if "window state:" in out else ""


def in_view(player):
    """Shown, and not minimised: mutter keeps a minimised window mapped, only marked hidden."""
    return (player.visible() and window_state(player) == "Normal"
            and "_NET_WM_STATE_HIDDEN" not in sh(f"xprop -id {player.window} _NET_WM_STATE"))


def raise_over_dbus():
    bus().get_object("org.mpris.MediaPlayer2.tazmel_mp3", "/org/mpris/MediaPlayer2").Raise(
        dbus_interface="org.mpris.MediaPlayer2")


def user_environment():
    """What the player starts with: the desktop's environment, nothing chosen for it."""
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    return env


def start_player(program, bench, env=None, x_window=True):
    return Player(program, bench.home, keep_errors=True, env=env or user_environment(), wait_for_window=x_window)


def hears_first_song(click):
    heard = listen(click, tone_settled(440), 30)
    tones = heard.tones()
    return any(abs(hz - 440) <= 15 for hz, _ in tones[:1]), tones


def run(program, desktop, matrix):
    tray = Tray(desktop)
    bench = Bench(SONGS, store_music=True)
    try:
        return cells(program, desktop, matrix, tray, bench)
    finally:
        tray.close()
        bench.close()


def cells(program, desktop, matrix, tray, bench):
    no_tray = "GNOME has no tray" if desktop == "gnome" else "the desktop has no tray command"

    # A tray that comes after the player.
    if tray.kind:
        player = start_player(program, bench)
        if not player.alive():
            matrix.cell("late tray", False, "the player ended")
        else:
            # The icon is looked for in the tray, not through the window: a player without an X
            # window can still have one on a D-Bus tray.
            started = tray.start()
            ready = time.monotonic()
            appeared = wait_until(lambda: tray.item(player) is not None, LIMIT, 0.05)
            matrix.cell("late tray", started and appeared,
                        tray.delay(ready) if appeared else f"no icon within {LIMIT} s of the tray")
        player.stop()
    else:
        matrix.skip("late tray", no_tray)

    if tray.kind and not tray.process and not tray.start():
        matrix.cell("tray starts", False, "the tray did not get ready")

    player = start_player(program, bench)
    try:
        shown = player.window is not None
        if not shown:
            where = "the process ended" if not player.alive() else "no X window (a native Wayland one?)"
            if sway_nodes() and desktop == "sway":
                where += f"; sway shows it as {sway_nodes()[0].get('shell')}"
            matrix.cell("shown", False, where)
            for behaviour in ("centred", "client area", "sound", "tray", "minimise", "raise", "tray restart"):
                matrix.cell(behaviour, False, "no X window to look at or click")
            return
        if tray.kind:
            wait_until(lambda: tray.item(player) is not None, LIMIT, 0.2)
        errors = player.errors().strip()
        matrix.cell("shown", not errors, f"it said: {errors[:400]!r}" if errors else "")

        if desktop == "sway":
            # sway answers a window's own move by centring it again, within what the bar leaves.
            matrix.skip("centred", f"sway places floating windows itself; outer rectangle {outer_rectangle(desktop, player)}")
        else:
            wait_until(lambda: centred(outer_rectangle(desktop, player)), 30, 0.2)
            rect = outer_rectangle(desktop, player)
            matrix.cell("centred", centred(rect), f"outer rectangle {rect}")

        inside = x_window_info(player.window)
        matrix.cell("client area", inside is not None and inside[2] >= MIN_CLIENT[0] and inside[3] >= MIN_CLIENT[1],
                    f"{inside[2]} x {inside[3]}" if inside else "no window")

        # What the window manager offers the user for the window; sway offers no actions at all.
        actions = sh(f"xprop -id {player.window} _NET_WM_ALLOWED_ACTIONS")
        if "_NET_WM_ACTION" not in actions:
            matrix.skip("no maximise", "the desktop lists no window actions")
        else:
            matrix.cell("no maximise", "MAXIMIZE" not in actions and "RESIZE" not in actions, actions.strip())

        ok, tones = hears_first_song(lambda: player.click(*FIRST_ROW))
        matrix.cell("sound", ok, f"heard {tones}")

        if tray.kind:
            clicked = tray.click(player)
            hidden = clicked and wait_until(lambda: not player.visible(), LIMIT, 0.1)
            clicked_again = hidden and tray.click(player)
            back = clicked_again and wait_until(player.visible, LIMIT, 0.1)
            back_centred = back and (desktop == "sway" or wait_until(
                lambda: centred(outer_rectangle(desktop, player)), 30, 0.2))
            matrix.cell("tray", back_centred,
                        "no icon" if not clicked else "a click did not hide it" if not hidden
                        else "a second click did not show it" if not back
                        else f"back at {outer_rectangle(desktop, player)}, not centred" if not back_centred
                        else "where it comes back is sway's choice" if desktop == "sway" else "")
        else:
            matrix.skip("tray", no_tray)

        if desktop == "sway":
            matrix.skip("minimise", "sway has no minimised windows")
        elif not tray.kind:
            matrix.skip("minimise", "no tray to bring it back; the window minimises as any other")
        else:
            player.minimise()
            gone = wait_until(lambda: not player.visible(), LIMIT, 0.1)
            clicked = gone and tray.click(player)
            back = clicked and wait_until(lambda: in_view(player), LIMIT, 0.1)
            back_centred = back and wait_until(lambda: centred(outer_rectangle(desktop, player)), 30, 0.2)
            matrix.cell("minimise", back_centred,
                        "minimising left it shown" if not gone else "no icon to click" if not clicked
                        else f"a tray click did not restore it (state {window_state(player)!r})" if not back
                        else f"back at {outer_rectangle(desktop, player)}, not centred" if not back_centred else "")

        # Raise: the window minimised (hidden to the tray where there is one), or on sway hidden
        # from the tray.
        if desktop == "sway" and tray.kind:
            tray.click(player)
            how = "hidden from the tray"
        else:
            player.minimise()
            how = "minimised"
        gone = wait_until(lambda: not in_view(player), LIMIT, 0.1)
        if gone:
            raise_over_dbus()
        back = gone and wait_until(lambda: in_view(player), LIMIT, 0.1)
        matrix.cell("raise", back, f"{how}: it stayed shown" if not gone
                    else f"{how}: Raise did not bring it back (state {window_state(player)!r})" if not back else how)

        if tray.kind:
            tray.stop()
            gone = wait_until(lambda: tray.item(player) is None, LIMIT, 0.1)
            started = tray.start()
            ready = time.monotonic()
            back = started and wait_until(lambda: tray.item(player) is not None, LIMIT, 0.05)
            delay = tray.delay(ready)
            hides = back and tray.click(player) and wait_until(lambda: not player.visible(), LIMIT, 0.1)
            matrix.cell("tray restart", gone and back and hides,
                        "the old icon stayed" if not gone else f"no icon within {LIMIT} s of the new tray"
                        if not back else f"{delay}, but a click on it did not hide the window"
                        if not hides else delay)
        else:
            matrix.skip("tray restart", no_tray)
    finally:
        player.stop()


@contextlib.contextmanager
def wayland_player(program, display=None):
    """The player started with no X server to reach: DISPLAY unset, or naming `display`, where no
    server is. Yields it, and whether its window is shown in sway's tree."""
    bench = Bench(SONGS, store_music=True)
    env = user_environment()
    for name in ("DISPLAY", "XAUTHORITY"):
        env.pop(name, None)
    if display:
        env["DISPLAY"] = display
    player = start_player(program, bench, env, x_window=False)
    try:
        yield player, wait_until(lambda: any(n.get("visible") for n in sway_nodes()) or not player.alive(), LIMIT, 0.2)
    finally:
        player.stop()
        bench.close()


def display_nobody_serves():
    """A display name no X server answers to now: no socket for it (on the file system or in the
    abstract namespace) and no lock file. Counted from :100 up, far from the numbers that benches
    and Xwayland take (the lowest free ones), so that none of them starts a server there meanwhile."""
    def answers(path):
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(path)
                return True
            except OSError:
                return False
    for number in range(100, 1000):
        path = f"/tmp/.X11-unix/X{number}"
        if not (os.path.exists(path) or os.path.exists(f"/tmp/.X{number}-lock") or answers("\0" + path)):
            return f":{number}"
    raise RuntimeError("every display from :100 to :999 is taken")


def native(program, desktop, matrix):
    """The player with no X display at all, on sway: a native Wayland window that plays."""
    if desktop != "sway":
        matrix.skip("native Wayland", "needs sway's tree to find the window")
        return
    with wayland_player(program) as (player, shown):
        nodes = sway_nodes()
        native_window = shown and nodes and nodes[0].get("shell") == "xdg_shell"
        errors = player.errors().strip()
        matrix.cell("native Wayland: shown", bool(native_window) and not errors,
                    "the process ended" if not player.alive() else "no window in sway's tree" if not nodes
                    else f"shell {nodes[0].get('shell')}, app_id {nodes[0].get('app_id')!r}"
                    + (f"; it said {errors[:400]!r}" if errors else ""))
        if not native_window:
            matrix.cell("native Wayland: sound", False, "no window to click")
        else:
            rect, inner = nodes[0]["rect"], nodes[0]["window_rect"]
            pointer = WaylandPointer(*SCREEN)
            try:
                ok, tones = hears_first_song(lambda: pointer.click(rect["x"] + inner["x"] + FIRST_ROW[0],
                                                                   rect["y"] + inner["y"] + FIRST_ROW[1]))
            finally:
                pointer.close()
            matrix.cell("native Wayland: sound", ok, f"heard {tones}")
    # An X server named that quit: the window goes to Wayland all the same, without a word about it.
    with wayland_player(program, display=display_nobody_serves()) as (player, shown):
        errors = player.errors().strip()
        matrix.cell("X server gone: shown on Wayland, silently", shown and player.alive() and not errors,
                    f"it said {errors[:400]!r}" if errors else "" if shown else "no window")


def main(arguments):
    program = os.path.abspath(arguments[0])
    desktop = os.environ.get("TAZMEL_BENCH_DESKTOP", "openbox")
    matrix = Matrix(desktop)
    started = time.monotonic()
    if "--native" in arguments[1:]:
        native(program, desktop, matrix)
    else:
        run(program, desktop, matrix)
    print(f"{desktop}: {time.monotonic() - started:.0f} s", flush=True)
    return matrix.finish()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main(sys.argv[1:]))
