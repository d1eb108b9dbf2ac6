#!/usr/bin/python3
"""Media keys and the desktop's player controls: playerctl and D-Bus calls drive the built
player over the bench's session bus (MPRIS 2) and are checked by what the sink plays, by what
the player reports and by the window; then the player without a session bus.
Usage (inside scripts/headless-bench --no-sound): media_keys.py PROGRAM"""
import os
import struct
import subprocess
import sys
import tempfile

from desktop import FIRST_ROW, THUMB_TRAVEL, Bench, Checks, Player, listen, quiet_after, sh, tone_settled, wait_until

PLAYER = "tazmel_mp3"
# The first two long enough that, in order, they do not move on while a step listens, even for long.
# The third rises steadily from 300 to 1200 Hz: what is heard tells where in it the sound is.
SONGS = [("01 低音 A440.mp3", 45, "sine 440"), ("02 中音 E660.mp3", 45, "sine 660"),
         ("03 扫频.mp3", 45, "sine 300:1200"), ("04 高音 A880.mp3", 1.0, "sine 880")]


# Tags as Windows taggers in China write them: GBK in ID3v2.3 frames that claim ISO-8859-1, and
# GBK in an ID3v1 tag.
GBK_FRAMES = {"03 扫频.mp3": [("TIT2", "扫频"), ("TPE1", "周杰伦"), ("TALB", "叶惠美"), ("TRCK", "3")]}
GBK_ID3V1 = {"01 低音 A440.mp3": ("低音", "无名氏", "测试", 1)}


def id3v2_latin1(frames):
    body = b"".join(name.encode() + struct.pack(">I", len(text.encode("gbk")) + 1) + b"\0\0\0" + text.encode("gbk")
                    for name, text in frames)
    size = bytes((len(body) >> shift) & 0x7F for shift in (21, 14, 7, 0))
    return b"ID3\x03\x00\x00" + size + body


def id3v1(title, artist, album, track):
    field = lambda text: text.encode("gbk").ljust(30, b"\0")
    return b"TAG" + field(title) + field(artist) + field(album) + b"2026" + bytes(28) + bytes((0, track, 255))


def tag_songs(music):
    for name, frames in GBK_FRAMES.items():
        path = os.path.join(music, name)
        song = open(path, "rb").read()
        open(path, "wb").write(id3v2_latin1(frames) + song)
    for name, fields in GBK_ID3V1.items():
        with open(os.path.join(music, name), "ab") as f:
            f.write(id3v1(*fields))


def playerctl(*words):
    return sh(f"playerctl -p {PLAYER} {' '.join(words)}").strip()


def call(method, interface="org.mpris.MediaPlayer2"):
    return subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest=org.mpris.MediaPlayer2.{PLAYER}",
                           "/org/mpris/MediaPlayer2", f"{interface}.{method}"], capture_output=True).returncode


def tones_after(act, expected_hz, among=1, seconds=20.0):
    """The tones heard after `act`, listened to until `expected_hz` is one of the first `among`,
    or more tones than that have sounded, or for `seconds` (less than what is left of a song)."""
    return listen(act, tone_settled(expected_hz, among), seconds).tones()


def first_tone_is(tones, hz, among=1):
    return any(abs(heard - hz) <= 15 for heard, _ in tones[:among])


def with_bus(program, checks):
    bench = Bench(SONGS, store_music=True)
    tag_songs(bench.music)
    player = Player(program, bench.home)
    checks.check("the player is on the session bus", wait_until(lambda: PLAYER in sh("playerctl -l").split(), 30),
                 sh("playerctl -l"))
    checks.check("nothing plays at first", playerctl("status") == "Stopped", playerctl("status"))
    # Into a file, so that what has been announced so far can be read while it follows on.
    announced = tempfile.NamedTemporaryFile(mode="w+", suffix=".txt")
    follow = subprocess.Popen(["playerctl", "-p", PLAYER, "--follow", "status"], stdout=announced, text=True)

    tones = tones_after(lambda: playerctl("next"), 440)
    checks.check("next plays the first song", first_tone_is(tones, 440), str(tones))
    checks.check("and the status says so", wait_until(lambda: playerctl("status") == "Playing", 15),
                 playerctl("status"))
    # Its ID3v1 tag is GBK: the desktop reads it as the Chinese it is.
    checks.check("the title is the tag's, GBK read right",
                 wait_until(lambda: playerctl("metadata", "title") == "低音", 15), playerctl("metadata", "title"))
    checks.check("and so are the artist and album",
                 playerctl("metadata", "--format", "'{{artist}}|{{album}}'") == "无名氏|测试",
                 playerctl("metadata", "--format", "'{{artist}}|{{album}}'"))

    # A silent stretch must follow within a few seconds, far less than what is left of the song.
    checks.check("pause makes it silent", quiet_after(lambda: playerctl("pause"), 1.5, 8))
    checks.check("paused", wait_until(lambda: playerctl("status") == "Paused", 15), playerctl("status"))
    tones = tones_after(lambda: playerctl("play"), 440)
    checks.check("play continues the song", first_tone_is(tones, 440), str(tones))
    playerctl("play-pause")
    checks.check("play-pause while playing pauses", wait_until(lambda: playerctl("status") == "Paused", 15))
    playerctl("play-pause")
    checks.check("play-pause while paused continues", wait_until(lambda: playerctl("status") == "Playing", 15))

    tones = tones_after(lambda: playerctl("next"), 660, among=2)
    checks.check("next plays the second song", first_tone_is(tones, 660, among=2), str(tones))
    # It has no tags: the title is the song-name label's text, and nothing of the first song's stays.
    checks.check("with its title the label's text",
                 wait_until(lambda: playerctl("metadata", "title") == SONGS[1][0], 15), playerctl("metadata", "title"))
    checks.check("and no artist", playerctl("metadata", "artist") == "", playerctl("metadata", "artist"))
    tones = tones_after(lambda: playerctl("previous"), 440, among=2)
    checks.check("previous plays the first again", first_tone_is(tones, 440, among=2), str(tones))

    # The desktop sees the song's length and place, and seeks in it.
    playerctl("next")
    wait_until(lambda: playerctl("metadata", "title") == SONGS[1][0], 15)
    playerctl("next")
    checks.check("the rising song plays, its title from its GBK tag",
                 wait_until(lambda: playerctl("metadata", "title") == "扫频", 15), playerctl("metadata", "title"))
    shown = playerctl("metadata", "--format", "'{{artist}}|{{album}}|{{xesam:trackNumber}}'")
    checks.check("with its artist, album and track number", shown == "周杰伦|叶惠美|3", shown)
    length = lambda: int(playerctl("metadata", "mpris:length") or 0)
    checks.check("its length is on the bus", wait_until(lambda: 44_500_000 <= length() <= 45_500_000, 15),
                 playerctl("metadata", "mpris:length"))
    checks.check("and where it is", wait_until(lambda: 0 < float(playerctl("position") or 0) < 20, 15),
                 playerctl("position"))
    # At 30 s of 45 the tone has risen to 900 Hz, far from where the song is without the seek.
    # Listened to for a few seconds only: the tone rises by 20 Hz a second.
    # Where the slider's thumb is, and the song, just before.
    thumb_before, place_before = player.thumb_left(), float(playerctl("position") or 0)
    tones = listen(lambda: playerctl("position", "30"), tone_settled(900, among=2, tolerance=50), 4.0).tones()
    checks.check("a seek to 30 s is heard there", any(850 <= hz <= 1000 for hz, _ in tones[:2]), str(tones))
    checks.check("and the place says so", wait_until(lambda: 29.5 <= float(playerctl("position") or 0) < 40, 15),
                 playerctl("position"))
    # The thumb moves on by the seek's share of the travel, and a little more as the song goes on.
    jump = (30 - place_before) / 45 * THUMB_TRAVEL
    moved = lambda: thumb_before is not None and jump - 8 <= (player.thumb_left() or 0) - thumb_before <= jump + 40
    checks.check("and the slider moves there", wait_until(moved, 15),
                 f"thumb at {player.thumb_left()}, from {thumb_before} at {place_before} s")
    tones = tones_after(lambda: playerctl("previous"), 660, among=2)
    tones = tones_after(lambda: playerctl("previous"), 440, among=2)
    checks.check("previous, twice, plays the first again", first_tone_is(tones, 440, among=2), str(tones))

    # The last song (1 s) ends in order: nothing more plays and the status follows.
    player.click(*FIRST_ROW)
    player.keys("End")
    checks.check("a song that ended leaves the player stopped",
                 wait_until(lambda: playerctl("status") == "Stopped", 30), playerctl("status"))

    def followed():
        announced.seek(0)
        return announced.read().split()

    def every_change(followed):
        return (followed[:1] == ["Stopped"] and followed.count("Paused") >= 2 and followed[-1] == "Stopped"
                and "Playing" in followed)
    # The announcements reach playerctl a little after the status has changed.
    wait_until(lambda: every_change(followed()), 15, 0.2)
    follow.terminate()
    follow.wait()
    checks.check("every change of status was announced on the bus", every_change(followed()), str(followed()))
    announced.close()

    # Raise brings back a window hidden in the tray, as a click on the tray icon does.
    player.click_tray()
    hidden = wait_until(lambda: not player.visible(), 15)
    checks.check("raise shows the hidden window", hidden and call("Raise") == 0 and wait_until(player.visible, 15))
    checks.check("centred", wait_until(lambda: player.outer_top_left() == (734, 372), 15), str(player.outer_top_left()))

    config = open(player.config, "rb").read()
    checks.check("quit ends the player with exit code 0", call("Quit") == 0 and player.ended())
    checks.check("the configuration is intact", open(player.config, "rb").read() == config)
    checks.check("and it has left the bus", wait_until(lambda: PLAYER not in sh("playerctl -l").split(), 15))
    bench.close()


def without_bus(program, checks):
    bench = Bench(SONGS, store_music=True)
    saved = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bench.work}/no-bus"
    try:
        player = Player(program, bench.home)
        checks.check("without a session bus the player starts", player.window is not None)
        tones = tones_after(lambda: player.click(*FIRST_ROW), 440)
        checks.check("and plays", first_tone_is(tones, 440), str(tones))
        player.keys("Escape")
        checks.check("and ends with exit code 0", player.ended())
    finally:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved
        bench.close()


def main(program):
    checks = Checks()
    with_bus(program, checks)
    without_bus(program, checks)
    return checks.finish()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main(os.path.abspath(sys.argv[1])))
