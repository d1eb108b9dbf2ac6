#!/usr/bin/python3
"""The silence between two songs that follow each other, heard at the sink's monitor, for each play
mode and each sound server (run by bench/gapless inside the headless bench).

The songs: a continuous 440 Hz tone of 6 s cut into two halves, each encoded by LAME, once with
the gapless information of its Info header (the encoder's delay and padding, which the decoder
trims) and once without an Info header (`lame -t`: the encoder's own silence stays in the files,
and nothing can tell it from the song). Every transition is one recording; a silence is a run of 2
samples or more at or below GAP_LEVEL (within the tone no two samples in a row are).

  in order     列表顺序播放: the first half, then the second
  loop list    列表循环播放: first to second, then second to first (the list wraps)
  repeat one   单曲循环播放: the first half again and again

Beside them, what the window sees stays as before: the CPU and wake-ups of a song playing (lightness
figures of bench/measures.py), printed once per server.
Usage: gapless.py BUILD_DIR   (TAZMEL_BENCH_QUICK=1: one round instead of three)"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measures import GAP_LEVEL, QUICK, Lab, Monitor, Ours, log, median, sh, steady, wait_until  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import IN_ORDER, LOOP_LIST, RATE, REPEAT_ONE  # noqa: E402

HALF_SECONDS = 3
ROUNDS = 1 if QUICK else 3
MODES = [("in order", IN_ORDER, 1), ("loop list", LOOP_LIST, 2), ("repeat one", REPEAT_ONE, 2)]


def halves(folder, lame):
    """The tone cut in two, each half encoded with `lame`'s options."""
    os.makedirs(folder, exist_ok=True)
    whole = os.path.join(folder, "whole.wav")
    sh(f"sox -n -r 44100 -c 2 -b 16 '{whole}' synth {2 * HALF_SECONDS} sine 440 vol 0.5", check=True)
    for i, trim in enumerate((f"0 {HALF_SECONDS}", f"{HALF_SECONDS}")):
        wav = os.path.join(folder, f"half{i}.wav")
        sh(f"sox '{whole}' '{wav}' trim {trim}", check=True)
        sh(f"lame --quiet {lame} '{wav}' '{folder}/{i + 1:02d} 半.mp3'", check=True)
        os.remove(wav)
    os.remove(whole)


def silences(player, radio, transitions):
    """Plays the first half in the mode of `radio` and listens to `transitions` transitions: the
    silence of each, in ms (0 where none was heard)."""
    with Monitor(player.lab, GAP_LEVEL, 2) as monitor:
        if not player.start():
            return []
        player.window.click(*radio)
        time.sleep(0.5)
        player.play_first()
        if not wait_until(lambda: monitor.onsets, 20):
            player.stop()
            return []
        first_ms, first, _ = monitor.onsets[0]
        # Into the last song's sound, past the transitions.
        time.sleep(max(0.0, first_ms / 1000 + (transitions + 1) * HALF_SECONDS - 0.5 - time.monotonic()))
        player.stop()
        time.sleep(0.3)
        # Onsets after the first, within the song's sound: each ends the silence of a transition.
        heard = [(frame, quiet) for _, frame, quiet in monitor.onsets[1:]
                 if frame - first < (transitions + 1) * HALF_SECONDS * RATE - RATE // 2]
    found = [quiet * 1000 / RATE for _, quiet in heard]
    return found + [0.0] * max(0, transitions - len(found))


def playing_lightness(player):
    """CPU a minute and wake-ups a second while the lab's 320 kbit/s music plays."""
    player.remember(player.lab.music)
    if not player.start():
        return None, None
    player.play_first()
    time.sleep(3)
    cpu, wakeups = steady(player.pid, 20 if QUICK else 60)
    player.stop()
    return cpu, wakeups


def main(build):
    rows = []
    for server in ("pulse", "pipewire"):
        os.environ["TAZMEL_E2E_SOUND"] = server
        lab = Lab(build)
        try:
            for files, lame in (("with Info headers", "--cbr -b 320"), ("without Info headers", "--cbr -b 320 -t")):
                folder = os.path.join(lab.work, files.replace(" ", "-"))
                halves(folder, lame)
                for mode, radio, transitions in MODES:
                    player = Ours(lab)
                    player.remember(folder)
                    found = [g for _ in range(ROUNDS) for g in silences(player, radio, transitions)]
                    log(f"{server}, {files}, {mode}: silences (ms) {[round(g, 2) for g in found]}")
                    rows.append((server, files, mode, median(found), max(found) if found else None))
            cpu, wakeups = playing_lightness(Ours(lab))
            log(f"{server}: playing, CPU {cpu:.3f} s a minute, {wakeups:.1f} wake-ups a second")
        finally:
            lab.close()
    log("")
    log(f"{'server':<10} {'files':<22} {'mode':<12} {'median ms':>10} {'most ms':>8}")
    for server, files, mode, med, most in rows:
        show = (lambda v: "-" if v is None else f"{v:.2f}")
        log(f"{server:<10} {files:<22} {mode:<12} {show(med):>10} {show(most):>8}")


if __name__ == "__main__":
    main(sys.argv[1])
