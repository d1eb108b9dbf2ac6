#!/usr/bin/python3
"""Faults from the outside: the sound server killed during a song and started again, or stalled
for a while, no sound server at start, the tray quitting, the music folder deleted while listed, a FIFO named like a song, a chain of empty
tags, a huge 目录.ini, a song truncated and replaced while it plays, a full disk and a read-only folder when the folder is stored. After
each: the program still runs and answers, nothing hangs, and 目录.ini is whole.
Usage (inside scripts/headless-bench --no-sound): faults.py PROGRAM"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import (ADD, EXIT, FIRST_ROW, LIST_BELOW_ITEMS, MUTE, NEXT, Answer, Bench, Checks, Player, Recording,
                     activate, answer_folder_picker, listen, sh, wait_until)
from x_ping import Pings


def answers(player):
    """The window still handles input: a tray click hides it and another brings it back. The
    limits are generous: a slow answer is no hang."""
    if not player.alive():
        return Answer(False, f"({player.state()})")
    if not player.click_tray():
        return Answer(False, f"(no tray icon: {player.state()})")
    if not wait_until(lambda: not player.visible(), 15):
        return Answer(False, f"(a tray click did not hide the window: {player.state()})")
    player.click_tray()
    if not wait_until(player.visible, 15):
        return Answer(False, f"(a second tray click did not bring it back: {player.state()})")
    return Answer(True)


def start_tray():
    """A notification area started as the bench starts its own."""
    return subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                             "24", "--SetDockType", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def store(player, folder):
    player.click(*ADD)
    return answer_folder_picker(player, folder)


def main(program):
    checks = Checks()
    bench = Bench([("01 A440.mp3", 6, "sine 440"), ("02 长歌.mp3", 20, "sine 300:900")], store_music=True,
                  config_before="; 我的设置\r\n[其他]\r\n键=值\r\n")
    server, work, music, home = bench.server, bench.work, bench.music, bench.home

    # The sound server killed during a song, then started again.
    player = Player(program, home)
    listen(lambda: player.click(*FIRST_ROW), Recording.loud)
    time.sleep(1)  # a while into the song
    server.kill()
    time.sleep(1)  # for the program to meet the loss
    checks.check("server killed mid-song: the program runs on and answers", answers(player))
    player.click(*NEXT)
    checks.check("server gone: next plays silently, nothing hangs", answers(player))
    server.start()
    heard = listen(lambda: player.click(*FIRST_ROW), Recording.loud)
    checks.check("server back: the next play is heard again", heard.loud())

    # The server stalls for 4 s in the middle of the long song (SIGSTOP); meanwhile the mute
    # button is pressed twice and the song chosen again: the window answers pings all the while,
    # and once the server goes on, the song is heard again.
    with Pings(player.window) as pings:
        listen(lambda: player.keys("End"), Recording.loud)
        time.sleep(1)  # a while into the song
        os.kill(server.process.pid, signal.SIGSTOP)
        time.sleep(1)
        player.click(*MUTE)
        player.click(*MUTE)
        player.keys("Up", "Down")
        time.sleep(3)
        os.kill(server.process.pid, signal.SIGCONT)
        heard = listen(lambda: None, Recording.loud)
    checks.check("server stalled mid-song: the window answers pings promptly", pings.prompt(), pings.figures())
    print(f"pings with a stalled server: {pings.figures()}", flush=True)
    checks.check("server stalled mid-song: once it goes on, the song is heard again", heard.loud())
    player.click(*EXIT)
    checks.check("and the program ends in order", player.ended())

    # No sound server at start.
    server.kill()
    player = Player(program, home)
    checks.check("no server at start: the window comes", player.window is not None)
    player.click(*FIRST_ROW)
    time.sleep(1)  # for the song to be tried
    checks.check("no server at start: a song plays silently and the window answers", answers(player))
    player.click(*EXIT)
    checks.check("no server at start: ends in order", player.ended())
    server.start()

    # Files that would keep the window waiting, last in the list: a FIFO named like a song (opening it
    # waits for a writer) and 200 MB of chained empty tags (read to their end, tag by tag, before
    # anything plays). Chosen with the keyboard and with Next, each plays nothing, and the window
    # answers pings promptly throughout.
    fifo = os.path.join(music, "03 管道.mp3")
    os.mkfifo(fifo)
    tags = os.path.join(music, "04 标签链.mp3")
    with open(tags, "wb") as f:
        f.write((b"ID3\x03" + bytes(6)) * (20 * 1024 * 1024))
    player = Player(program, home)
    with Pings(player.window) as pings:
        player.click(*FIRST_ROW)
        player.keys("End", "Up", "Down", "Up")
        checks.check("a FIFO and a chain of tags chosen in the list: the window answers", answers(player))
        player.click(*NEXT)
        player.click(*NEXT)
        checks.check("and again after Next on them", answers(player))
    checks.check("and it answers pings promptly all the while", pings.prompt(), pings.figures())
    print(f"pings with a FIFO and a chain of tags: {pings.figures()}", flush=True)
    player.click(*EXIT)
    checks.check("and the program ends in order", player.ended())
    os.remove(fifo)
    os.remove(tags)

    # A huge 目录.ini: the stored folder first, then 200 MB of comments and blank lines. Every
    # selection reads it, the window answers pings promptly, and a folder added is not stored (the
    # file is larger than the program reads), so not a byte of the file is lost.
    config = os.path.join(home, "目录.ini")
    normal = open(config, "rb").read()
    with open(config, "ab") as f:
        f.write("; 很长的注释\r\n".encode() * (6 * 1024 * 1024) + b"\r\n" * (50 * 1024 * 1024))
    size = os.path.getsize(config)
    player = Player(program, home)
    checks.check("a huge 目录.ini: the window comes", player.window is not None)
    with Pings(player.window) as pings:
        heard = listen(lambda: player.click(*FIRST_ROW), Recording.loud)
        player.keys("End", "Home", "Down", "Up")
        checks.check("a huge 目录.ini: the stored folder's song is heard", heard.loud())
        checks.check("a huge 目录.ini: a folder picked is not stored over it", store(player, work))
        checks.check("a huge 目录.ini: the program answers", answers(player))
    checks.check("a huge 目录.ini: the window answers pings promptly all the while", pings.prompt(), pings.figures())
    print(f"pings with a huge 目录.ini: {pings.figures()}", flush=True)
    checks.check("a huge 目录.ini: not a byte of it is lost",
                 os.path.getsize(config) == size and open(config, "rb").read(len(normal)) == normal)
    player.click(*EXIT)
    checks.check("a huge 目录.ini: ends in order", player.ended())
    with open(config, "wb") as f:
        f.write(normal)

    # The program in a folder whose name is not UTF-8 (歌曲 in GBK, as a Windows archive unpacks):
    # it reads the 目录.ini beside it, so the stored folder's song is heard.
    gbk_home = os.path.join(work, os.fsdecode(b"\xb8\xe8\xc7\xfa"))
    os.makedirs(gbk_home)
    shutil.copy(config, os.path.join(gbk_home, "目录.ini"))
    player = Player(program, gbk_home)
    heard = listen(lambda: player.click(*FIRST_ROW), Recording.loud)
    checks.check("a program folder named in GBK: its own 目录.ini is read and the song heard", heard.loud())
    player.click(*EXIT)
    checks.check("a program folder named in GBK: ends in order", player.ended())
    shutil.rmtree(gbk_home)

    # The music folder deleted while its songs are listed; a song truncated, then replaced, while
    # it plays.
    copy = os.path.join(work, "copy")
    shutil.copytree(music, copy)
    player = Player(program, home)
    checks.check("a copy of the folder is added", store(player, copy))
    player.click(*LIST_BELOW_ITEMS)  # the list takes the keyboard (after the picker the add button has it)
    playing = listen(lambda: player.keys("End"), Recording.loud)  # the copy's long song
    time.sleep(1)  # a while into it
    song = os.path.join(copy, "02 长歌.mp3")
    with open(song, "r+b") as f:
        f.truncate(os.path.getsize(song) // 3)
    time.sleep(1)  # for the player to read on into the cut
    with open(song, "wb") as f:
        f.write("这不是歌曲".encode() * 1000)
    time.sleep(1)
    answered = answers(player)
    checks.check("a song truncated and replaced while it plays: the program answers", playing.loud() and answered,
                 "" if playing.loud() else "(the song was never heard)")
    shutil.rmtree(copy)
    player.keys("Up", "Down", "End", "Home")
    player.click(*NEXT)
    checks.check("the folder deleted while listed: the program answers", answers(player))
    player.click(*EXIT)
    checks.check("and ends in order", player.ended())

    # A full disk when the folder is stored: the old file stays whole.
    before = open(config, "rb").read()
    long_folder = os.path.join(work, "a-long-folder-name-" + "x" * 60)
    os.makedirs(long_folder)
    player = Player(program, home, wrapper=["prlimit", f"--fsize={len(before) + 8}"])
    checks.check("full disk: the picker still works", store(player, long_folder))
    # The folder is stored as the picker closes, before the tray clicks of answers() are handled:
    # once they have been, the file is compared.
    checks.check("full disk: the program runs on", answers(player))
    checks.check("full disk: 目录.ini is as it was", open(config, "rb").read() == before)
    checks.check("full disk: no half-written file is left", sorted(os.listdir(home)) == ["tazmel-mp3", "目录.ini"],
                 str(os.listdir(home)))
    player.click(*EXIT)
    checks.check("full disk: ends in order", player.ended())

    # A read-only folder: the program's folder and file belong to another user.
    locked = os.path.join(work, "locked")
    os.makedirs(locked)
    shutil.copy(config, os.path.join(locked, "目录.ini"))
    os.chmod(locked, 0o755)
    os.chmod(work, 0o755)
    os.chmod(os.path.join(locked, "目录.ini"), 0o644)
    runtime = tempfile.mkdtemp(prefix="tazmel-nobody.")
    os.chown(runtime, 65534, 65534)
    os.chmod(long_folder, 0o755)
    player = Player(program, locked, wrapper=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                              "env", f"XDG_RUNTIME_DIR={runtime}", "HOME=" + runtime])
    checks.check("read-only folder: the window comes", player.window is not None)
    checks.check("read-only folder: the picker still works", store(player, long_folder))
    # As above: the file is compared once the program has handled the tray clicks after the picker.
    checks.check("read-only folder: the program runs on", answers(player))
    checks.check("read-only folder: 目录.ini is as it was", open(os.path.join(locked, "目录.ini"), "rb").read() == before)
    player.click(*EXIT)
    checks.check("read-only folder: ends in order", player.ended())

    # The tray restarted twice while the program runs: the icon of the newest one answers clicks,
    # and a window minimised into it comes back.
    tray = int(os.environ["TAZMEL_BENCH_TRAY_PID"])
    player = Player(program, home)
    checks.check("the first tray answers", answers(player))
    for _ in range(2):
        os.kill(tray, signal.SIGTERM)
        wait_until(lambda: player.tray_icon() is None, 15, 0.2)
        tray = start_tray().pid
    checks.check("after two restarts of the tray: a click hides the window and another brings it back",
                 answers(player))
    player.minimise()
    hidden = wait_until(lambda: not player.visible(), 15)
    player.click_tray()
    checks.check("after two restarts: a minimised window goes to the tray and a click brings it back",
                 hidden and wait_until(player.visible, 15))

    # Last, as nothing after it has a tray: the tray quits while the window is hidden.
    player.click_tray()
    hidden = wait_until(lambda: not player.visible(), 15)
    os.kill(tray, signal.SIGTERM)
    checks.check("the tray quits while hidden: the window is shown again",
                 hidden and wait_until(player.visible, 30))
    player.minimise()

    def iconic():
        return "Iconic" in sh(f"xprop -id {player.window} WM_STATE")
    minimised = wait_until(iconic, 15)
    time.sleep(1)  # a while for the program to react to it: it must not hide the window then
    checks.check("without a tray, minimising only minimises (the window stays in the taskbar)",
                 minimised and iconic(), sh(f"xprop -id {player.window} WM_STATE"))
    activate(player.window)  # from the taskbar, as it were
    player.keys("Escape")
    checks.check("and Esc still ends it in order", player.ended())

    bench.close()
    shutil.rmtree(runtime, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main(os.path.abspath(sys.argv[1])))
