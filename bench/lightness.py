#!/usr/bin/python3
"""A quick look at how light our player is, beside mpg123 in the same run (run by bench/lightness
inside the headless bench): every figure of bench/measures.py, one table.
Usage: lightness.py BUILD_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measures import Mpg123, Ours, run  # noqa: E402

if __name__ == "__main__":
    run(sys.argv[1], [Ours, Mpg123])
