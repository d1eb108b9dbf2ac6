#!/usr/bin/python3
"""Measures our player, mpg123, mpv, Audacious and Qmmp the same way (run by bench/compare inside
the headless bench), each in turn: every figure of bench/measures.py, one table with ours against
the best peer. Usage: compare.py BUILD_DIR [STARTS]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measures import Audacious, Mpg123, Mpv, Ours, Qmmp, run  # noqa: E402

if __name__ == "__main__":
    run(sys.argv[1], [Ours, Mpg123, Mpv, Audacious, Qmmp], starts=int(sys.argv[2]) if len(sys.argv) > 2 else None)
