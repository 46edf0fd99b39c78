#!/usr/bin/env python3
"""Processor time per frame of the running program, from its own log.

Starts valmo with the demo camera under a private X server (the scenario
tests' harness), with VALMO_PERF_LOG set so that the program prints every few
seconds the processor time per delivered frame of the whole process and of
each thread. Optionally opens the live window and the totaliser through the
menus, drops the first periods and prints the median of the rest.

Usage: scripts/perf.py --valmo build/src/cli/valmo [--size 1920x1080] [--fps 30]
                       [--live-and-totaliser] [--periods 6] [--period 5]

With --floor build/bench/main/repaint_floor instead of --valmo it runs, the
same way, a bare Qt program that only hands frames over and repaints what the
program repaints (with --live-and-totaliser: also copies each frame into a
live window): the toolkit's share, the floor under the program's figures on
the same machine.
"""
import argparse
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "scenarios"))
from harness import Session, wait_for  # noqa: E402

TITLE = "Brastel"
LINE = re.compile(r"^perf: (\d+) frames in ([\d.]+) s \(([\d.]+) fps\), CPU per frame: process ([\d.]+) ms(.*)$")
SHARE = re.compile(r"; (GUI|thread) ([^;]*?)\[(\d+)\] ([\d.]+) ms")


def main():
    ap = argparse.ArgumentParser()
    which = ap.add_mutually_exclusive_group(required=True)
    which.add_argument("--valmo")
    which.add_argument("--floor", help="the repaint_floor program, run instead of valmo")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--fps", type=int, default=30, help="frame rate asked of the demo camera")
    ap.add_argument("--live-and-totaliser", action="store_true")
    ap.add_argument("--periods", type=int, default=6, help="periods measured after the first two")
    ap.add_argument("--period", type=int, default=5, help="seconds per period")
    ap.add_argument("--artifacts", default="/tmp/valmo-perf")
    args = ap.parse_args()
    width, height = (int(v) for v in args.size.split("x"))

    s = Session(os.path.abspath(args.floor or args.valmo), args.artifacts, "perf")
    try:
        if args.floor:
            lines = measure_floor(s, args)
        else:
            lines = measure_valmo(s, args, width, height)
    finally:
        s.close()
    report(lines, args)
    return 0


def wait_for_periods(s, args):
    """The log lines of the periods measured, after the first two."""
    mark = len(s.output().splitlines())
    wait_for(lambda: len([l for l in s.output().splitlines()[mark:] if LINE.match(l)]) >= args.periods + 2,
             args.period * (args.periods + 4), "the perf log")
    return [l for l in s.output().splitlines()[mark:] if LINE.match(l)][2:2 + args.periods]


def wait_for_frames(s, args):
    wait_for(lambda: any(m and int(m.group(1)) > 0 for m in map(LINE.match, s.output().splitlines())),
             60 + args.period, "frames")


def measure_floor(s, args):
    s.start(args=(["--live"] if args.live_and_totaliser else []) + ["--size", args.size, "--fps", str(args.fps)],
            extra_env={"VALMO_PERF_LOG": str(args.period), "VALMO_STATUS_LOG": ""})
    s.find_window("Repaint floor", timeout=60)
    wait_for_frames(s, args)
    return wait_for_periods(s, args)


def measure_valmo(s, args, width, height):
    folder = os.path.join(s.home, ".config", "corvanta", "valmo")
    os.makedirs(folder)
    with open(os.path.join(folder, "Default.valmo"), "w", encoding="utf-8") as f:
        f.write("[Program]\nAutoConnect=1\n[Camera]\nName=VALMO Demo Camera\nFramerate=%d\n"
                "Resolution=24-bit BGR 8-8-8 - %d\u00d7%d\n" % (args.fps, width, height))
    # Without the harness's status log: the program as a user runs it (the
    # log watches every event of the application). Frames in the performance
    # log show that the camera is connected.
    s.start(extra_env={"VALMO_PERF_LOG": str(args.period), "VALMO_STATUS_LOG": ""})
    wid = s.find_window(TITLE, timeout=60)
    s.park_mouse()
    wait_for_frames(s, args)
    if args.live_and_totaliser:
        # Camera menu: "Show / Hide Camera Live Window" is the third item
        # from the bottom; View menu: "Show Totaliser" is the last.
        s.key(wid, "alt+c", "Up", "Up", "Up", "Return")
        time.sleep(1)
        s.key(wid, "alt+v", "Up", "Return")
        time.sleep(1)
        titles = s.window_titles()
        if "Camera Live" not in titles or "Totaliser" not in titles:
            raise SystemExit("live window or totaliser not open: %r" % titles)
    return wait_for_periods(s, args)


def report(lines, args):
    process, gui, fps = [], [], []
    for l in lines:
        print(l)
        m = LINE.match(l)
        fps.append(float(m.group(3)))
        process.append(float(m.group(4)))
        gui.append(sum(float(x.group(4)) for x in SHARE.finditer(m.group(5)) if x.group(1) == "GUI"))
    what = ("the repaint floor" if args.floor else "valmo") + (" with live window" if args.live_and_totaliser else "")
    if args.live_and_totaliser and not args.floor:
        what += " and totaliser"
    print("%s, median over %d periods of %d s at %s: %.1f fps, process %.3f ms/frame, GUI thread %.3f ms/frame"
          % (what, len(lines), args.period, args.size, statistics.median(fps), statistics.median(process),
             statistics.median(gui)))
    # The machine's speed may swing between periods; the quietest period
    # shows the program's own cost best.
    print("quietest period: process %.3f ms/frame, GUI thread %.3f ms/frame" % (min(process), min(gui)))


if __name__ == "__main__":
    sys.exit(main())
