#!/usr/bin/python3
"""The sound server killed while a song plays and started again: the song's stream is back on the
server within a second of the server being back, and the same song is heard going on from about
where its time has reached, wherever in the song the fault falls and however long the server stays
away. On PipeWire (TAZMEL_E2E_SOUND=pipewire) also the PipeWire daemon alone killed and started
again, its PulseAudio service living on. The window answers pings throughout.
Usage (inside scripts/headless-bench --no-sound): server_back.py PROGRAM"""
import sys
import time

from desktop import FIRST_ROW, RATE, Bench, Checks, Player, Recording, wait_until
from x_ping import Pings

SONG_SECONDS = 24
LOW_HZ, HIGH_HZ = 300, 1500  # the song sweeps from one to the other at an even pace
# How soon after the server is back the song must play on it again.
BACK_WITHIN = 1.0
# What the server held when it went is lost with it: the song goes on up to that much later.
LOST_WITH_THE_SERVER = 3.5


def hz_at(seconds):
    return LOW_HZ + (HIGH_HZ - LOW_HZ) * seconds / SONG_SECONDS


def main(program):
    checks = Checks()
    bench = Bench([("01 扫频.mp3", SONG_SECONDS, f"sine {LOW_HZ}:{HIGH_HZ}")], store_music=True)
    server = bench.server
    player = Player(program, bench.home)
    faults = [("server killed", server.kill, server.start)]
    if server.pipewire:
        faults.append(("PipeWire daemon killed, its PulseAudio service living on", server.kill_daemon,
                       server.start_daemon))
    # Into the song's first second, and into its middle.
    moments = [0.5, SONG_SECONDS / 2 - 3]
    delays = []
    with Pings(player.window) as pings:
        for fault_name, fault, mend in faults:
            for moment in moments:
                for outage in (0, 1, 5):
                    name = f"{fault_name} {moment:.1f} s into the song, back after {outage} s"
                    with Recording() as heard:
                        player.click(*FIRST_ROW)
                        heard.until(Recording.loud)
                    # The song's clock starts at its first sound at the sink.
                    song_start = heard.first_sample[0] + heard.onset() / RATE if heard.loud() else time.time()
                    time.sleep(max(0.0, song_start + moment - time.time()))
                    fault()
                    time.sleep(outage)
                    if not checks.check(f"{name}: the server comes back", mend()):
                        continue
                    back_at = time.time()
                    playing = wait_until(lambda: server.playing_streams() == 1, 20, 0.02)
                    delay = time.time() - back_at
                    delays.append(delay)
                    checks.check(f"{name}: the song plays on the server again within {BACK_WITHIN} s",
                                 playing and delay <= BACK_WITHIN, f"{delay:.2f} s")
                    with Recording() as again:
                        again.until(lambda h: h.loud() and len(h.samples) - h.onset() > RATE * 0.3, 10)
                        heard_at = time.time()
                    # The same song, going on: neither from its start nor another song.
                    hz = again.frequency(30, 200)
                    earliest, latest = hz_at(moment - 0.5), hz_at(heard_at - song_start + LOST_WITH_THE_SERVER)
                    checks.check(f"{name}: the same song is heard going on", earliest <= hz <= latest,
                                 f"{hz:.0f} Hz heard, {earliest:.0f} to {latest:.0f} Hz due")
    checks.check("the window answered pings throughout", pings.prompt(), pings.figures())
    print("back on the server after: " + ", ".join(f"{d * 1000:.0f} ms" for d in delays), flush=True)
    player.stop()
    bench.close()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
