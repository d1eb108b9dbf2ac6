"""How light a player is, measured the same way for ours and for other players; shared by
bench/lightness.py (ours beside mpg123) and bench/compare.py (ours beside mpg123, mpv, Audacious and
Qmmp). Runs inside `scripts/headless-bench --no-sound`: it starts its own sound server with the null
sink e2e_out (tests/e2e/desktop.py's SoundServer; PipeWire with TAZMEL_E2E_SOUND=pipewire).

Every player plays the same files: 320 kbit/s CBR 44.1 kHz stereo MP3s (lame --cbr -b 320), the
music being pink noise and tones. The figures, medians of their repetitions:
  start          start to its window shown, with a 10,000-song list it remembers (window players)
  rss_start      resident memory 2 s after that start
  rss_playing    resident memory 5 s into a song
  cpu, wakeups   playing (our window shown, its slider moving): CPU s per minute (utime + stime of
                 the process, /proc/PID/stat) and context switches per second of all its threads
  paused_*       the same after an MPRIS Pause
  silent_*       ours playing with no sound server to reach (its silent clock)
  heard          a play command to its first sound heard at the sink's monitor (monitor_clock)
  select         the same command to the first loud sound handed to the server (pa_stream_write
                 probe, LD_PRELOAD)
  gap_in_order   silence between the last sound of one song and the first of the next, in samples
  gap_loop       of one recording at the monitor; our loop-list mode for gap_loop
Environment: TAZMEL_BENCH_ONLY=tazmel,mpg123,... measures only those players; TAZMEL_BENCH_QUICK=1
makes a quick run (one repetition, 10 s intervals, 5 selections, 3 starts: for iterating, not the
targets' method); TAZMEL_BENCH_REPEATS=N sets the repetitions of each interval and gap run;
TAZMEL_COMPARE_SONGS the size of the long list (10,000)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import LOOP_LIST, RATE, SoundServer, sh, wait_until  # noqa: E402
from desktop import Player as Window  # noqa: E402

QUICK = os.environ.get("TAZMEL_BENCH_QUICK") == "1"
REPEATS = int(os.environ.get("TAZMEL_BENCH_REPEATS", "1" if QUICK else "3"))
PLAY_SECONDS = 10 if QUICK else 30  # each interval while playing
PAUSE_SECONDS = 10 if QUICK else 20  # each interval while paused
SELECTIONS = 5 if QUICK else 11
STARTS = 3 if QUICK else 7
ONLY = {name for name in os.environ.get("TAZMEL_BENCH_ONLY", "").split(",") if name}
SONGS = int(os.environ.get("TAZMEL_COMPARE_SONGS", "10000"))

LOUD = 1000  # an onset: a sample above this (of 32767) after 100 ms at or below it
GAP_LEVEL = 300  # a gap: at least 2 samples in a row at or below this; within a tone of
GAP_TONE = 0.5  # this volume at these frequencies a sample never is, crossing zero included
GAP_HZ = (440, 554)
GAP_SONG_SECONDS = 3
GAP_SONGS = 5
LOOP_TRANSITIONS = 5 if QUICK else 8  # in loop-list mode: from the last song to the first among them


def now_ms():
    return time.monotonic() * 1000  # CLOCK_MONOTONIC, as the C++ tools print it


def log(text):
    print(text, flush=True)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


# --- What /proc tells of a process ----------------------------------------------------------------

def cpu_seconds(pid):
    """utime + stime of the whole process (the threads that ended included)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


def switches(pid):
    """Context switches (voluntary + nonvoluntary) of each thread of the process, by thread id."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                counts[tid] = sum(int(line.split()[1]) for line in f
                                  if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")))
        except (FileNotFoundError, ProcessLookupError):
            pass  # the thread ended while we looked
    return counts


def steady(pid, seconds):
    """CPU seconds per minute and wake-ups (context switches) per second over `seconds`. A thread
    that ends within the interval is not counted (its switches go with it); one that begins
    within it counts all of its own."""
    cpu, before, start = cpu_seconds(pid), switches(pid), time.monotonic()
    time.sleep(seconds)
    cpu_after, after, elapsed = cpu_seconds(pid), switches(pid), time.monotonic() - start
    woke = sum(count - before.get(tid, 0) for tid, count in after.items())
    return (cpu_after - cpu) * 60 / elapsed, woke / elapsed


def load_average():
    return os.getloadavg()[0]


# --- The files, the sound server and the monitor ----------------------------------------------------

def encode(path, seconds, synth):
    wav = path + ".wav"
    sh(f"sox -n -r 44100 -c 2 -b 16 '{wav}' synth {seconds} {synth}", check=True)
    sh(f"lame --quiet --cbr -b 320 '{wav}' '{path}'", check=True)
    os.remove(wav)


def mp3s(folder):
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".mp3")]


class Lab:
    """The run's files, sound server and tools."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.tools = os.path.join(self.build, "bench")
        self.work = tempfile.mkdtemp(prefix="tazmel-lightness.")
        self.server = SoundServer()
        if not self.server.start():
            raise SystemExit("the sound server did not start")
        # Playing, paused and selections: a song of music (long enough for every interval), a
        # silent one and a loud one; players go from the silent one to the loud one and back.
        self.music = os.path.join(self.work, "play")
        os.makedirs(self.music)
        music_seconds = 5 + REPEATS * PLAY_SECONDS + 30
        encode(f"{self.music}/01 music.mp3", max(60, music_seconds),
               "pinknoise vol 0.3 synth sine mix 220 synth sine mix 330")
        encode(f"{self.music}/02 silence.mp3", 60, "sine 440 vol 0")
        encode(f"{self.music}/03 tone.mp3", 20, "sine 440 vol 0.5")
        # Songs loud up to their edges, for the gaps between them.
        self.gaps = os.path.join(self.work, "gaps")
        os.makedirs(self.gaps)
        for i in range(GAP_SONGS):
            encode(f"{self.gaps}/{i + 1:02d} tone.mp3", GAP_SONG_SECONDS,
                   f"sine {GAP_HZ[i % 2]} vol {GAP_TONE}")
        # The long list: one short song under many names.
        self.library = os.path.join(self.work, "library")
        os.makedirs(self.library)
        encode(f"{self.work}/one.mp3", 2, "sine 440 vol 0.5")
        for i in range(SONGS):
            os.link(f"{self.work}/one.mp3", f"{self.library}/song {i:05d}.mp3")
        self.no_server = f"unix:{self.work}/no-sound-server"  # a socket nobody listens on

    def sink(self):
        return "e2e_out"

    def calibrate(self):
        """The monitor clock's own delay: a click it writes itself, at a known moment, to its
        estimate of when the sink rendered it (negative: the estimate is early)."""
        out = sh(f"{self.tools}/monitor_clock --calibrate {self.sink()}.monitor {self.sink()} 11")
        line = [x for x in out.splitlines() if x.startswith("calibration:")]
        return line[0] if line else "calibration: failed"

    def close(self):
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)


class Monitor:
    """monitor_clock at the sink's monitor while the `with` block runs: `onsets` holds (ms, frame,
    quiet frames before) of each onset, `ends` (ms, frame) of each start of silence."""

    def __init__(self, lab, level, quiet_frames):
        self.command = [f"{lab.tools}/monitor_clock", f"{lab.sink()}.monitor", str(level), str(quiet_frames)]
        self.onsets, self.ends, self.ready = [], [], threading.Event()

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(15):
            raise RuntimeError("monitor_clock did not start")
        return self

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if parts == ["ready"]:
                self.ready.set()
            elif parts[:1] == ["end"]:
                self.ends.append((float(parts[1]), int(parts[2])))
            elif len(parts) == 3:
                self.onsets.append((float(parts[0]), int(parts[1]), int(parts[2])))

    def __exit__(self, *unused):
        self.process.terminate()
        self.process.wait()
        self.reader.join(5)


# --- The players -------------------------------------------------------------------------------------

class Player:
    """One player with a home of its own, so that no setting of one run leaks into another.
    Commands go through MPRIS (the same D-Bus call for all), unless a player has none."""
    key = label = mpris = None
    note = ""  # how it was driven, where that differs from the others

    def __init__(self, lab):
        self.lab = lab
        self.home = os.path.join(lab.work, self.key)
        os.makedirs(self.home, exist_ok=True)
        self.process = None

    def env(self, **extra):
        return dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                    XDG_CACHE_HOME=os.path.join(self.home, ".cache"), **extra)

    def start_env(self, probe=None, no_server=False):
        extra = {}
        if probe:
            extra.update(LD_PRELOAD=os.path.join(self.lab.tools, "libfirst_sound_probe.so"), TAZMEL_PROBE_FILE=probe)
        if no_server:
            extra["PULSE_SERVER"] = self.lab.no_server
        return self.env(**extra)

    def start(self, args=(), probe=None, no_server=False):
        """Starts it with the list it remembers; True once it is on the session bus."""
        self.process = subprocess.Popen([*self.command(), *args], env=self.start_env(probe, no_server),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.wait_on_bus()

    def wait_on_bus(self):
        ok = wait_until(lambda: self.mpris in sh("playerctl -l").split() or self.process.poll() is not None, 30)
        time.sleep(1)
        return ok and self.process.poll() is None

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def status(self):
        return sh(f"playerctl -p {self.mpris} status").strip()

    def call(self, method):
        """The MPRIS call; returns when it was sent (ms)."""
        out = subprocess.run([f"{self.lab.tools}/mpris_call", self.mpris, method], capture_output=True, text=True,
                             env=self.env())
        return float(out.stdout) if out.returncode == 0 and out.stdout.strip() else None

    # What each measure asks of a player; MPRIS players all do it the same way.
    def play_first(self):
        self.call("Play")

    def pause(self):
        self.call("Pause")

    def to_silence(self):
        """From the music (the first song) to the silent song."""
        self.call("Next")

    def select_loud(self):
        return self.call("Next")

    def select_quiet(self):
        self.call("Previous")

    def play_in_order(self, loop=False):
        """Plays the list it remembers (the gap songs) in order, from the first."""
        if self.start():
            self.play_first()
            return True
        return False

    def timed_starts(self, starts):
        """Start to the window shown, and resident memory 2 s after it, with the list it remembers."""
        shown, rss = [], []
        for _ in range(starts):
            out = subprocess.run([f"{self.lab.tools}/window_clock", "2000", *self.command()], capture_output=True,
                                 text=True, env=self.env()).stdout.split()
            if len(out) == 2:
                shown.append(float(out[0]))
                rss.append(int(out[1]) / 1024)
            time.sleep(1)
        return shown, rss


class Ours(Player):
    key, label, mpris = "tazmel", "TazmelMP3播放器", "tazmel_mp3"
    note = ("gaps in order with 列表顺序播放 (checked at start), loop list after a click on 列表循环播放; "
            "no sound server: PULSE_SERVER at a socket nobody listens on.")

    def __init__(self, lab):
        super().__init__(lab)
        self.program = os.path.join(lab.build, "tazmel-mp3")
        shutil.copy(self.program, self.home)
        self.window = None

    def command(self):
        return [os.path.join(self.home, "tazmel-mp3")]

    def remember(self, folder):
        with open(os.path.join(self.home, "目录.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(f"[配置]\r\n路径={folder}\r\n")

    def start(self, args=(), probe=None, no_server=False):
        # Started as the desktop suites start it: waits for its window, which stays shown.
        self.window = Window(self.program, self.home, env=self.start_env(probe, no_server))
        self.process = self.window.process
        return self.wait_on_bus()

    def play_first(self):
        self.call("Next")  # from no selection, the first song

    def play_in_order(self, loop=False):
        if not self.start():
            return False
        if loop:
            self.window.click(*LOOP_LIST)  # 列表循环播放; 列表顺序播放 is checked at start
            time.sleep(0.5)
        self.play_first()
        return True


class Mpg123(Player):
    """mpg123 -o pulse, driven in its remote mode through a FIFO (it has no MPRIS): LOAD plays a
    file, PAUSE pauses, SILENCE keeps it from reporting each frame."""
    key, label = "mpg123", "mpg123 1.31"
    note = ("no window and no MPRIS: remote mode (-R) through a FIFO, a selection is LOAD FILE, a pause PAUSE; "
            "its start holds the long list through LOADLIST -1 (listed, not played); the gaps are "
            "`mpg123 -o pulse` with the files in a row.")

    def __init__(self, lab):
        super().__init__(lab)
        self.fifo = os.path.join(self.home, "control")
        self.out = os.path.join(self.home, "out")
        self.control = None
        self.list = None

    def command(self):
        return ["mpg123", "-R", "--fifo", self.fifo, "-o", "pulse"]

    def remember(self, folder):
        self.list = os.path.join(self.home, "list.m3u")
        with open(self.list, "w") as f:
            f.write("\n".join(mp3s(folder)) + "\n")

    def start(self, args=(), probe=None, no_server=False):
        if os.path.exists(self.fifo):
            os.remove(self.fifo)
        with open(self.out, "w") as out:
            self.process = subprocess.Popen(self.command(), env=self.start_env(probe, no_server), stdout=out,
                                            stderr=subprocess.DEVNULL)
        if not wait_until(lambda: os.path.exists(self.fifo) or self.process.poll() is not None, 15):
            return False
        self.control = open(self.fifo, "w")
        self.send("SILENCE")
        time.sleep(1)
        return self.process.poll() is None

    def send(self, line):
        sent = now_ms()
        self.control.write(line + "\n")
        self.control.flush()
        return sent

    def status(self):
        with open(self.out, errors="replace") as f:
            states = [line.split()[1] for line in f if line.startswith("@P ") and len(line.split()) > 1]
        return {"0": "Stopped", "1": "Paused", "2": "Playing"}.get(states[-1] if states else "", "")

    def stop(self):
        if self.process and self.process.poll() is None:
            try:
                self.send("QUIT")
            except OSError:
                pass
        if self.control:
            try:
                self.control.close()
            except OSError:
                pass
            self.control = None
        super().stop()

    def play_first(self):
        self.send(f"LOAD {mp3s(self.lab.music)[0]}")

    def pause(self):
        if self.status() == "Playing":
            self.send("PAUSE")

    def to_silence(self):
        self.send(f"LOAD {mp3s(self.lab.music)[1]}")

    def select_loud(self):
        return self.send(f"LOAD {mp3s(self.lab.music)[2]}")

    def select_quiet(self):
        self.to_silence()

    def play_in_order(self, loop=False):
        # Two or more files in a row, as people play them with mpg123.
        self.process = subprocess.Popen(["mpg123", "-q", "-o", "pulse", *mp3s(self.lab.gaps)], env=self.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return True

    def timed_starts(self, starts):
        """No window: resident memory 2 s after a start in remote mode that loads the long list
        without playing it (LOADLIST -1)."""
        rss = []
        for _ in range(starts):
            if self.start():
                self.send(f"LOADLIST -1 {self.list}")
                time.sleep(2)
                rss.append(resident_mb(self.pid))
            self.stop()
            time.sleep(1)
        return [], rss


class Mpv(Player):
    """mpv with an empty configuration of its own, audio only, and the mpv-mpris script (loaded by
    name: the empty configuration folder keeps Debian's /etc/mpv/scripts out). Started paused on
    its playlist; MPRIS Play plays it."""
    key, label, mpris = "mpv", "mpv 0.35", "mpv"
    note = ("--no-video --audio-display=no --no-terminal, an empty configuration and mpv-mpris; started paused "
            "on an M3U playlist (the long list: its first song loaded), MPRIS Play plays it.")
    SCRIPT = "/usr/lib/mpv-mpris/mpris.so"

    def command(self):
        config = os.path.join(self.home, "mpv-config")
        os.makedirs(config, exist_ok=True)
        return ["mpv", f"--config-dir={config}", "--no-video", "--audio-display=no", "--ao=pulse", "--no-terminal",
                f"--script={self.SCRIPT}", "--idle=yes", "--pause", f"--playlist={self.list}"]

    def remember(self, folder):
        self.list = os.path.join(self.home, "list.m3u")
        with open(self.list, "w") as f:
            f.write("\n".join(mp3s(folder)) + "\n")

    def timed_starts(self, starts):
        """No window: resident memory 2 s after a start with the long list (its first song loaded,
        paused)."""
        rss = []
        for _ in range(starts):
            self.process = subprocess.Popen(self.command(), env=self.env(), stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            time.sleep(2)
            if self.process.poll() is None:
                rss.append(resident_mb(self.pid))
            self.stop()
            time.sleep(1)
        return [], rss


class Audacious(Player):
    key, label, mpris = "audacious", "Audacious 4.2", "audacious"
    note = "its own saved playlist (the folder added once with -e); a fresh configuration."

    def command(self):
        return ["audacious"]

    def remember(self, folder):
        # Its saved playlist: the folder added once, then kept by Audacious itself.
        shutil.rmtree(os.path.join(self.home, ".config/audacious"), ignore_errors=True)
        self.start(["-e", folder])
        wait_until(lambda: sh("audtool playlist-length", env=self.env()).strip() == str(len(mp3s(folder))), 300)
        sh("audtool playback-stop", env=self.env())
        sh("audtool shutdown", env=self.env())
        self.process.wait(30)

    def play_first(self):
        sh("audtool playlist-jump 1", env=self.env())
        self.call("Play")


class Qmmp(Player):
    key, label, mpris = "qmmp", "Qmmp 1.6", "qmmp"
    note = "its own saved playlist; a fresh configuration with its MPRIS plugin on and dithering off."

    def command(self):
        return ["qmmp"]

    def remember(self, folder):
        config = os.path.join(self.home, ".qmmp/qmmprc")
        shutil.rmtree(os.path.join(self.home, ".qmmp"), ignore_errors=True)
        # A first start writes its settings; then its MPRIS plugin is turned on, and dithering
        # off so that silence stays digital silence for the probe and the monitor.
        self.process = subprocess.Popen(["qmmp"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(config), 20)
        time.sleep(2)
        sh("qmmp -q", env=self.env())
        self.process.wait(30)
        with open(config) as f:
            text = f.read().replace("[%General]\n", "[%General]\nenabled_plugins=mpris\n", 1)
        with open(config, "w") as f:
            f.write(text.replace("dithering=true", "dithering=false"))
        self.start([folder])
        sh(f"playerctl -p {self.mpris} stop")
        # It adds a folder in the background and saves its playlist when it quits.
        wait_until(lambda: len(sh("qmmp --pl-dump 1", env=self.env()).splitlines()) >= len(mp3s(folder)), 600)
        sh(f"playerctl -p {self.mpris} stop")
        sh("qmmp -q", env=self.env())
        self.process.wait(60)


# --- The measures --------------------------------------------------------------------------------------

def playing_and_paused(player, figures):
    """Resident memory 5 s into the music, then CPU and wake-ups playing and paused."""
    player.remember(player.lab.music)
    if not player.start():
        log("  did not start; playing rows left empty")
        player.stop()
        return
    player.play_first()
    if not wait_until(lambda: player.status() == "Playing", 15):
        log(f"  not playing ({player.status()!r}); playing rows left empty")
        player.stop()
        return
    time.sleep(5)
    figures["rss_playing"] = resident_mb(player.pid)
    playing = [steady(player.pid, PLAY_SECONDS) for _ in range(REPEATS)]
    player.pause()
    paused = wait_until(lambda: player.status() == "Paused", 10)
    time.sleep(1)
    still = [steady(player.pid, PAUSE_SECONDS) for _ in range(REPEATS)] if paused else []
    player.stop()
    figures["cpu"], figures["wakeups"] = median(c for c, _ in playing), median(w for _, w in playing)
    figures["paused_cpu"], figures["paused_wakeups"] = median(c for c, _ in still), median(w for _, w in still)
    log(f"  playing: {figures['rss_playing']:.1f} MB; CPU s/min {[round(c, 3) for c, _ in playing]}, "
        f"wake-ups/s {[round(w, 1) for _, w in playing]}")
    log(f"  paused: CPU s/min {[round(c, 3) for c, _ in still]}, wake-ups/s {[round(w, 1) for _, w in still]}"
        if paused else f"  did not pause ({player.status()!r})")


def silent_clock(player, figures):
    """Ours playing with PULSE_SERVER at a socket nobody listens on."""
    player.remember(player.lab.music)
    if not player.start(no_server=True):
        player.stop()
        return
    player.play_first()
    if wait_until(lambda: player.status() == "Playing", 15):
        time.sleep(2)
        rates = [steady(player.pid, PLAY_SECONDS) for _ in range(REPEATS)]
        figures["silent_cpu"], figures["silent_wakeups"] = median(c for c, _ in rates), median(w for _, w in rates)
        log(f"  no sound server: CPU s/min {[round(c, 3) for c, _ in rates]}, "
            f"wake-ups/s {[round(w, 1) for _, w in rates]}")
    else:
        log(f"  no sound server: not playing ({player.status()!r})")
    player.stop()


def selections(player, figures):
    """From the silent song, a selection of the loud one: to its first sound heard at the sink's
    monitor, and to its first loud sound handed to the server (the probe)."""
    probe = os.path.join(player.home, "probe")
    player.remember(player.lab.music)
    with Monitor(player.lab, LOUD, RATE // 10) as monitor:
        if not player.start(probe=probe):
            player.stop()
            return
        player.play_first()
        wait_until(lambda: player.status() == "Playing", 15)
        time.sleep(1)
        player.to_silence()
        heard, handed = [], []
        for _ in range(SELECTIONS):
            time.sleep(2.5)
            sent = player.select_loud()
            time.sleep(1.5)
            if sent is not None:
                # An onset cannot come before its cause; the window's early edge allows for the
                # monitor clock's own error (a millisecond or two, see its calibration).
                after = [ms - sent for ms, _, _ in monitor.onsets if sent - 20 < ms < sent + 1500]
                heard.append(min(after) if after else None)
                written = [float(t) for t in open(probe).read().split()] if os.path.exists(probe) else []
                after = [t - sent for t in written if t > sent]
                handed.append(min(after) if after else None)
            player.select_quiet()
        player.stop()
    figures["heard"], figures["select"] = median(heard), median(handed)
    log(f"  selection to first sound heard at the sink (ms): {[None if x is None else round(x, 1) for x in heard]}")
    log(f"  selection to first sound handed to the server (ms): "
        f"{[None if x is None else round(x, 1) for x in handed]}")


def gap_run(player, loop):
    """One recording of the gap songs played in a row; the gaps between them, in ms. In order, the
    list plays to its end; in loop-list mode the player is paused half-way through a song once
    LOOP_TRANSITIONS songs have followed one another. A transition that leaves no quiet run of 2
    samples or more is a gap of 0."""
    song = GAP_SONG_SECONDS * RATE
    player.remember(player.lab.gaps)  # before listening: Audacious and Qmmp are started for it
    with Monitor(player.lab, GAP_LEVEL, 2) as monitor:
        if not player.play_in_order(loop):
            player.stop()
            return []
        if not wait_until(lambda: monitor.onsets, 20):
            player.stop()
            return []
        first_ms, first_frame, _ = monitor.onsets[0]

        def gaps():
            """Quiet runs between songs, one per transition: runs closer than a second (a click
            between two silences) make one gap, from the first quiet sample to the last."""
            clusters = []
            for ms, frame, quiet in monitor.onsets[1:]:
                if clusters and frame - quiet - clusters[-1][1] < RATE:
                    clusters[-1][1] = frame
                else:
                    clusters.append([frame - quiet, frame])
            return [end - begin for begin, end in clusters]

        if loop:
            def heard_enough():
                sounding_ms = now_ms() - first_ms - sum(gaps()) * 1000 / RATE
                return sounding_ms >= (LOOP_TRANSITIONS + 0.5) * GAP_SONG_SECONDS * 1000
            wait_until(heard_enough, (LOOP_TRANSITIONS + 2) * GAP_SONG_SECONDS * 3)
            if player.status() != "Playing":
                log(f"  loop list: stopped before {LOOP_TRANSITIONS} transitions ({player.status()!r})")
                player.stop()
                return []
            player.pause()
            wait_until(lambda: monitor.ends and monitor.ends[-1][1] > first_frame, 10)
        else:
            # To its end: silence that nothing follows for 2 s.
            def finished():
                return monitor.ends and monitor.ends[-1][0] > monitor.onsets[-1][0] and now_ms() - monitor.ends[-1][0] > 2000
            wait_until(finished, GAP_SONGS * GAP_SONG_SECONDS * 3 + 10)
        player.stop()
        time.sleep(0.3)
        found = gaps()
        if not monitor.ends:
            return []
        sounding = monitor.ends[-1][1] - first_frame - sum(found)
        transitions = int(sounding / song) if loop else round(sounding / song) - 1
    if len(found) > transitions or (not loop and transitions != GAP_SONGS - 1):
        log(f"  {len(found)} silences for {transitions} transitions: {found} samples")
    return [frames * 1000 / RATE for frames in found] + [0.0] * max(0, transitions - len(found))


def song_gaps(player, figures, loop):
    runs = 1 if loop else REPEATS
    gaps = [g for _ in range(runs) for g in gap_run(player, loop)]
    key = "gap_loop" if loop else "gap_in_order"
    figures[key] = median(gaps)
    log(f"  gaps {'loop list' if loop else 'in order'} (ms): {[round(g, 2) for g in gaps]}")


def measure(player, starts):
    figures = {}
    load = load_average()
    log(f"== {player.label}  (load average {load:.2f})")
    player.remember(player.lab.library)
    shown, rss = player.timed_starts(starts)
    figures["start"], figures["rss_start"] = median(shown), median(rss)
    log(f"  start to window, {SONGS} songs (ms): {[round(s, 1) for s in shown]}; "
        f"resident 2 s after (MB): {[round(r, 1) for r in rss]}")
    playing_and_paused(player, figures)
    if isinstance(player, Ours):
        silent_clock(player, figures)
    selections(player, figures)
    song_gaps(player, figures, loop=False)
    if isinstance(player, Ours):
        song_gaps(player, figures, loop=True)
    figures["load"] = (load, load_average())
    log(f"  (load average {figures['load'][1]:.2f})")
    return figures


ROWS = [(f"start to window shown, {SONGS:,}-song list", "start", "ms", 1),
        (f"resident memory 2 s after start, {SONGS:,}-song list", "rss_start", "MB", 1),
        ("resident memory 5 s into a song", "rss_playing", "MB", 1),
        ("CPU per minute of playback", "cpu", "s", 3),
        ("wake-ups per second playing", "wakeups", "/s", 1),
        ("CPU per minute paused", "paused_cpu", "s", 3),
        ("wake-ups per second paused", "paused_wakeups", "/s", 1),
        ("CPU per minute playing, no sound server", "silent_cpu", "s", 3),
        ("wake-ups per second playing, no sound server", "silent_wakeups", "/s", 1),
        ("play command to first sound heard at the sink", "heard", "ms", 1),
        ("play command to first sound handed to the server", "select", "ms", 1),
        ("song-to-song gap, in order", "gap_in_order", "ms", 1),
        ("song-to-song gap, loop list", "gap_loop", "ms", 1)]


def table(players, results, calibration, loads, starts):
    cpu = sh("grep -m1 'model name' /proc/cpuinfo").split(":")[-1].strip()
    server = "PipeWire" if os.environ.get("TAZMEL_E2E_SOUND") == "pipewire" else "PulseAudio"
    peer = "best peer" if len(players) > 2 else players[1].label.split()[0]
    log(f"\nMeasured {time.strftime('%Y-%m-%d')} on {cpu}, {os.cpu_count()} cores; headless bench (Xvfb, openbox, "
        f"{server} null sink); load average (1 min) seen: {loads}; medians of {REPEATS} intervals of "
        f"{PLAY_SECONDS} s playing and {PAUSE_SECONDS} s paused, {SELECTIONS} selections, {starts} starts"
        f"{'; QUICK RUN' if QUICK else ''}; lower is better. Monitor clock {calibration} ms (included in "
        f"'heard').\n")
    log(f"| measure | {' | '.join(p.label for p in players)} | ours / {peer} |")
    log(f"|---|{'---:|' * (len(players) + 1)}")
    for label, key, unit, places in ROWS:
        values = [results[p.key].get(key) for p in players]
        if all(v is None for v in values):
            continue
        peers = [v for v in values[1:] if v is not None]
        ratio = "-"
        if values[0] is not None and peers:
            best = min(peers)
            ratio = f"{values[0] / best:.2f}" if best > 0 else ("1.00" if values[0] == 0 else "∞")
        shown = [f"{v:.{places}f} {unit}" if v is not None else "-" for v in values]
        log(f"| {label} | {' | '.join(shown)} | {ratio} |")
    log("")
    for p in players:
        if p.note and results[p.key]:
            log(f"{p.label}: {p.note}")


def run(build, kinds, starts=None):
    """Measures each player in turn (never two at once) and prints the table."""
    starts = starts or STARTS
    lab = Lab(build)
    try:
        calibration = lab.calibrate()
        log(f"monitor clock: {calibration}")
        players = [kind(lab) for kind in kinds]
        results = {}
        for p in players:
            results[p.key] = measure(p, starts) if not ONLY or p.key in ONLY else {}
        loads = ", ".join(f"{p.key} {results[p.key]['load'][0]:.2f} to {results[p.key]['load'][1]:.2f}"
                          for p in players if "load" in results[p.key])
        table(players, results, calibration.replace("calibration: ", ""), loads, starts)
    finally:
        lab.close()
