#!/usr/bin/env python3
"""The whole program as a person uses it: each scenario starts the real valmo
executable under its own X server with the demo camera and an empty home
folder, drives it with real key presses and mouse clicks, and checks what it
writes to disk and shows on screen.

Usage: scenarios.py --valmo PATH [--artifacts DIR] [SCENARIO ...]
Screenshots and the program's output of each scenario are left in
DIR/<scenario>/ (printed when a scenario fails).
"""
import argparse
import os
import sys
import time
import traceback

from harness import Image, ScenarioFailure, Session, wait_for

TITLE = "Brastel"


def wavelength_of_green(red):
    """Inverse of the display colour for 510..579 nm, where green is 255,
    blue 0 and red rises as 255 * ((nm - 510) / 70) ** 0.8."""
    return 510 + 70 * (red / 255.0) ** (1 / 0.8)


def colourized_columns(img):
    """For each x, the number of pixels of the colourized green band
    (green 255, blue 0, red below 255) and their red value."""
    counts = {}
    for x in range(img.width):
        reds = {}
        for y in range(img.height):
            r, g, b = img.pixel(x, y)
            if g == 255 and b == 0 and r < 255:
                reds[r] = reds.get(r, 0) + 1
        if reds:
            red, count = max(reds.items(), key=lambda kv: kv[1])
            counts[x] = (count, red)
    return counts


def first_start(s):
    """Empty home: folder created, main window, demo camera, lamp spectrum."""
    s.start()
    wid = s.find_window(TITLE, timeout=60)
    folder = os.path.join(s.home, ".config", "corvanta", "valmo")
    wait_for(lambda: os.path.isdir(folder), 10, "the configuration folder")
    s.wait_status(lambda t: "Connected" in t, 60, "the demo camera to connect")

    def green_peak():
        img = s.screenshot("graph", wid)
        cols = colourized_columns(img)
        if not cols:
            return None
        x, (count, red) = max(cols.items(), key=lambda kv: kv[1][0])
        # The filtered wave needs a moment to settle; wait for a clear peak.
        return (wavelength_of_green(red), count) if count > 40 else None

    nm, height = wait_for(green_peak, 60, "the lamp's spectrum in the graph", interval=1.0)
    if not 541 <= nm <= 551:
        raise ScenarioFailure("tallest green line at %.1f nm (height %d), expected near 546 nm" % (nm, height))


SCENARIOS = {
    "first_start": first_start,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--valmo", required=True)
    ap.add_argument("--artifacts", default=os.path.join(os.getcwd(), "scenario-artifacts"))
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    names = args.names or list(SCENARIOS)
    failed = []
    for name in names:
        s = Session(os.path.abspath(args.valmo), os.path.abspath(args.artifacts), name)
        t0 = time.monotonic()
        try:
            SCENARIOS[name](s)
            print("PASS %s (%.1f s)" % (name, time.monotonic() - t0), flush=True)
        except Exception:
            failed.append(name)
            print("FAIL %s (%.1f s)" % (name, time.monotonic() - t0), flush=True)
            traceback.print_exc()
            try:
                s.screenshot("failure")
            except Exception:
                pass
            print("  artifacts: %s" % s.artifacts)
            for f in sorted(os.listdir(s.artifacts)):
                print("    %s" % os.path.join(s.artifacts, f))
            try:
                with open(s.out_path, encoding="utf-8", errors="replace") as f:
                    print("  program output:\n" + "".join("    " + l for l in f.readlines()[-40:]))
            except FileNotFoundError:
                pass
        finally:
            s.close()
    print("%d passed, %d failed" % (len(names) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
