#!/usr/bin/python3
"""Where the player's resident memory goes (run inside the headless bench): starts the built
program with a stored music folder of 10,000 songs, waits for its window (found by the program's
PID), and 2 s later reads /proc/PID/smaps; then plays the first song (MPRIS Next, as a media key
does) and reads it again 5 s into the song. Prints the resident KiB of each group of mappings,
private and shared, and the figures of each run; the table's figures are medians of the runs.

A file page shared with other processes (a library, a font, the locale archive) counts in the
resident size (VmRSS) of every process that maps it, whoever loaded it; Pss divides it among them.

Usage: resident_memory.py PROGRAM [RUNS]      (RUNS defaults to 3)
Environment: TAZMEL_MEMORY_SONGS (10000), TAZMEL_MEMORY_DETAIL=1 (also every library and file)."""
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else sys.exit(__doc__)
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
SONGS = int(os.environ.get("TAZMEL_MEMORY_SONGS", "10000"))
DETAIL = os.environ.get("TAZMEL_MEMORY_DETAIL") == "1"
TITLE = "欢迎使用Tazmelmp3播放器！"
BUS_NAME = "tazmel_mp3"


def sh(command, **kw):
    return subprocess.run(command, shell=True, capture_output=True, text=True, **kw).stdout


def wait_until(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


# ---- reading the process ----------------------------------------------------------------------

class Mapping:
    def __init__(self, header):
        parts = header.split(None, 5)
        start, end = parts[0].split("-")
        self.start, self.end = int(start, 16), int(end, 16)
        self.perms = parts[1]
        self.inode = int(parts[4])
        self.path = parts[5].strip() if len(parts) > 5 else ""
        self.fields = {}

    def __getitem__(self, key):
        return self.fields.get(key, 0)

    @property
    def size(self):
        return self.end - self.start


def read_smaps(pid):
    mappings = []
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                mappings.append(Mapping(line))
            else:
                key, _, value = line.partition(":")
                value = value.split()
                if value and value[0].isdigit():
                    mappings[-1].fields[key] = int(value[0])
    return mappings


def thread_stack_pointers(pid):
    """Each thread's name and stack pointer, where the thread is waiting in a system call (the
    last-but-one field of /proc/PID/task/TID/syscall); running threads give none."""
    threads = []
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        try:
            name = open(f"/proc/{pid}/task/{tid}/comm").read().strip()
            fields = open(f"/proc/{pid}/task/{tid}/syscall").read().split()
        except OSError:
            continue
        sp = int(fields[-2], 16) if len(fields) >= 3 else None
        threads.append((int(tid), name, sp))
    return threads


def read_memory(pid, address, size):
    try:
        with open(f"/proc/{pid}/mem", "rb") as mem:
            mem.seek(address)
            return mem.read(size)
    except (OSError, ValueError):
        return b""


HEAP_MAX = 64 << 20  # glibc's reservation for each heap of a thread arena (64-bit)


def classify(pid, mappings):
    """Sets each mapping's group (and a finer label for the detail listing)."""
    threads = thread_stack_pointers(pid)
    main_tid = int(pid)
    stack_of = {}
    for tid, name, sp in threads:
        if sp is None or tid == main_tid:
            continue
        for m in mappings:
            if m.start <= sp < m.end:
                stack_of.setdefault(id(m), []).append(name)
    # Thread arenas: a heap of its own at a 64 MiB boundary, whose heap_info begins with the
    # address of its arena. A thread's arena pointer lies in its thread-local storage, which glibc
    # keeps at the top of the thread's stack mapping: it names the threads that use each arena.
    arenas = {}
    for m in mappings:
        if not m.path and m.start % HEAP_MAX == 0 and m.perms.startswith("rw"):
            data = read_memory(pid, m.start, 8)
            if len(data) == 8:
                arena = struct.unpack("<Q", data)[0]
                arenas[m.start] = arena
    arena_users = {}
    for m in mappings:
        names = stack_of.get(id(m))
        if not names:
            continue
        top = read_memory(pid, max(m.start, m.end - 16384), min(16384, m.size))
        words = set(struct.unpack(f"<{len(top) // 8}Q", top[: len(top) // 8 * 8]))
        for start, arena in arenas.items():
            if arena in words:
                arena_users.setdefault(start, set()).update(names)
    arena_heaps = sorted(arenas)
    for m in mappings:
        path = m.path
        m.detail = path or "[anonymous]"
        heap_start = next((s for s in arena_heaps if s <= m.start < s + HEAP_MAX), None)
        if path == "[heap]":
            m.group = "heap: main arena (brk)"
        elif not path and heap_start is not None:
            users = sorted(arena_users.get(heap_start, ())) or ["threads not seen"]
            m.group = f"heap: thread arena ({', '.join(users)})"
        elif id(m) in stack_of:
            m.group = "thread stacks"
            m.detail = "stack of " + ", ".join(stack_of[id(m)])
        elif path == "[stack]":
            m.group = "main thread stack"
        elif not path:
            m.group = "anonymous (large malloc blocks, TLS, other)"
        elif "libQt6" in path:
            m.group = "Qt: " + os.path.basename(path).split(".so")[0]
        elif "/qt6/plugins/" in path:
            m.group = "Qt plugin: " + path.split("/qt6/plugins/")[1]
        elif path.startswith("/SYSV") or path.startswith("/dev/shm") or path.startswith("/memfd:"):
            m.group = "shared memory (X shm, memfd)"
        elif "/fonts/" in path or re.search(r"\.(ttf|ttc|otf|pfb|pcf(\.gz)?)$", path):
            m.group = "font: " + os.path.basename(path)
        elif "fontconfig" in path and ".cache" in path or path.endswith(".cache-8") or path.endswith(".cache-7"):
            m.group = "fontconfig caches"
        elif re.search(r"\.(png|jpg|jpeg|ico|svg|xpm|icon-theme\.cache)$", path) or "/icons/" in path:
            m.group = "image and icon files"
        elif "libpulse" in path or "pulsecommon" in path:
            m.group = "libpulse"
        elif "libmpg123" in path:
            m.group = "libmpg123"
        elif re.search(r"\.so(\.[0-9.]+)?$", path) or "/ld-linux" in path:
            m.group = "other libraries"
        elif os.path.realpath(path) == os.path.realpath(PROGRAM) or path.endswith("/tazmel-mp3"):
            m.group = "the program file"
        elif path.startswith("/usr/lib/locale") or path.startswith("/usr/share/locale"):
            m.group = "locale files"
        elif path in ("[vdso]", "[vvar]", "[vsyscall]"):
            m.group = "other (kernel pages)"
        else:
            m.group = "other files"
    return threads


def snapshot(pid):
    """{group: [rss, private, shared, pss]}, {library or file: rss}, threads, total VmRSS."""
    mappings = read_smaps(pid)
    threads = classify(pid, mappings)
    groups, detail = {}, {}
    for m in mappings:
        if not m["Rss"]:
            continue
        row = groups.setdefault(m.group, [0, 0, 0, 0])
        row[0] += m["Rss"]
        row[1] += m["Private_Clean"] + m["Private_Dirty"]
        row[2] += m["Shared_Clean"] + m["Shared_Dirty"]
        row[3] += m["Pss"]
        detail[m.detail] = detail.get(m.detail, 0) + m["Rss"]
    with open(f"/proc/{pid}/status") as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return groups, detail, threads, rss


# ---- the bench ---------------------------------------------------------------------------------

def make_song(path, seconds):
    wav = path + ".wav"
    sh(f"sox -n -r 44100 -c 2 -b 16 '{wav}' synth {seconds} sine 440 vol 0.3")
    sh(f"lame --quiet -b 128 '{wav}' '{path}'")
    os.remove(wav)


def window_shown(pid):
    return bool(sh(f"xdotool search --all --onlyvisible --pid {pid} --name '{TITLE}'").split())


def status():
    return sh(f"playerctl -p {BUS_NAME} status").strip()


def one_run(work):
    home = os.path.join(work, "program")
    binary = os.path.join(home, "tazmel-mp3")
    process = subprocess.Popen([binary], cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_until(lambda: window_shown(process.pid) or process.poll() is not None, 60):
            raise RuntimeError("no window")
        if process.poll() is not None:
            raise RuntimeError(f"the program ended with {process.returncode}")
        time.sleep(2)
        after_start = snapshot(process.pid)
        if not wait_until(lambda: BUS_NAME in sh("playerctl -l").split(), 30):
            raise RuntimeError("not on the session bus")
        sh(f"playerctl -p {BUS_NAME} next")  # from no selection: the first song
        if not wait_until(lambda: status() == "Playing", 30):
            raise RuntimeError("did not start playing")
        time.sleep(5)
        playing = snapshot(process.pid)
        return after_start, playing
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


ORDER = ["heap:", "anonymous", "thread stacks", "main thread stack", "Qt:", "Qt plugin:", "libpulse",
         "libmpg123", "other libraries", "the program file", "font:", "fontconfig", "image and icon",
         "shared memory", "locale", "other"]


def order_key(group):
    for i, prefix in enumerate(ORDER):
        if group.startswith(prefix):
            return (i, group)
    return (len(ORDER), group)


# Shown also when empty, so that every table has the same rows to compare.
ALWAYS = ["heap: main arena (brk)", "anonymous (large malloc blocks, TLS, other)", "thread stacks", "main thread stack",
          "libpulse", "libmpg123", "other libraries", "fontconfig caches", "image and icon files",
          "shared memory (X shm, memfd)"]


def median_groups(snapshots):
    names = sorted({g for s in snapshots for g in s[0]} | set(ALWAYS), key=order_key)
    return {g: [statistics.median(s[0].get(g, [0, 0, 0, 0])[i] for s in snapshots) for i in range(4)] for g in names}


def print_table(start, playing):
    print("| group | after start KiB | private | shared | while playing KiB | private | shared |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    names = sorted(set(start) | set(playing), key=order_key)
    totals = [0] * 6
    for g in names:
        a = start.get(g, [0, 0, 0, 0])
        b = playing.get(g, [0, 0, 0, 0])
        row = [a[0], a[1], a[2], b[0], b[1], b[2]]
        totals = [t + v for t, v in zip(totals, row)]
        print(f"| {g} | " + " | ".join(f"{v:.0f}" for v in row) + " |")
    print("| **sum** | " + " | ".join(f"**{v:.0f}**" for v in totals) + " |")


def print_threads(label, threads):
    names = {}
    for _, name, _ in threads:
        names[name] = names.get(name, 0) + 1
    print(f"threads {label}: " + ", ".join(f"{n}" + (f" x{c}" if c > 1 else "") for n, c in names.items()))


def main():
    if not shutil.which("playerctl") or not shutil.which("xdotool"):
        sys.exit("needs playerctl and xdotool (scripts/install-deps test)")
    work = tempfile.mkdtemp(prefix="tazmel-memory.")
    try:
        music = os.path.join(work, "music")
        home = os.path.join(work, "program")
        os.makedirs(music)
        os.makedirs(home)
        shutil.copy(PROGRAM, home)
        # One short song, 10,000 names for it: long enough to be playing 5 s in.
        song = os.path.join(work, "song.mp3")
        make_song(song, 20)
        for i in range(SONGS):
            os.link(song, os.path.join(music, f"歌曲 {i:05d}.mp3"))
        with open(os.path.join(home, "目录.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(f"[配置]\r\n路径={music}\r\n")
        runs = []
        for _ in range(RUNS):
            runs.append(one_run(work))
            time.sleep(0.5)
        starts, plays = [r[0] for r in runs], [r[1] for r in runs]
        print(f"VmRSS after start (KiB, {RUNS} runs): {[s[3] for s in starts]}, median "
              f"{statistics.median(s[3] for s in starts):.0f} = {statistics.median(s[3] for s in starts) / 1024:.1f} MiB")
        print(f"VmRSS 5 s into a song (KiB): {[s[3] for s in plays]}, median "
              f"{statistics.median(s[3] for s in plays):.0f} = {statistics.median(s[3] for s in plays) / 1024:.1f} MiB")
        print()
        print_table(median_groups(starts), median_groups(plays))
        print()
        print_threads("after start", starts[-1][2])
        print_threads("while playing", plays[-1][2])
        print("Private pages are mapped by this process alone; shared pages (libraries, fonts, the locale")
        print("archive) are mapped by other processes too, yet count fully in this process's VmRSS. The split")
        print("follows what else runs at that moment (another Qt program maps the same Qt pages); each cell is")
        print("the median of its own, so a row's private and shared need not add up to its resident size.")
        if DETAIL:
            for label, snap in (("after start", starts[-1]), ("while playing", plays[-1])):
                print(f"\nevery mapped file, {label} (KiB resident):")
                for name, kib in sorted(snap[1].items(), key=lambda kv: -kv[1]):
                    if kib:
                        print(f"  {kib:7d}  {name}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
