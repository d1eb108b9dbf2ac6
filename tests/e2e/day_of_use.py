#!/usr/bin/python3
"""A day of use of the built player, from the outside: first start, adding a folder, playing,
next and previous, a drag over the list, pause and continue, seeking, the three play modes at the end of the list, a seek to the end in repeat one,
volume and mute, the tray, minimising, Esc and the exit button, and a second start.
Usage (inside scripts/headless-bench --no-sound): day_of_use.py PROGRAM"""
import os
import sys
import time

from desktop import (ADD, LIST_BELOW_ITEMS, BAND_LEFT, BAND_Y, CONTINUE, EXIT, FIRST_ROW, IN_ORDER, LOOP_LIST, MUTE, NEXT,
                     PAUSE, PREVIOUS, REPEAT_ONE, Bench, Checks, Player, Recording, answer_folder_picker, listen,
                     quiet_after, status, tone_settled, wait_until)


def hears(checks, name, expected_hz, act, tolerance=15, among=1, seconds=20.0):
    """One of the first `among` tones that sound after `act` is `expected_hz` (what played before
    may still be heard for a moment). Listens until it is, or until more tones than that have
    sounded, or for `seconds`: shorter than what is left of the song that played before, so that
    it cannot end on its own and let the next one in."""
    tones = listen(act, tone_settled(expected_hz, among, tolerance), seconds).tones()
    ok = any(abs(hz - expected_hz) <= tolerance for hz, _ in tones[:among])
    return checks.check(name, ok, f"heard {tones}, expected {expected_hz} Hz")


def plays_nothing(checks, name, act, seconds=1.0):
    """Nothing sounds from `act` on for a while: listened to over a fixed window, as there is no
    change to wait for."""
    with Recording() as heard:
        act()
        time.sleep(0.3 + seconds)
    return checks.check(name, not heard.loud())


def silent(checks, name, act, seconds=1.5):
    """Nothing sounds after `act` (once what was already on its way has been heard): a silent
    stretch of `seconds` follows it within a few seconds, far less than what is left of the song,
    so that a pause that does nothing cannot pass for one when the song ends on its own."""
    return checks.check(name, quiet_after(act, seconds, 8))


def main(program):
    checks = Checks()
    bench = Bench([
        # Long enough that in order they do not move on while a step listens, even for long.
        ("01 低音 A440.mp3", 45, "sine 440"),
        ("02 中音 E660.mp3", 45, "sine 660"),
        # 20 s rising 300 Hz to 1300 Hz: the middle sounds near 800 Hz.
        ("03 渐升.mp3", 20, "sine 300:1300"),
        ("04 高音 A880.mp3", 1.0, "sine 880"),
    ])
    server, music, home = bench.server, bench.music, bench.home

    # First start, no configuration.
    player = Player(program, home)
    checks.check("first start shows the window", player.window is not None)
    checks.check("first start writes no configuration", not os.path.exists(player.config))
    plays_nothing(checks, "an empty playlist plays nothing", lambda: player.click(*FIRST_ROW), 1.0)

    # Adding the folder.
    player.click(*ADD)
    checks.check("the folder picker opens", answer_folder_picker(player, music))

    def stored():
        if not os.path.exists(player.config):
            return ""
        return open(player.config, encoding="utf-8", errors="replace").read()
    checks.check("the added folder is stored", wait_until(lambda: f"路径={music}" in stored(), 15), repr(stored()))

    # Playing, next, previous, pause and continue.
    hears(checks, "a click on the first song plays it", 440, lambda: player.click(*FIRST_ROW))
    hears(checks, "next plays the second song", 660, lambda: player.click(*NEXT), among=2)
    hears(checks, "previous plays the first again", 440, lambda: player.click(*PREVIOUS), among=2)
    # A press on the first song dragged down over the list, the button held: the song heard, the
    # row selected and the next song stay what they were.
    hears(checks, "a press on the first song dragged over the list plays the first song", 440,
          lambda: player.drag(FIRST_ROW[0], FIRST_ROW[1], FIRST_ROW[0], y2=FIRST_ROW[1] + 45), among=2)
    hears(checks, "and next after the drag plays the second song", 660, lambda: player.click(*NEXT), among=2)
    player.click(*FIRST_ROW)

    def third_song():
        player.keys("Down", "Down")  # the third song, 20 s long; it begins near 300 Hz
    listen(third_song, lambda heard: any(hz < 400 for hz, _ in heard.tones()))
    time.sleep(1)  # a while into it
    silent(checks, "pause makes it silent", lambda: player.click(*PAUSE))
    resumed = listen(lambda: player.click(*CONTINUE), Recording.loud)
    checks.check("continue sounds again", resumed.loud())
    hears(checks, "a click on the progress band goes on from there", 800,
          lambda: player.click(BAND_LEFT + 133, BAND_Y), tolerance=40, among=3)

    # The three modes at the end of the list (the last song is 1 s of 880 Hz).
    def from_last(heard):
        """What sounded from the last song on; blips shorter than 300 ms (a song's start or end
        caught inside one window) are no tones."""
        tones = [(hz, ms) for hz, ms in heard.tones() if ms >= 300]
        while tones and abs(tones[0][0] - 880) > 15:
            tones.pop(0)
        return tones

    def end_of_list(mode, heard_enough, then=0.0):
        # Paused first: the rising song, if still playing, would pass 880 Hz on its way up.
        player.click(*PAUSE)
        wait_until(lambda: status() != "Playing", 15, 0.2)
        player.click(*mode)
        player.click(*LIST_BELOW_ITEMS)  # the list takes the keyboard, nothing is selected
        with Recording() as heard:
            player.keys("End")  # the last song, chosen with the keyboard
            heard.until(lambda h: heard_enough(from_last(h)), 20)
            time.sleep(then)
        player.click(*PAUSE)
        return from_last(heard)

    def near(tones, expected):
        return len(tones) >= len(expected) and all(abs(hz - want) < 15 for (hz, _), want in zip(tones, expected))

    # Once the last song has been heard, a while in which nothing else may sound.
    tones = end_of_list(IN_ORDER, lambda tones: near(tones, [880]), then=4)
    checks.check("in order: nothing plays after the last song", len(tones) == 1 and near(tones, [880]), str(tones))
    tones = end_of_list(LOOP_LIST, lambda tones: len(tones) >= 2)
    checks.check("loop: the first song follows the last", near(tones, [880, 440]), str(tones))
    # Until it has sounded long enough, or something else has.
    tones = end_of_list(REPEAT_ONE, lambda tones: sum(ms for _, ms in tones) >= 1600
                        or any(abs(hz - 880) >= 15 for hz, _ in tones))
    checks.check("repeat one: the last song again and again",
                 len(tones) >= 1 and all(abs(hz - 880) < 15 for hz, _ in tones) and sum(ms for _, ms in tones) >= 1600,
                 str(tones))

    # Repeat one: a press at the slider's right end ends the song and starts it again; only a song
    # ended there sounds on (the first is 45 s long).
    def a_while_of_440(heard):
        return sum(ms for hz, ms in heard.tones() if abs(hz - 440) < 15) >= 1500
    listen(lambda: player.click(*FIRST_ROW), Recording.loud)
    heard = listen(lambda: player.click(BAND_LEFT + 266, BAND_Y), a_while_of_440)
    checks.check("repeat one: a press at the slider's right end starts the song again", a_while_of_440(heard),
                 str(heard.tones()))
    player.click(*IN_ORDER)

    # Volume and mute.
    before = server.volume()
    player.drag(65 + 20, 65, 65 + 102)  # the thumb, just right of the left arrow, to the right end
    silenced = wait_until(lambda: max(server.volume() or [65536]) < 2000 and not server.muted(), 15)
    checks.check("dragging the volume bar to its right end silences the output", silenced,
                 f"{before} -> {server.volume()}")
    player.drag(65 + 103 - 22, 65, 65 + 1)
    checks.check("and back to its left end makes it loud", wait_until(lambda: max(server.volume() or [0]) > 60000, 15),
                 str(server.volume()))
    player.click(*MUTE)
    checks.check("mute mutes", wait_until(server.muted, 15))
    player.click(*MUTE)
    checks.check("mute again sounds", wait_until(lambda: not server.muted(), 15))

    # The tray and minimising.
    player.click_tray()
    checks.check("a click on the tray icon hides the window", wait_until(lambda: not player.visible(), 15))
    player.click_tray()
    checks.check("another click brings it back", wait_until(player.visible, 15))
    checks.check("centred", wait_until(lambda: player.outer_top_left() == (734, 372), 15), str(player.outer_top_left()))
    player.minimise()
    checks.check("minimising hides it", wait_until(lambda: not player.visible(), 15))
    player.click_tray()
    checks.check("the tray brings it back", wait_until(player.visible, 15))

    # Esc ends it in order; the configuration stays.
    config = open(player.config, "rb").read()
    player.keys("Escape")
    checks.check("Esc ends the program with exit code 0", player.ended())
    checks.check("the configuration is intact", open(player.config, "rb").read() == config)

    # Second start lists the stored folder; the exit button ends it.
    player = Player(program, home)
    hears(checks, "a second start lists the stored folder", 440, lambda: player.click(*FIRST_ROW))
    player.click(*EXIT)
    checks.check("the exit button ends the program with exit code 0", player.ended())

    bench.close()
    return checks.finish()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main(os.path.abspath(sys.argv[1])))
