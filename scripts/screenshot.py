#!/usr/bin/env python3
"""Takes the README's screenshot: the real program under a private X server
(Xvfb) on the demo camera, with "Detect and show Peaks" switched on by its
key, once the lamp's spectrum has settled in the graph.

Usage: screenshot.py --valmo PATH --out PNG [--settle SECONDS]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "scenarios"))
from harness import Session  # noqa: E402
from scenarios import start_connected, wait_lamp  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--valmo", required=True, help="the program to run")
    parser.add_argument("--out", required=True, help="the PNG to write")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds to let the filtered wave settle after the peaks are on")
    args = parser.parse_args()

    artifacts = tempfile.mkdtemp(prefix="valmo-screenshot-")
    s = Session(os.path.abspath(args.valmo), artifacts, "screenshot")
    try:
        wid = start_connected(s)
        wait_lamp(s, wid)
        s.key(wid, "p")  # "Detect and show Peaks"
        s.park_mouse()
        time.sleep(args.settle)
        shot = os.path.join(artifacts, "main-window.png")
        subprocess.run(["import", "-display", s.display, "-window", str(wid), shot],
                       check=True, timeout=30, capture_output=True)
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        shutil.copyfile(shot, args.out)
        print("wrote %s" % args.out)
        return 0
    finally:
        s.close()
        shutil.rmtree(artifacts, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
