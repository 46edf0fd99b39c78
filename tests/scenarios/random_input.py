"""Seeded random input over every window of the program: keys, clicks,
drags, wheel turns and menu walks, with every dialog that opens answered.

The run fails when the program crashes (ends by a signal or with a failing
exit code), when its output holds a sanitizer report, or when it stops
answering: every few seconds the main window is asked to copy its graph to
the clipboard, and within 20 s the program must own the clipboard and
answer a request for its formats with an image. A program that ends normally (a random "&Close!") is started again;
one whose main window has gone must end within 30 s.

VALMO_RANDOM_SECONDS sets the length (60 s by default) and
VALMO_RANDOM_SEED the seed (16); the seed is printed, so a run can be
repeated exactly as far as the program's own timing allows.
"""
import os
import random
import signal
import subprocess
import time

from harness import ScenarioFailure, wait_for

MAIN = "Brastel"
TOOL_WINDOWS = (MAIN, " Camera settings ", " Calibration ", "Camera Live", "Totaliser", "Peaks", "Time series")
CONNECTED = " Connected ... "
ANSWER_TIMEOUT = 20
PROBE_EVERY = 5.0
ENDING_TIMEOUT = 30

KEYS = (["Up", "Down", "Left", "Right", "Page_Up", "Page_Down", "Home", "End", "space", "Return", "Tab",
         "shift+Tab", "BackSpace", "Delete", "Escape", "plus", "minus", "asterisk", "slash", "period", "comma",
         "F1", "F2", "F5", "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+z", "shift+Up", "shift+Down", "ctrl+Left"]
        + list("0123456789abcdefghijklmnopqrstuvwxyz")
        + ["alt+" + c for c in "fvcdhpsmrbtl"])
MENU_LETTERS = "fvcdhpsmrbtl"


def _program_windows(s):
    """(title, id) of every visible named window of the program."""
    out = s.xdotool("search", "--onlyvisible", "--name", ".+", check=False)
    found = []
    for wid in out.split():
        name = s.xdotool("getwindowname", wid, check=False).rstrip("\n")
        if name:
            found.append((name, int(wid)))
    return found


def _answer_dialogs(s, rng, counts, rounds=6):
    """Answers every window that is not one of the program's own windows
    (message boxes, save dialogs, the About box): Escape mostly, sometimes
    Return or "n"."""
    for _ in range(rounds):
        dialogs = [(n, w) for n, w in _program_windows(s) if n not in TOOL_WINDOWS]
        if not dialogs:
            return
        for name, wid in dialogs:
            key = rng.choice(["Escape", "Escape", "Escape", "Return", "n"])
            s.note_event("answer %r with %s" % (name, key))
            s.xdotool("windowfocus", wid, check=False)
            s.xdotool("key", "--clearmodifiers", key, check=False)
            counts["dialogs"] += 1
        time.sleep(0.2)


def _inside(rng, geometry):
    x, y, w, h = geometry
    return x + rng.randrange(max(w, 1)), y + rng.randrange(max(h, 1))


def _one_event(s, rng, counts):
    windows = [(n, w) for n, w in _program_windows(s) if n in TOOL_WINDOWS]
    if not windows:
        return
    name, wid = rng.choice(windows)
    try:
        geometry = s.window_geometry(wid)
    except ScenarioFailure:
        return  # closed meanwhile
    kind = rng.choices(["key", "click", "drag", "wheel", "menu", "type"], [30, 25, 10, 10, 15, 10])[0]
    counts[kind] += 1
    s.note_event("%s in %r" % (kind, name))
    if kind == "key":
        s.xdotool("windowfocus", wid, check=False)
        s.xdotool("key", "--clearmodifiers", rng.choice(KEYS), check=False)
    elif kind == "click":
        x, y = _inside(rng, geometry)
        s.xdotool("mousemove", x, y, check=False)
        s.xdotool("click", "--repeat", rng.choice([1, 1, 1, 2]), rng.choice([1, 1, 1, 3]), check=False)
    elif kind == "drag":
        x0, y0 = _inside(rng, geometry)
        x1, y1 = _inside(rng, geometry)
        s.xdotool("mousemove", x0, y0, check=False)
        s.xdotool("mousedown", 1, check=False)
        s.xdotool("mousemove", (x0 + x1) // 2, (y0 + y1) // 2, check=False)
        s.xdotool("mousemove", x1, y1, check=False)
        s.xdotool("mouseup", 1, check=False)
    elif kind == "wheel":
        x, y = _inside(rng, geometry)
        s.xdotool("mousemove", x, y, check=False)
        s.xdotool("click", "--repeat", rng.randint(1, 6), rng.choice([4, 5]), check=False)
    elif kind == "menu":
        s.xdotool("windowfocus", wid, check=False)
        s.xdotool("key", "--clearmodifiers", "alt+" + rng.choice(MENU_LETTERS), check=False)
        for _ in range(rng.randint(0, 8)):
            s.xdotool("key", rng.choice(["Down", "Down", "Down", "Right", "Left", "Up"]), check=False)
        s.xdotool("key", rng.choice(["Return", "Return", "Escape"]), check=False)
    else:
        s.xdotool("windowfocus", wid, check=False)
        text = "".join(rng.choice("0123456789-+.,e x") for _ in range(rng.randint(1, 8)))
        s.xdotool("type", "--delay", "5", text, check=False)


def _clipboard_targets(s):
    """The formats the clipboard's owner offers, or "" when it does not
    answer within 5 s."""
    try:
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], env=s.env(),
                           capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return ""
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else ""


def _probe(s, rng, counts):
    """The main window must answer: the clipboard is taken over by a text,
    the main window is asked to copy its graph, and the program must then
    own the clipboard and answer a request for its formats with an image.
    Asked again every 5 s, for at most ANSWER_TIMEOUT s."""
    s.set_clipboard("valmo random input %d" % time.monotonic_ns())
    s.note_event("probe")
    end = time.monotonic() + ANSWER_TIMEOUT
    while True:
        _answer_dialogs(s, rng, counts)
        main = s.visible_window(MAIN)
        if main is None:
            # A random "&Close!" just before the probe: the windows go first
            # and the program ends a moment later. One that stays without
            # windows is stuck on its way out.
            try:
                wait_for(lambda: not s.running(), ENDING_TIMEOUT, "the program to end", interval=0.2)
            except ScenarioFailure:
                raise ScenarioFailure("the main window is gone and the program has not ended within %d s"
                                      % ENDING_TIMEOUT)
            s.note_event("probe: the program ended")
            return
        s.xdotool("windowfocus", main, check=False)
        s.xdotool("key", "--clearmodifiers", "Escape", "Escape", "alt+f", "i", check=False)
        try:
            wait_for(lambda: "image/" in _clipboard_targets(s), min(5, max(end - time.monotonic(), 0.5)),
                     "the graph on the clipboard", interval=0.3)
            counts["probes"] += 1
            return
        except ScenarioFailure:
            if time.monotonic() >= end:
                raise ScenarioFailure("the program stopped answering: its graph did not reach the "
                                      "clipboard within %d s" % ANSWER_TIMEOUT)


def _check_alive(s):
    """None while running; raises for a crash; 'ended' after a normal end."""
    if s.running():
        return None
    code = s.proc.returncode
    if code < 0:
        raise ScenarioFailure("the program was ended by signal %s" % signal.Signals(-code).name)
    if code != 0:
        raise ScenarioFailure("the program ended with exit code %d" % code)
    return "ended"


def random_input(s):
    seconds = float(os.environ.get("VALMO_RANDOM_SECONDS", "60"))
    seed = int(os.environ.get("VALMO_RANDOM_SEED", "16"))
    print("  random input: seed %d, %.0f s" % (seed, seconds), flush=True)
    rng = random.Random(seed)
    counts = {k: 0 for k in ("key", "click", "drag", "wheel", "menu", "type", "dialogs", "probes", "restarts")}

    def start():
        mark = s.mark_status()
        s.start()
        s.find_window(MAIN, timeout=60)
        s.wait_status_after(mark, lambda t: t.startswith(CONNECTED), 60, "the demo camera to connect")

    start()
    end = time.monotonic() + seconds
    next_probe = time.monotonic() + PROBE_EVERY
    while time.monotonic() < end:
        if _check_alive(s) == "ended":
            counts["restarts"] += 1
            start()
            continue
        _one_event(s, rng, counts)
        _answer_dialogs(s, rng, counts, rounds=1)
        if time.monotonic() >= next_probe:
            if _check_alive(s) is None:
                _probe(s, rng, counts)
            next_probe = time.monotonic() + PROBE_EVERY
    if _check_alive(s) is None:
        _probe(s, rng, counts)
    print("  random input: " + ", ".join("%s %d" % kv for kv in counts.items()), flush=True)
    s.stop()
