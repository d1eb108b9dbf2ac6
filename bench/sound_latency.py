#!/usr/bin/python3
"""Prints, for the run's sound server (PulseAudio, or PipeWire with TAZMEL_E2E_SOUND=pipewire), the
time from a click on a song to its first sound at the sink's monitor, from a click on pause to
silence there, and from a server stalled mid-song going on to the song's sound again; medians of 9.
Usage (inside scripts/headless-bench --no-sound): sound_latency.py PROGRAM"""
import os
import signal
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import FIRST_ROW, PAUSE, RATE, Bench, Player, Recording, wait_until  # noqa: E402

LEVEL = 2000


def first(rec, start, loud):
    """The first sample from `start` that is loud (or, with loud False, begins 50 ms of quiet)."""
    s = rec.samples
    if loud:
        return next((i for i in range(start, len(s)) if abs(s[i]) > LEVEL), None)
    n = RATE // 20
    return next((i for i in range(start, len(s) - n) if max(map(abs, s[i:i + n])) <= LEVEL), None)


def after_click(rec, click, loud):
    """Milliseconds from the click to the change, in samples of the same recording."""
    rec._take()
    start = len(rec.samples)
    click()
    wait_until(lambda: rec._take() and first(rec, start, loud) is not None, 10, 0.05)
    found = first(rec, start, loud)
    return None if found is None else (found - start) * 1000 / RATE


def main(program):
    bench = Bench([("01 A.mp3", 60, "sine 440")], store_music=True)
    player = Player(program, bench.home)
    to_sound, to_silence, to_sound_again = [], [], []
    with Recording() as rec:
        for _ in range(9):
            to_sound.append(after_click(rec, lambda: player.click(*FIRST_ROW), True))
            time.sleep(0.5)
            to_silence.append(after_click(rec, lambda: player.click(*PAUSE), False))
            time.sleep(0.5)
    for _ in range(9):
        player.click(*FIRST_ROW)
        time.sleep(1)
        os.kill(bench.server.process.pid, signal.SIGSTOP)
        time.sleep(4)
        went_on = time.monotonic()
        os.kill(bench.server.process.pid, signal.SIGCONT)
        with Recording() as rec:
            began = time.monotonic()
            wait_until(lambda: rec._take() and first(rec, 0, True) is not None, 10, 0.05)
            found = first(rec, 0, True)
            to_sound_again.append(None if found is None else (began - went_on) * 1000 + found * 1000 / RATE)
        player.click(*PAUSE)
    server = "PipeWire" if bench.server.pipewire else "PulseAudio"
    for name, values in (("click on a song to its sound", to_sound), ("click on pause to silence", to_silence),
                         ("a stalled server going on to the song's sound", to_sound_again)):
        heard = [v for v in values if v is not None]
        median = f"{statistics.median(heard):.0f} ms" if heard else "never"
        print(f"{server}: {name}: median {median} of {len(heard)} (of {len(values)})", flush=True)
    player.stop()
    bench.close()


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
