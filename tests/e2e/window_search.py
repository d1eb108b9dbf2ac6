#!/usr/bin/python3
"""The suites' window search while windows come and go: xdotool stops on the X error of a window
that went away during its search and prints nothing, which read as "no such window" would make a
shown window seem hidden or a closed dialog seem gone. Here another client makes and destroys
windows, one every few milliseconds, beside one that stays.
Usage (inside scripts/headless-bench): window_search.py [ANYTHING]"""
import sys
import threading

from Xlib import display

from desktop import Checks, search


def main():
    checks = Checks()
    steady_display = display.Display()
    screen = steady_display.screen()
    steady = screen.root.create_window(10, 10, 100, 100, 0, screen.root_depth)
    steady.set_wm_name("tazmel-steady-window")
    steady.map()
    steady_display.sync()

    stop = threading.Event()

    def churn():
        x = display.Display()
        root = x.screen().root
        while not stop.is_set():
            window = root.create_window(0, 0, 10, 10, 0, x.screen().root_depth)
            window.map()
            x.sync()
            window.destroy()
            x.sync()
            stop.wait(0.005)
        x.close()

    churning = threading.Thread(target=churn)
    churning.start()
    try:
        found = sum(1 for _ in range(30) if search("--all --onlyvisible --name tazmel-steady-window"))
        checks.check("a shown window is found by every search while others come and go", found == 30,
                     f"(found by {found} of 30)")
        checks.check("a name no window has finds nothing", search("--all --onlyvisible --name tazmel-no-such") == [])
    finally:
        stop.set()
        churning.join()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
