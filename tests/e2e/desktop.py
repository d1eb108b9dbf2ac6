"""Helpers for driving the built player from the outside, as a person would: its own sound
server (PulseAudio or PipeWire), recordings of what the sink plays, real clicks and keys through xdotool, the tray, the
process and its configuration file. Standard library only."""
import array
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

TITLE = "欢迎使用Tazmelmp3播放器！"
PICKER = "寻找MP3文件"  # the folder picker's title
RATE = 44100


def sh(command, check=False, env=None):
    result = subprocess.run(command, shell=True, capture_output=True, text=True, env=env)
    if check and result.returncode != 0:
        raise RuntimeError(f"{command}: {result.stderr}")
    return result.stdout


def search(arguments, seconds=30):
    """The window ids `xdotool search ARGUMENTS` finds. A window that goes away while xdotool looks
    at it (a tooltip, a popup, a dialog closing) stops xdotool with an X error before it prints
    anything, as if nothing matched: such a search is made again."""
    end = time.time() + seconds
    while True:
        result = subprocess.run(f"xdotool search {arguments}", shell=True, capture_output=True, text=True)
        if "X Error" not in result.stderr:
            return result.stdout.split()
        if time.time() > end:
            raise RuntimeError(f"xdotool search {arguments}: {result.stderr}")
        time.sleep(0.05)


def wait_until(condition, seconds=10.0, step=0.1):
    """True as soon as `condition()` holds; False if it still does not after `seconds`."""
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(step)
    return condition()


class Checks:
    """Named checks; prints each, and the closing 'N passed, N failed' line."""

    def __init__(self):
        self.passed = self.failed = 0

    def check(self, name, ok, detail=""):
        """`ok` may carry its own detail as `why` (see `Answer`)."""
        detail = detail or getattr(ok, "why", "")
        if ok:
            self.passed += 1
            print(f"ok: {name}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL: {name} {detail}", flush=True)
        return ok

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 else 1


class Answer:
    """A yes or no, and why not: for a check whose failure says what was seen."""

    def __init__(self, ok, why=""):
        self.ok, self.why = ok, why

    def __bool__(self):
        return self.ok


class SoundServer:
    """A sound server of our own with a null sink `e2e_out`, killed and restarted at will: a
    PulseAudio daemon, or with TAZMEL_E2E_SOUND=pipewire PipeWire with WirePlumber and its
    PulseAudio service, as most desktops have it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tazmel-e2e-pulse.")
        self.pipewire = os.environ.get("TAZMEL_E2E_SOUND") == "pipewire"
        self.socket = f"{self.folder}/pulse/native" if self.pipewire else f"{self.folder}/native"
        self.address = f"unix:{self.socket}"
        self.processes = []
        os.environ["PULSE_SERVER"] = self.address
        if self.pipewire:
            os.makedirs(f"{self.folder}/.config/pipewire/pipewire.conf.d")
            with open(f"{self.folder}/.config/pipewire/pipewire.conf.d/e2e.conf", "w") as f:
                f.write("context.objects = [ { factory = adapter args = { factory.name = support.null-audio-sink\n"
                        "  node.name = e2e_out media.class = \"Audio/Sink\" audio.position = [ FL FR ]\n"
                        "  audio.rate = 44100 monitor.channel-volumes = true object.linger = true\n"
                        "  priority.session = 2000 } } ]\n")

    def _spawn(self, command, bus=False):
        # Off the session bus (a server there claims names another server may hold); only
        # PipeWire's session manager needs it.
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.folder, PIPEWIRE_RUNTIME_DIR=self.folder,
                   XDG_CONFIG_HOME=f"{self.folder}/.config")
        if not bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.folder}/no-bus"
        self.processes.append(subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))

    def start(self):
        if self.pipewire:
            self._start_pipewire()
            self._spawn(["pipewire-pulse"])
        else:
            self._spawn(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                         "--log-target=stderr", "--log-level=0",
                         "-L", "module-null-sink sink_name=e2e_out rate=44100 channels=2",
                         "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}"])
        return self._sink_ready()

    def _start_pipewire(self):
        """PipeWire and its session manager; they go before a PulseAudio service that lives on,
        which stays the process a freeze stops."""
        service = self.processes
        self.processes = []
        self._spawn(["pipewire"])
        wait_until(lambda: os.path.exists(f"{self.folder}/pipewire-0"), 30)
        self._spawn(["wireplumber"], bus=True)
        self.processes += service

    def _sink_ready(self):
        ok = wait_until(lambda: "e2e_out" in sh("pactl list short sinks"), 30)
        return ok and wait_until(lambda: sh("pactl set-default-sink e2e_out; pactl get-default-sink").strip()
                                 == "e2e_out", 30)

    def kill_daemon(self):
        """PipeWire itself and its session manager killed, as a crash would; its PulseAudio service
        lives on, and its clients' streams fail."""
        for process in self.processes[:-1]:
            process.kill()
            process.wait()
        self.processes = self.processes[-1:]
        for leftover in (f"{self.folder}/pipewire-0", f"{self.folder}/pipewire-0.lock"):
            try:
                os.remove(leftover)
            except FileNotFoundError:
                pass

    def start_daemon(self):
        """PipeWire and its session manager again, under the PulseAudio service that lived on."""
        self._start_pipewire()
        return self._sink_ready()

    def playing_streams(self, application="TazmelMP3播放器"):
        """How many streams of `application` the server plays (not corked)."""
        blocks = sh("pactl list sink-inputs").split("Sink Input #")[1:]
        return sum(1 for block in blocks if f'application.name = "{application}"' in block
                   and any(line.strip() == "Corked: no" for line in block.splitlines()))

    @property
    def process(self):
        """The process that serves the clients: the one a freeze stops."""
        return self.processes[-1] if self.processes else None

    def kill(self):
        for process in self.processes:
            process.kill()
            process.wait()
        self.processes = []
        for leftover in (self.socket, f"{self.folder}/pipewire-0", f"{self.folder}/pipewire-0.lock"):
            try:
                os.remove(leftover)
            except FileNotFoundError:
                pass

    def volume(self):
        out = sh("pactl get-sink-volume e2e_out")
        return [int(part.split("/")[0].split(":")[-1]) for part in out.split(",") if "/" in part]

    def muted(self):
        return "yes" in sh("pactl get-sink-mute e2e_out")

    def close(self):
        self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class Recording:
    """What the sink plays, from its monitor, while the `with` block runs. Inside the block,
    `until` listens on until what has been heard so far holds a condition."""

    def __enter__(self):
        self.file = tempfile.NamedTemporaryFile(suffix=".raw", delete=False)
        self.samples = array.array("h")
        self._read = 0
        self._windows = {}  # (window_ms, level) -> the Hz of each window so far, None where quiet
        self._onsets = {}  # level -> (samples looked at, first loud sample or None)
        self.process = subprocess.Popen(
            ["parec", "--device=e2e_out.monitor", "--format=s16le", "--rate=44100", "--channels=1", "--raw",
             "--latency-msec=10"], stdout=self.file)
        # The null sink plays silence when nothing else, so the file grows once parec records;
        # what sounds before that would be lost.
        wait_until(lambda: self._take() > 0 or self.process.poll() is not None, 15)
        # When (about) the first sample was recorded, and how many came with it.
        self.first_sample = (time.time() - len(self.samples) / RATE, len(self.samples))
        return self

    def __exit__(self, *unused):
        self.process.send_signal(signal.SIGINT)
        self.process.wait()
        self.file.close()
        self._take()
        os.remove(self.file.name)

    def _take(self):
        """Reads what parec has written since the last look; an odd last byte waits for its pair."""
        with open(self.file.name, "rb") as f:
            f.seek(self._read)
            data = f.read()
        whole = len(data) // 2 * 2
        self.samples.frombytes(data[:whole])
        self._read += whole
        return len(self.samples)

    def until(self, condition, seconds=20.0, step=0.5):
        """Listens until `condition(self)` holds on what has been heard so far; False if it still
        does not after `seconds`. Looks twice a second: the analysis is plain Python."""
        end = time.time() + seconds
        while True:
            self._take()
            if condition(self):
                return True
            if time.time() >= end:
                return False
            time.sleep(step)

    def onset(self, level=2000):
        looked, found = self._onsets.get(level, (0, None))
        if found is None and looked < len(self.samples):
            chunk = self.samples[looked:]
            if max(map(abs, chunk)) > level:
                found = looked + next(i for i, v in enumerate(chunk) if abs(v) > level)
            looked = len(self.samples)
        self._onsets[level] = (looked, found)
        return found

    def frequency(self, start_ms=30, length_ms=300):
        """Hz of the sound from `start_ms` after it began, by rising zero crossings."""
        begin = self.onset()
        if begin is None:
            return 0.0
        s = self.samples[begin + RATE * start_ms // 1000: begin + RATE * (start_ms + length_ms) // 1000]
        crossings = [i for i in range(1, len(s)) if s[i - 1] < 0 <= s[i]]
        if len(crossings) < 2:
            return 0.0
        return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])

    def loud(self):
        return self.onset() is not None

    def quiet_for(self, seconds, level=2000):
        """The last `seconds` heard so far were silent."""
        n = int(RATE * seconds)
        return len(self.samples) >= n and max(map(abs, self.samples[-n:])) <= level

    def tones(self, window_ms=100, level=1500):
        """The tones heard in order: [(Hz, milliseconds)], silence left out, a tone that goes on
        (or comes back after silence) counted once with its whole length."""
        n = RATE * window_ms // 1000
        # Each window is measured once, so that listening on does not measure it again.
        windows = self._windows.setdefault((window_ms, level), [])
        for start in range(len(windows) * n, len(self.samples) - n, n):
            s = self.samples[start:start + n]
            hz = None
            if max(map(abs, s)) >= level:
                crossings = [i for i in range(1, len(s)) if s[i - 1] < 0 <= s[i]]
                if len(crossings) >= 2:
                    hz = (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])
            windows.append(hz)
        heard = []
        for hz in windows:
            if hz is None:
                continue
            if heard and abs(heard[-1][0] - hz) < 15:
                # The tone's frequency is the mean over all its windows, not its first window's.
                last_hz, last_ms = heard[-1]
                heard[-1] = ((last_hz * last_ms + hz * window_ms) / (last_ms + window_ms), last_ms + window_ms)
            else:
                heard.append((hz, window_ms))
        return [(round(hz), ms) for hz, ms in heard if ms >= 2 * window_ms]


def listen(act, until, seconds=20.0):
    """Records from just before `act` until `until(recording)` holds or `seconds` have passed."""
    with Recording() as heard:
        act()
        heard.until(until, seconds)
    return heard


def tone_settled(hz, among=1, tolerance=15):
    """For `listen`: `hz` is one of the first `among` tones, or more tones than that have been
    heard and so it is not (those first tones no longer change)."""
    def settled(heard):
        tones = heard.tones()
        return len(tones) > among or any(abs(h - hz) <= tolerance for h, _ in tones[:among])
    return settled


def quiet_after(act, seconds=1.5, limit=8.0):
    """True if, within `limit` seconds of `act`, a silent stretch of `seconds` follows it (what
    was already on its way may sound first). The limit must stay well below what is left of the
    song, so that a song that plays on and then ends is never taken for silence."""
    with Recording() as heard:
        act()
        return heard.until(lambda h: h.quiet_for(seconds), limit)


class Bench:
    """A run's own places: its sound server, a music folder of songs and a folder for the program
    (where its 目录.ini lies), optionally with the music folder already stored."""

    def __init__(self, songs, store_music=False, config_before=""):
        self.server = SoundServer()
        self.server.start()
        self.work = tempfile.mkdtemp(prefix="tazmel-e2e.")
        self.music = os.path.join(self.work, "music")
        self.home = os.path.join(self.work, "program")
        os.makedirs(self.music)
        os.makedirs(self.home)
        for name, seconds, tone in songs:
            make_song(os.path.join(self.music, name), seconds, tone)
        if store_music:
            with open(os.path.join(self.home, "目录.ini"), "w", encoding="utf-8", newline="") as f:
                f.write(f"{config_before}[配置]\r\n路径={self.music}\r\n")

    def close(self):
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)


def make_song(path, seconds, tone):
    """`tone`: a sox synth description, e.g. 'sine 440' or 'sine 300:1290'."""
    wav = path + ".wav"
    sh(f"sox -n -r 44100 -c 2 -b 16 '{wav}' synth {seconds} {tone} vol 0.4", check=True)
    sh(f"lame --quiet -b 128 '{wav}' '{path}'", check=True)
    os.remove(wav)


class Player:
    """The built program, started from a folder of its own so that its 目录.ini lies there. Its
    windows are found by its process id: a wrapper (prlimit, setpriv ... env) execs the program,
    so the id is the program's."""

    def __init__(self, program, folder, wrapper=(), keep_errors=False, env=None, wait_for_window=True):
        """`keep_errors`: what the program writes to its standard error is kept, for `errors()`.
        `wait_for_window`: waits for its X window (without one, as a native Wayland client, no)."""
        self.folder = folder
        self.binary = os.path.join(folder, "tazmel-mp3")
        if not os.path.exists(self.binary):
            shutil.copy(program, self.binary)
        self.error_file = None
        if keep_errors:
            self.error_file = tempfile.NamedTemporaryFile(prefix="tazmel-e2e-stderr.", delete=False)
        self.process = subprocess.Popen([*wrapper, self.binary], stdout=subprocess.DEVNULL,
                                        stderr=self.error_file or subprocess.DEVNULL, env=env)
        self.window = None
        # A loaded machine, or a sanitizer build, can take many seconds to the first window.
        if wait_for_window:
            wait_until(lambda: self._find() is not None or not self.alive(), 60, 0.2)

    def windows(self, title):
        """The program's shown windows whose title matches `title`."""
        return search(f"--all --onlyvisible --pid {self.process.pid} --name '{title}'")

    def _find(self):
        # A hidden or minimised window is not found; the last one found is still the window.
        ids = self.windows(TITLE)
        if ids:
            self.window = ids[0]
            return self.window
        return None

    @property
    def config(self):
        return os.path.join(self.folder, "目录.ini")

    def errors(self):
        """What the program has written to its standard error so far (with `keep_errors`)."""
        if self.error_file is None:
            return ""
        with open(self.error_file.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def visible(self):
        return bool(self.windows(TITLE))

    def alive(self):
        return self.process.poll() is None

    def click(self, x, y, button=1):
        """A real click at (x, y) of the window's client area. The X server delivers it in order
        with later clicks and keys; whoever checks its effect waits for that effect."""
        self._find()
        sh(f"xdotool mousemove --window {self.window} {x} {y} click {button}")

    def drag(self, x1, y, x2, steps=8, y2=None):
        """Presses at (x1, y), moves with the button held to (x2, y2 or y), releases."""
        self._find()
        y2 = y if y2 is None else y2
        sh(f"xdotool mousemove --window {self.window} {x1} {y} mousedown 1")
        for i in range(1, steps + 1):
            sh(f"xdotool mousemove --window {self.window} {x1 + (x2 - x1) * i // steps} {y + (y2 - y) * i // steps}")
        sh("xdotool mouseup 1")

    def keys(self, *names):
        self._find()
        activate(self.window)
        sh(f"xdotool key --delay 20 {' '.join(names)}")

    def thumb_left(self):
        """Where the progress slider's thumb starts, in the window's x; None if it is not seen. The
        thumb is the run of near-white pixels across the slider's band, longer than any other."""
        self._find()
        # Given a window that is gone, import says so and then waits for a click that chooses one,
        # holding the X server: a crashed player would hang the suite. Bounded, it is not seen.
        if self.window is None or not self.alive():
            return None
        try:
            out = subprocess.run(["import", "-window", str(self.window), "-crop",
                                  f"{SLIDER_WIDTH}x1+{BAND_LEFT}+{BAND_Y}", "txt:-"],
                                 capture_output=True, text=True, timeout=20).stdout
        except subprocess.TimeoutExpired:
            return None
        light = [line.split()[2] in ("#F9F9F9F9F9F9", "#FAFAFAFAFAFA") for line in out.splitlines()[1:]]
        best, start = (0, None), None
        for x, is_light in enumerate(light + [False]):
            if is_light and start is None:
                start = x
            elif not is_light and start is not None:
                best = max(best, (x - start, start))
                start = None
        return None if best[0] < 10 else BAND_LEFT + best[1]

    def outer_top_left(self):
        self._find()
        info = sh(f"xwininfo -id {self.window}")
        extents = sh(f"xprop -id {self.window} _NET_FRAME_EXTENTS").split("=")[-1].replace(",", " ").split()
        x = int(info.split("Absolute upper-left X:")[1].split()[0])
        y = int(info.split("Absolute upper-left Y:")[1].split()[0])
        if len(extents) == 4:
            x -= int(extents[0])
            y -= int(extents[2])
        return x, y

    def tray_icon(self):
        for wid in search(f"--all --pid {self.process.pid} --classname tazmel-mp3"):
            info = sh(f"xwininfo -id {wid}")
            if "Width:" not in info:
                continue
            width = int(info.split("Width:")[1].split()[0])
            x = int(info.split("Absolute upper-left X:")[1].split()[0])
            y = int(info.split("Absolute upper-left Y:")[1].split()[0])
            if 0 < width <= 32 and x > 0:
                return x + width // 2, y + width // 2
        return None

    def click_tray(self, button=1):
        """A click on the tray icon; whoever checks its effect waits for it."""
        at = None

        def found():
            nonlocal at
            at = self.tray_icon()
            return at is not None

        if wait_until(found, 30, 0.2):
            sh(f"xdotool mousemove {at[0]} {at[1]} click {button}")
        return at is not None

    def minimise(self):
        self._find()
        sh(f"xdotool windowminimize {self.window}")

    def resident_kb(self):
        return self._status("VmRSS:")

    def threads(self):
        return self._status("Threads:")

    def _status(self, field):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(field):
                    return int(line.split()[1])
        return -1

    def wait_exit(self, seconds=60):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.left_running = self.state()
            self.process.kill()
            return None

    def ended(self, seconds=60):
        """The program ended by itself with 0; if not, why not."""
        code = self.wait_exit(seconds)
        if code is None:
            return Answer(False, f"(still running after {seconds} s: {self.left_running})")
        return Answer(code == 0, f"(ended with {code})")

    def state(self):
        """What the program shows now, for a failed check: its shown windows, its tray icon, and
        whether its window answers a ping (a busy or stuck user-interface thread does not)."""
        if not self.alive():
            return f"ended with {self.process.returncode}"
        shown = [sh(f"xdotool getwindowname {w}").strip() for w in
                 search(f"--all --onlyvisible --pid {self.process.pid} --name .")]
        from x_ping import Pings  # python3-xlib; only a failed check needs it
        ping = "no window to ping"
        if self.window is not None:
            with Pings(self.window) as pings:
                wait_until(lambda: pings.answered, 5)
            ping = f"a ping answered after {pings.delays[0]:.2f} s" if pings.answered else "a ping unanswered for 5 s"
        return f"windows shown: {shown}; tray icon at {self.tray_icon()}; {ping}"

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()
        if self.error_file is not None:
            self.error_file.close()
            os.remove(self.error_file.name)
            self.error_file = None


def active_window():
    out = sh("xdotool getactivewindow").strip()
    return int(out) if out.isdigit() else None


def activate(window, seconds=30):
    """Asks the window manager to activate `window` and waits until it is the active window, so
    that keys typed next reach it. Asks again now and then: a request made while the window was
    still being mapped can be lost."""
    if window is None:
        return False
    end = time.time() + seconds
    while time.time() < end:
        if active_window() == int(window):
            return True
        sh(f"xdotool windowactivate {window}")
        wait_until(lambda: active_window() == int(window), min(5, max(0, end - time.time())))
    return active_window() == int(window)


def status(player="tazmel_mp3"):
    """The player's playback status on the session bus (Playing, Paused, Stopped), '' without one."""
    return sh(f"playerctl -p {player} status").strip()


# Where a person clicks in the window (client coordinates: the centres of the controls).
ADD = (395, 24)
EXIT = (395, 63)
PREVIOUS = (30, 99)
NEXT = (96, 99)
PAUSE = (158, 99)
CONTINUE = (352, 99)
MUTE = (412, 99)
REPEAT_ONE = (48, 129)
LOOP_LIST = (153, 129)
IN_ORDER = (386, 129)
FIRST_ROW = (60, 170)
LIST_BELOW_ITEMS = (220, 290)  # inside the playlist, below a few items
BAND_Y = 18  # the slider's uncovered band, y = 14 to 22
BAND_LEFT = 8  # the slider's left edge; a press at BAND_LEFT + x is x in the slider
SLIDER_WIDTH = 288
THUMB_TRAVEL = 266  # the slider's width less its thumb's


def answer_folder_picker(player, path):
    """Types the folder into the player's open picker and presses Enter, then waits for the
    picker to close; true if it opened and closed."""
    if not wait_until(lambda: player.windows(PICKER), 30, 0.2):
        return Answer(False, f"(the picker never opened: {player.state()})")
    # Typed before the picker has the keyboard, the folder would go elsewhere.
    for picker in player.windows(PICKER)[:1]:
        activate(picker)
    sh(f"xdotool type --delay 5 '{path}'")
    sh("xdotool key Return")
    if wait_until(lambda: not player.windows(PICKER), 30, 0.2):
        return Answer(True)
    return Answer(False, f"(the picker is still open: {player.state()})")


class WaylandPointer:
    """A pointer of its own on a wlroots desktop (sway), through the compositor's
    zwlr_virtual_pointer_v1 protocol, spoken directly on the Wayland socket: for clicks on
    windows that no X server sees. Coordinates are the desktop's, 0 to `width` and `height`."""

    BUTTON_LEFT = 0x110  # BTN_LEFT of linux/input-event-codes.h

    def __init__(self, width=1920, height=1080):
        name = os.environ["WAYLAND_DISPLAY"]
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.width, self.height = width, height
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.buffer = b""
        self.next_id = 2
        self.globals = {}
        registry = self._new_id()
        self._send(1, 1, [("u", registry)])  # wl_display.get_registry
        self._roundtrip()
        if "zwlr_virtual_pointer_manager_v1" not in self.globals:
            raise RuntimeError("the desktop offers no zwlr_virtual_pointer_manager_v1")
        number, _ = self.globals["zwlr_virtual_pointer_manager_v1"]
        manager = self._new_id()
        self._send(registry, 0, [("u", number), ("s", "zwlr_virtual_pointer_manager_v1"), ("u", 1), ("u", manager)])
        self.pointer = self._new_id()
        self._send(manager, 0, [("u", 0), ("u", self.pointer)])  # create_virtual_pointer, the default seat
        self._roundtrip()

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, target, opcode, arguments):
        body = b""
        for kind, value in arguments:
            if kind == "u":
                body += struct.pack("=I", value)
            else:
                text = value.encode() + b"\0"
                body += struct.pack("=I", len(text)) + text + b"\0" * (-len(text) % 4)
        self.socket.sendall(struct.pack("=II", target, (8 + len(body)) << 16 | opcode) + body)

    def _roundtrip(self, seconds=60):
        """Waits until the compositor has handled all sent so far; keeps the globals it names."""
        callback = self._new_id()
        self._send(1, 0, [("u", callback)])  # wl_display.sync
        self.socket.settimeout(seconds)
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("=II", self.buffer)[1] >> 16):
                data = self.socket.recv(4096)
                if not data:
                    raise RuntimeError("the desktop closed the connection")
                self.buffer += data
            target, size_opcode = struct.unpack_from("=II", self.buffer)
            size, opcode = size_opcode >> 16, size_opcode & 0xFFFF
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if target == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError(f"Wayland error {struct.unpack_from('=II', body)}: {body[12:].decode(errors='replace')}")
            if target == callback:
                return
            if opcode == 0 and target == 2:  # wl_registry.global: name, interface, version
                number, length = struct.unpack_from("=II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("=I", body, 8 + length + (-length % 4))[0]
                self.globals[interface] = (number, version)

    def _time(self):
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def click(self, x, y, button=BUTTON_LEFT):
        """Moves to (x, y) and clicks; returns once the desktop has handled it."""
        self._send(self.pointer, 1, [("u", self._time()), ("u", x), ("u", y), ("u", self.width), ("u", self.height)])
        self._send(self.pointer, 4, [])  # frame
        for state in (1, 0):
            self._send(self.pointer, 2, [("u", self._time()), ("u", button), ("u", state)])
            self._send(self.pointer, 4, [])
        self._roundtrip()

    def close(self):
        self.socket.close()
