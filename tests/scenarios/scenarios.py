#!/usr/bin/env python3
"""The whole program as a person uses it: each scenario starts the real valmo
executable under its own X server with the demo camera and an empty home
folder, drives it with real key presses, menus and dialogs, and checks what it
writes to disk and shows on screen.

Usage: scenarios.py --valmo PATH [--artifacts DIR] [SCENARIO ...]
Screenshots, the status log and the program's output of each scenario are
left in DIR/<scenario>/ (listed when a scenario fails).

Every wait is for a condition with a generous time-out, so that the scenarios
hold on a slow, shared machine and with a sanitizer build.
"""
import argparse
import os
import re
import sys
import time
import traceback

from harness import Session
from absorbance_csv import absorbance_csv
from calibration_scenarios import calibrate_from_graph
from file_scenarios import export_txt, settings_survive_restart
from random_input import random_input
from startup_scenarios import first_start, keys
from window_scenarios import bad_configuration, camera_stops, windows_and_closing

SCENARIOS = {
    "first_start": first_start,
    "calibrate_from_graph": calibrate_from_graph,
    "keys": keys,
    "export_txt": export_txt,
    "settings_survive_restart": settings_survive_restart,
    "camera_stops": camera_stops,
    "bad_configuration": bad_configuration,
    "windows_and_closing": windows_and_closing,
    "absorbance_csv": absorbance_csv,
    "random_input": random_input,
}

class ProblemsFound(Exception):
    """The scenario ran to its end but noted wrong behaviour on the way."""


SANITIZER_REPORT = re.compile(r"runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--valmo", required=True)
    ap.add_argument("--artifacts", default=os.path.join(os.getcwd(), "scenario-artifacts"))
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    names = args.names or list(SCENARIOS)
    unknown = [n for n in names if n not in SCENARIOS]
    if unknown:
        ap.error("unknown scenario(s) %s; known: %s" % (", ".join(unknown), ", ".join(SCENARIOS)))
    failed = []
    for name in names:
        s = Session(os.path.abspath(args.valmo), os.path.abspath(args.artifacts), name)
        t0 = time.monotonic()
        try:
            SCENARIOS[name](s)
            report = SANITIZER_REPORT.search(s.output())
            if report:
                s.problem("the program's output holds a sanitizer report (%r)" % report.group(0))
            if s.problems:
                raise ProblemsFound()
            print("PASS %s (%.1f s)" % (name, time.monotonic() - t0), flush=True)
        except Exception as e:
            failed.append(name)
            print("FAIL %s (%.1f s)" % (name, time.monotonic() - t0), flush=True)
            if not isinstance(e, ProblemsFound):
                traceback.print_exc()
            for p in s.problems:
                print("  problem: " + p)
            try:
                s.screenshot("failure")
                print("  windows on screen: %s" % s.window_titles())
                s.dump_threads()
            except Exception:
                pass
            print("  artifacts: %s" % s.artifacts)
            for f in sorted(os.listdir(s.artifacts)):
                print("    %s" % os.path.join(s.artifacts, f))
            print("  program output (last lines):\n" +
                  "".join("    " + l + "\n" for l in s.output().splitlines()[-40:]))
            print("  status log (last lines):\n" +
                  "".join("    " + l + "\n" for l in s.status_lines()[-20:]))
        finally:
            s.close()
        sys.stdout.flush()
    print("%d passed, %d failed" % (len(names) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
