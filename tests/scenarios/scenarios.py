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

from harness import ScenarioFailure, Session, wait_for
from absorbance_csv import absorbance_csv
from random_input import random_input

TITLE = "Brastel"
CAMERA_TITLE = " Camera settings "
TXT_DIALOG_TITLE = "Save Spectrum to tab separated file ... "
QUESTION_TITLE = "VALMO"
ERROR_TITLE = "VALMO Error"
CONNECTED = " Connected ... "
NO_DATA = " Error: No data from camera. Application will close. "
DEMO_CAMERA = "VALMO Demo Camera"

# Time-out for anything the program has to do on its own.
TIMEOUT = 60

WHITE = (255, 255, 255)

# The curves of the graph: key, name, colour, drawn at start.
CURVES = [
    ("r", "red", (0xFF, 0x00, 0x00), False),
    ("g", "green", (0x00, 0x80, 0x00), False),
    ("b", "blue", (0x00, 0x00, 0xFF), False),
    ("f", "filtered", (0x80, 0x00, 0x80), True),
    ("m", "mean", (0xA0, 0xA0, 0xA0), False),
    ("x", "maximum", (0x80, 0x80, 0x00), False),
]

# Default strip of an empty configuration: 717 columns of 5 rows, 401..851 nm.
DEFAULT_WIDTH = 717
DEFAULT_HEIGHT = 5
LOW_NM, HIGH_NM = 401, 851


def soft(s, what, action):
    """Runs action(); a failure is noted as a problem and the scenario goes on."""
    try:
        return action()
    except ScenarioFailure as e:
        s.problem("%s: %s" % (what, e))
        return None


def graph_height(zoom):
    """Height of the graph image at a vertical zoom (normal variant): 255 x zoom
    + 45, rounded half to even as the program rounds."""
    return round(255 * zoom + 45)


# -- the graph on screen --------------------------------------------------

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


def graph_box(img):
    """(x, y, width, height) of the graph image in a screenshot of the main
    window, or None. The graph is drawn on white: its top rows (above the
    100 % line) are a white run the width of the image, and its left margin
    (x 0..4, left of every label) is white from top to bottom."""
    for y in range(img.height):
        run = 0
        for x in range(img.width + 1):
            if x < img.width and img.pixel(x, y) == WHITE:
                run += 1
                continue
            if run >= 300:
                x0 = x - run
                h = 0
                while y + h < img.height and img.pixel(x0 + 2, y + h) == WHITE:
                    h += 1
                return x0, y, run, h
            run = 0
    return None


class Graph:
    """One screenshot of the main window with its graph located."""

    def __init__(self, s, wid, label="graph", keep=False):
        self.window = s.screenshot(label, wid, keep=keep)
        self.box = graph_box(self.window)
        if self.box is None:
            raise ScenarioFailure("no graph found on screen (see %s)" % s.last_shot)
        self.image = self.window.crop(*self.box)

    @property
    def width(self):
        return self.box[2]

    @property
    def height(self):
        return self.box[3]

    def below(self):
        """What lies under the graph: history and strip preview, without the
        status bar."""
        x, y, w, h = self.box
        top = y + h + 10
        return self.window.crop(0, top, self.window.width, max(1, self.window.height - 30 - top))

    def count(self, colour):
        return self.image.colours()[colour]


def wait_lamp(s, wid):
    """Waits until the graph shows the demo lamp's tall green line."""
    def green_peak():
        img = s.screenshot("graph", wid, keep=False)
        cols = colourized_columns(img)
        if not cols:
            return None
        x, (count, red) = max(cols.items(), key=lambda kv: kv[1][0])
        # The filtered wave needs a moment to settle; wait for a clear peak.
        return (wavelength_of_green(red), count) if count > 40 else None
    return wait_for(green_peak, TIMEOUT, "the lamp's spectrum in the graph", interval=1.0)


def wait_graph_change(s, wid, reference, what):
    return wait_for(lambda: (lambda g: g if not g.image.same_as(reference) else None)(Graph(s, wid)),
                    TIMEOUT, what, interval=0.2)


# -- starting, menus, dialogs ---------------------------------------------

def start_connected(s, extra_env=None):
    """Starts the program with the demo camera and waits until it is connected.
    Returns the main window."""
    mark = s.mark_status()
    s.start(extra_env=extra_env)
    wid = s.find_window(TITLE, timeout=TIMEOUT)
    s.park_mouse()
    s.wait_status_after(mark, lambda t: t.startswith(CONNECTED), TIMEOUT, "the demo camera to connect")
    return wid


def open_camera_window(s, wid):
    """Camera menu, "Show Camera Settings ...": the fourth enabled item (the
    camera name is disabled and skipped), reached with the arrow keys."""
    s.key(wid, "alt+c", "Down", "Down", "Down", "Return")
    cam = s.find_window(CAMERA_TITLE, timeout=TIMEOUT)
    # It opens over the main window; beside it, both can be seen.
    s.xdotool("windowmove", "--sync", cam, 1100, 0)
    return cam


def focus_width_edit(s, cam):
    """Puts the focus into the strip width edit `righted`: the strip group's
    mnemonic (" Camera &Strip position ") focuses its first edit (Left), Tab
    the next (Width). Returns the texts of both edits."""
    s.key(cam, "alt+s")
    left = s.copy_field(cam)
    s.key(cam, "Tab")
    width = s.copy_field(cam)
    return left, width


def answer(s, title, key, what):
    box = s.find_window(title, timeout=TIMEOUT)
    s.screenshot(what, box)
    s.key(box, key)
    wait_for(lambda: s.visible_window(title) is None, TIMEOUT, "the %r box to close" % title)


def quit_with_close(s, wid):
    """File menu, "&Close!": the program ends at once, asking nothing."""
    s.key(wid, "alt+f", "c")

    def ended_or_asked():
        if not s.running():
            return "ended"
        return "asked" if s.visible_window(QUESTION_TITLE) else None
    got = wait_for(ended_or_asked, TIMEOUT, 'the program to end after "&Close!"')
    if got == "asked":
        box = s.visible_window(QUESTION_TITLE)
        s.screenshot("close-question")
        s.problem('"&Close!" did not end the program at once: a question box titled "VALMO" '
                  'appeared (see %s); answered Yes' % s.last_shot)
        s.key(box, "y")
    rc = s.wait_exit(TIMEOUT)
    if rc != 0:
        s.problem('after "&Close!" the program ended with exit status %s' % rc)


def save_txt(s, wid, typed):
    """File menu, "Save Spectrum as [Tab] separated &TXT": types `typed` into
    the save dialog's file-name field and confirms. Returns the file name the
    dialog proposed."""
    s.key(wid, "alt+f", "t")
    dialog = s.find_window(TXT_DIALOG_TITLE, timeout=TIMEOUT)
    proposed = s.copy_field(dialog)  # the file-name field has the focus
    s.key(dialog, "ctrl+a")
    s.type_text(typed)
    s.key(dialog, "Return")
    wait_for(lambda: s.visible_window(TXT_DIALOG_TITLE) is None, TIMEOUT, "the save dialog to close")
    return proposed


def read_config(path):
    """The sections of an INI file as {section: {key: value}}, names in lower case."""
    sections = {}
    current = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].strip().lower(), {})
            elif "=" in line and current is not None:
                key, _, value = line.partition("=")
                current[key.strip().lower()] = value.strip()
    return sections


# -- scenarios ------------------------------------------------------------

def first_start(s):
    """Empty home: folder created, main window, demo camera, lamp spectrum."""
    s.start()
    wid = s.find_window(TITLE, timeout=TIMEOUT)
    folder = os.path.join(s.home, ".config", "corvanta", "valmo")
    wait_for(lambda: os.path.isdir(folder), 10, "the configuration folder")
    s.wait_status(lambda t: "Connected" in t, TIMEOUT, "the demo camera to connect")
    nm, height = wait_lamp(s, wid)
    if not 541 <= nm <= 551:
        raise ScenarioFailure("tallest green line at %.1f nm (height %d), expected near 546 nm" % (nm, height))


def keys(s):
    """Curve keys on the frozen graph, freeze, history browsing, resume, zoom."""
    wid = start_connected(s)
    wait_lamp(s, wid)
    live = Graph(s, wid)
    wait_graph_change(s, wid, live.image, "the live graph to change")

    # Space freezes: the graph stays as it is while frames keep arriving
    # (the strip preview under it goes on changing).
    s.key(wid, "space")

    def settled():
        a = Graph(s, wid)
        b = Graph(s, wid)
        return b if a.image.same_as(b.image) else None
    frozen = wait_for(settled, TIMEOUT, "the graph to stand still after Space", interval=0.3)
    s.screenshot("frozen", wid)
    seen = [frozen.below()]
    start = time.monotonic()

    def frames_go_on():
        g = Graph(s, wid, "frozen-check")
        if not g.image.same_as(frozen.image):
            raise ScenarioFailure("the frozen graph changed (see %s)" % s.last_shot)
        below = g.below()
        if not any(below.same_as(b) for b in seen):
            seen.append(below)
        return len(seen) >= 4 and time.monotonic() - start >= 2
    wait_for(frames_go_on, TIMEOUT, "the strip preview to go on changing under the frozen graph",
             interval=0.2)

    # The curve keys, on the frozen graph: each adds or removes its colour,
    # and pressed again gives back the same picture.
    for key, name, colour, on in CURVES:
        before = frozen.count(colour)
        s.key(wid, key)

        def toggled():
            g = Graph(s, wid, "key-" + key)
            n = g.count(colour)
            done = n <= before // 10 if on else n >= before + 300
            return (n,) if done else None
        after = soft(s, "key %s (%s curve, #%02X%02X%02X, %d pixels before)" % (key.upper(), name, *colour, before),
                     lambda: wait_for(toggled, TIMEOUT, "the %s curve to %s" % (name, "go" if on else "appear")))
        s.screenshot("key-" + key, wid)
        s.key(wid, key)
        back = soft(s, "key %s pressed again" % key.upper(),
                    lambda: wait_for(lambda: Graph(s, wid).image.same_as(frozen.image), TIMEOUT,
                                     "the graph as before key %s" % key.upper()))
        print("  key %s: %s pixels %d -> %s" % (key.upper(), name, before, after and after[0]), flush=True)
        if back is None:
            frozen = Graph(s, wid)

    # Down goes back in the history, Up comes forward again to the same picture.
    s.key(wid, *["Down"] * 5)
    soft(s, "Down arrow", lambda: wait_graph_change(s, wid, frozen.image, "another history line in the graph"))
    s.screenshot("history-5", wid)
    s.key(wid, *["Up"] * 5)
    soft(s, "Up arrow", lambda: wait_for(lambda: Graph(s, wid).image.same_as(frozen.image), TIMEOUT,
                                          "the first history line again"))

    # Space again: live.
    s.key(wid, "space")
    wait_graph_change(s, wid, frozen.image, "the graph to change again after the second Space")

    # 2 then +: zoom 2.1, and the window grows with the graph.
    before = Graph(s, wid)
    x, y, width, height = s.window_geometry(wid)
    mark = s.mark_status()
    s.key(wid, "2", "plus")
    s.wait_status_after(mark, lambda t: t == " Vertical Zoom: 2.1", TIMEOUT, 'the status " Vertical Zoom: 2.1"')
    texts = [line.partition("\t")[2] for line in s.status_lines()[mark:]]
    if " Vertical Zoom: 2" not in texts[:texts.index(" Vertical Zoom: 2.1")]:
        s.problem('key 2 did not show " Vertical Zoom: 2" (status texts: %r)' % texts)
    expected = graph_height(2.0 + 0.1)

    def grown():
        g = Graph(s, wid, "zoom")
        geometry = s.window_geometry(wid)
        if g.height == expected and geometry[3] == height + expected - before.height:
            return g, geometry
        return None
    got = soft(s, "zoom 2.1", lambda: wait_for(
        grown, TIMEOUT, "a graph %d pixels high in a window %d pixels higher" % (expected, expected - before.height)))
    if got is None:
        g = Graph(s, wid)
        s.problem("zoom 2.1: graph %dx%d, window %s; before: graph %dx%d, window %dx%d" % (
            g.width, g.height, s.window_geometry(wid)[2:], before.width, before.height, width, height))
    elif got[0].width != before.width or got[1][2] != width:
        s.problem("zoom changed the width: graph %d -> %d, window %d -> %d" % (
            before.width, got[0].width, width, got[1][2]))


DATA_LINE = re.compile(r"^(\d+)\t(-?\d+\.\d\d)((?:\t-?\d+\.\d\d){6})$")


def check_spectrum_file(path, columns, rows):
    """The tab-separated spectrum: four header lines, then one line per strip
    column with the column, its wavelength and six values (two decimals).
    Returns a list of problems (empty when the file is right)."""
    with open(path, "rb") as f:
        raw = f.read()
    problems = []
    if b"\r" in raw:
        problems.append("carriage returns in the file")
    if not raw.endswith(b"\n"):
        problems.append("the last line does not end with a line feed")
    lines = raw.decode("utf-8", "replace").split("\n")[:-1]
    if len(lines) != columns + 4:
        problems.append("%d lines, expected %d" % (len(lines), columns + 4))
    header = lines[:4] + [""] * (4 - len(lines[:4]))
    if not (header[0].startswith(";Device: \t") and header[0].endswith(DEMO_CAMERA)):
        problems.append("line 1 is %r" % header[0])
    if header[1] != ";Resolution: \t1280\u00d7720":
        problems.append("line 2 is %r" % header[1])
    if header[2] != ";Spectra: \t%d\u00d7%d" % (columns, rows):
        problems.append("line 3 is %r" % header[2])
    if header[3] != ";px\tnm\tB\tG\tR\tmean\tMax\tFiltered":
        problems.append("line 4 is %r" % header[3])
    greens = []
    for i, line in enumerate(lines[4:]):
        m = DATA_LINE.match(line)
        if not m:
            problems.append("line %d is %r" % (i + 5, line))
            break
        nm = LOW_NM + i * (HIGH_NM - LOW_NM) / columns
        values = [float(v) for v in m.group(3).split("\t")[1:]]
        if int(m.group(1)) != i or abs(float(m.group(2)) - nm) > 0.0051 or not all(0 <= v <= 255 for v in values):
            problems.append("line %d is %r (column %d is at %.4f nm)" % (i + 5, line, i, nm))
            break
        greens.append((values[1], float(m.group(2))))
    if greens and not problems:
        # The lamp's strongest line, 546 nm, is the top of the green values.
        top_nm = max(greens)[1]
        if not 538 <= top_nm <= 556:
            problems.append("the green values peak at %.2f nm, not near the lamp's 546 nm" % top_nm)
    return problems


def export_txt(s):
    """Save Spectrum as TXT through the real save dialog: the proposed name,
    a typed full path, a name without extension, and replacing a file."""
    wid = start_connected(s)
    wait_lamp(s, wid)
    folder = os.path.join(s.home, "spectra")
    os.makedirs(folder)

    def saved(path, mark):
        s.wait_status_after(mark, lambda t: t == "Creating TXT file: " + path, TIMEOUT,
                            'the status "Creating TXT file: %s"' % path)

        def complete():
            if not os.path.isfile(path):
                return None
            return not check_spectrum_file(path, DEFAULT_WIDTH, DEFAULT_HEIGHT)
        try:
            wait_for(complete, TIMEOUT, "a complete spectrum file " + path)
        except ScenarioFailure:
            if not os.path.isfile(path):
                raise ScenarioFailure("no file %s (folder holds %s)" % (path, sorted(os.listdir(folder))))
            raise ScenarioFailure("%s is wrong: %s" % (path, "; ".join(
                check_spectrum_file(path, DEFAULT_WIDTH, DEFAULT_HEIGHT))))

    # A full path typed into the dialog.
    lamp = os.path.join(folder, "lamp.txt")
    mark = s.mark_status()
    proposed = save_txt(s, wid, lamp)
    if not re.match(r"^VALMO-spectra_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$", proposed):
        s.problem("the dialog proposed %r, expected VALMO-spectra_yyyy-mm-dd_hh-nn-ss.txt" % proposed)
    saved(lamp, mark)

    # A name without extension gets ".txt".
    mark = s.mark_status()
    save_txt(s, wid, os.path.join(folder, "lamp-two"))
    soft(s, "a name typed without extension", lambda: saved(os.path.join(folder, "lamp-two.txt"), mark))

    # An existing file is replaced after the question.
    with open(lamp, "w") as f:
        f.write("an older file\n")
    mark = s.mark_status()
    save_txt(s, wid, lamp)
    soft(s, "replacing a file", lambda: answer(s, QUESTION_TITLE, "y", "replace-question"))
    soft(s, "replacing a file", lambda: saved(lamp, mark))


def settings_survive_restart(s):
    """A changed strip width saved as default is there again after a restart:
    in the file, in the camera window and in the graph's width."""
    default = os.path.join(s.home, ".config", "corvanta", "valmo", "Default.valmo")
    wid = start_connected(s)
    wait_for(lambda: Graph(s, wid).width == DEFAULT_WIDTH + 40, TIMEOUT,
             "a graph %d pixels wide" % (DEFAULT_WIDTH + 40))
    start_width = s.window_geometry(wid)[2]

    cam = open_camera_window(s, wid)
    left, width = focus_width_edit(s, cam)
    if width != str(DEFAULT_WIDTH):
        raise ScenarioFailure("the strip edits read Left %r, Width %r; expected Width %d" % (left, width, DEFAULT_WIDTH))
    # 601 typed, then one step down with the arrow key: the up-down reads
    # the edit, steps to 600 and the strip is computed again.
    s.key(cam, "ctrl+a")
    s.type_text("601")
    s.key(cam, "Down")
    wait_for(lambda: s.copy_field(cam) == "600", TIMEOUT, "the width edit to read 600")

    new_width = 600
    narrower = start_width - (DEFAULT_WIDTH - new_width)

    def narrowed():
        g = Graph(s, wid, "narrow")
        return g.width == new_width + 40 and s.window_geometry(wid)[2] == narrower
    soft(s, "the strip width 600 in the graph", lambda: wait_for(
        narrowed, TIMEOUT, "a graph %d wide in a window %d wide" % (new_width + 40, narrower)))
    s.screenshot("narrow", wid)

    # Program menu, "&Save current settings as default!", Yes.
    s.key(cam, "alt+r", "s")
    answer(s, QUESTION_TITLE, "y", "save-question")
    wait_for(lambda: os.path.isfile(default) and read_config(default).get("strip", {}).get("width") == "600",
             TIMEOUT, "Width=600 in " + default)

    quit_with_close(s, wid)

    # Start again.
    saved = read_config(default)
    if saved.get("strip", {}).get("width") != "600":
        raise ScenarioFailure("Default.valmo no longer holds Width=600 after the restart: %r" % saved.get("strip"))
    wid = start_connected(s)

    def restored():
        g = Graph(s, wid, "restarted")
        return g.width == new_width + 40 and s.window_geometry(wid)[2] == narrower
    soft(s, "the saved width in the graph after the restart", lambda: wait_for(
        restored, TIMEOUT, "a graph %d wide in a window %d wide" % (new_width + 40, narrower)))
    cam = open_camera_window(s, wid)
    left, width = focus_width_edit(s, cam)
    if (left, width) != ("219", "600"):
        s.problem("after the restart the strip edits read Left %r, Width %r; expected 219 and 600" % (left, width))
    saved = read_config(default)
    if saved.get("strip", {}).get("width") != "600":
        s.problem("Default.valmo changed by the restart: %r" % saved.get("strip"))


def camera_stops(s):
    """A camera that never delivers a frame: the countdown in the status bar,
    then the program ends by itself about 20.4 s after the connection."""
    wid = start_connected(s, extra_env={"VALMO_DEMO_STALL": "1"})
    connected = time.monotonic()
    s.wait_status(lambda t: t.startswith(NO_DATA), TIMEOUT, "the no-data countdown")
    first = time.monotonic()
    s.screenshot("countdown", wid)
    rc = s.wait_exit(TIMEOUT)
    ended = time.monotonic()

    pattern = re.compile("^" + re.escape(NO_DATA) + r"(-?\d+)$")
    numbers = []
    for line in s.status_lines():
        window, _, text = line.partition("\t")
        if text.startswith(NO_DATA.rstrip()):
            m = pattern.match(text)
            if not m or window != "Thlokno":
                s.problem("countdown text %r in window %r" % (text, window))
                continue
            numbers.append(int(m.group(1)))
    print("  countdown %s, %.1f s from the connection to the end, exit status %s" % (
        numbers and "%d .. %d (%d texts)" % (numbers[0], numbers[-1], len(numbers)), ended - connected, rc))
    if rc not in (-9, 3):
        s.problem("the program ended with exit status %s, expected SIGKILL (-9) or 3" % rc)
    if not numbers:
        raise ScenarioFailure("no countdown text")
    if not 100 <= numbers[0] <= 173:
        s.problem("the countdown started at %d, expected just below 174 (3 s without data)" % numbers[0])
    if any(b > a for a, b in zip(numbers, numbers[1:])):
        s.problem("the countdown went up: %s" % numbers)
    if not -30 <= numbers[-1] <= 10:
        s.problem("the countdown ended at %d, expected near 0" % numbers[-1])
    if first - connected < 2.0:
        s.problem("the countdown appeared %.1f s after the connection, expected after 3 s" % (first - connected))
    if ended - connected < 19.0:
        s.problem("the program ended %.1f s after the connection, expected about 20.4 s" % (ended - connected))


def corrupt_configuration():
    """A Default.valmo spoilt in every way a file can be."""
    lines = [
        b"\xef\xbb\xbf\x00\x01\x02garbage\xff\xfe\xfd",
        bytes(range(256)),
        b"[Strip",
        b"=",
        b"==\x00==",
        b"[Strip]",
        b"Top=-2147483648",
        b"Left=\xff\xfe-12",
        b"Width=99999999999999999999999",
        b"Height=2147483647",
        b"Low_nm=-2147483648",
        b"High_nm=2147483647",
        b"Type=77",
        b"DetectNoise=1\x00\xfe",
        b"Flip=\xff",
        b"Visible=1",
        b"x" * 200000 + b"=" + b"y" * 100000,
        b"[Program]",
        b"AutoConnect=1",
        b"VerticalZoom=-99999999",
        b"[Camera]",
        b"Resolution=\xff\xfe - 99999999\xc3\x9799999999",
        b"Name=\x01\x02no such camera \xff",
        b"UseCalCurve=1",
        b"LevelCut=-999999",
        b"Framerate=-5",
        b"ExposureAuto=2147483647",
        b"Exposure=-2147483648",
        b"Gain=99999999999999",
        b"Brightness=-1",
        b"HFlip=7",
        b"PowerLineFrequency=-3",
        b"[CalTable]",
    ]
    for n in range(1, 5001):
        lines.append(b"PX%d=%d" % (n, (-1) ** n * n * 977))
        lines.append(b"NM%d=%s" % (n, b"-1e308" if n % 3 == 0 else b"\xff%d" % (n * 7919)))
    lines.append(b"[Calibration]")
    for i in range(0, 3003):
        lines.append(b"PX%d=%d" % (i, 2147483647 if i % 2 else -2147483648))
    # The curve is read when the key after the table's last row is large.
    lines.append(b"PX5002=2000000000")
    lines.append(b"[Strip]")
    lines.append(b"Top=5")
    return b"\n".join(lines) + b"\n\x00\x00\xff"


def bad_configuration(s):
    """A corrupted Default.valmo: the program starts, says what it can, stays
    usable from the keyboard and ends on "&Close!"."""
    folder = os.path.join(s.home, ".config", "corvanta", "valmo")
    os.makedirs(folder)
    with open(os.path.join(folder, "Default.valmo"), "wb") as f:
        f.write(corrupt_configuration())
    mark = s.mark_status()
    s.start()
    wid = s.find_window(TITLE, timeout=TIMEOUT)
    s.park_mouse()

    # AutoConnect is on and the saved camera does not exist: a warning box
    # ("Not found!") is expected; any other box is answered as well. Then the
    # demo camera connects, or the program says why it did not.
    outcomes = (CONNECTED, " Error: Can't open: ", " Disconnected. Strip size too big!")
    boxes = []

    def dismiss_box():
        for title in (QUESTION_TITLE, ERROR_TITLE):
            box = s.visible_window(title)
            if box:
                s.screenshot("box-" + title.replace(" ", "-"))
                boxes.append(title)
                s.key(box, "Return")
                wait_for(lambda: s.visible_window(title) != box, TIMEOUT, "the %r box to close" % title)
                return title
        return None

    def settled():
        if dismiss_box():
            return None
        for line in s.status_lines()[mark:]:
            text = line.partition("\t")[2]
            if text.startswith(outcomes):
                return text
        return None
    outcome = wait_for(settled, TIMEOUT, "the camera to connect or the program to say why not", interval=0.2)
    print("  boxes %s; %r" % (boxes, outcome), flush=True)
    if QUESTION_TITLE not in boxes:
        s.problem('no "Not found!" warning box (titled "VALMO") for the unknown saved camera')
    s.screenshot("started", wid)
    if outcome.startswith(CONNECTED) and ERROR_TITLE not in boxes:
        # The saved automatic exposure mode 2147483647 is no item of the
        # camera's menu control: applying the saved controls reports it.
        soft(s, "applying the saved camera controls", lambda: wait_for(
            lambda: dismiss_box() == ERROR_TITLE, TIMEOUT, 'a "Could not set feature" box titled %r' % ERROR_TITLE))
    if outcome.startswith(CONNECTED):
        # Frames of the demo camera go through the spoilt settings: the strip
        # preview under the graph changes from frame to frame.
        first = Graph(s, wid).below()
        soft(s, "frames with the corrupted configuration", lambda: wait_for(
            lambda: not Graph(s, wid).below().same_as(first), TIMEOUT, "the strip preview to change"))

    # The keys still work: 2 then minus gives zoom 1.9 and a graph that high.
    mark = s.mark_status()
    s.key(wid, "2", "minus")
    s.wait_status_after(mark, lambda t: t == " Vertical Zoom: 1.9", TIMEOUT, 'the status " Vertical Zoom: 1.9"')
    expected = graph_height(2.0 - 0.1)
    soft(s, "zoom 1.9", lambda: wait_for(lambda: Graph(s, wid, "zoom").height == expected, TIMEOUT,
                                          "a graph %d pixels high" % expected))

    # Frozen, F takes the filtered curve away and brings it back.
    s.key(wid, "space")
    frozen = wait_for(lambda: (lambda a, b: b if a.image.same_as(b.image) else None)(Graph(s, wid), Graph(s, wid)),
                      TIMEOUT, "the graph to stand still after Space", interval=0.3)
    before = frozen.count(CURVES[3][2])
    s.key(wid, "f")
    soft(s, "key F", lambda: wait_for(lambda: Graph(s, wid).count(CURVES[3][2]) <= before // 10, TIMEOUT,
                                       "the filtered curve (%d pixels) to go" % before))
    s.key(wid, "f")
    soft(s, "key F again", lambda: wait_for(lambda: Graph(s, wid).image.same_as(frozen.image), TIMEOUT,
                                             "the graph as before"))
    s.screenshot("keys", wid)
    quit_with_close(s, wid)


def windows_and_closing(s):
    """The live window and the totaliser, the graph as PNG file and on the
    clipboard, a history row clicked while frozen, and the close question
    answered No (everything runs on) and then Yes, with the camera connected."""
    wid = start_connected(s)
    wait_lamp(s, wid)

    # Camera menu, "Show / Hide Camera Live Window": the sixth enabled item.
    s.key(wid, "alt+c", "Down", "Down", "Down", "Down", "Down", "Return")
    live = soft(s, "the live window", lambda: s.find_window("Camera Live", timeout=TIMEOUT))
    if live:
        s.screenshot("live", live)
    # View menu, "Show Totaliser": its last item.
    s.key(wid, "alt+v", "Up", "Return")
    total = soft(s, "the totaliser", lambda: s.find_window("Totaliser", timeout=TIMEOUT))
    if total:
        s.screenshot("totaliser", total)

    # File menu, "&Save Spectrum as Image ": PNG data under the typed name.
    png = os.path.join(s.home, "graph.png")
    s.key(wid, "alt+f", "s")
    dialog = s.find_window("Save Spectrum image as ...", timeout=TIMEOUT)
    s.key(dialog, "ctrl+a")
    s.type_text(png)
    s.key(dialog, "Return")
    wait_for(lambda: s.visible_window("Save Spectrum image as ...") is None, TIMEOUT, "the image dialog to close")

    def png_written():
        if not os.path.isfile(png):
            return None
        with open(png, "rb") as f:
            data = f.read()
        return data if data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 33 else None
    data = wait_for(png_written, TIMEOUT, "a PNG file " + png)
    width = int.from_bytes(data[16:20], "big")
    if width != DEFAULT_WIDTH + 40:
        s.problem("the PNG is %d pixels wide, expected %d" % (width, DEFAULT_WIDTH + 40))

    # File menu, "Copy Spectrum to Clipboard as &Image".
    mark = s.mark_status()
    s.key(wid, "alt+f", "i")
    s.wait_status_after(mark, lambda t: t == " Spectra Image copied to clipboard...", TIMEOUT,
                        "the clipboard status text")
    targets = wait_for(lambda: (lambda t: t if "image/png" in t else None)(s.clipboard_targets()), TIMEOUT,
                       "an image on the clipboard")
    clip = s.clipboard_bytes("image/png")
    if not clip or not clip.startswith(b"\x89PNG") or int.from_bytes(clip[16:20], "big") != DEFAULT_WIDTH + 40:
        s.problem("the clipboard image is not the graph (targets %s)" % targets)

    # Freeze, then click a history row: the graph shows an older spectrum.
    s.key(wid, "space")
    time.sleep(0.5)
    frozen = Graph(s, wid, "frozen", keep=True)
    x, y, w, h = frozen.box
    # The history image starts 40 pixels right of the graph and about 54
    # below it; its middle row is hit even if the layout differs a little.
    s.click(x + 40 + 300, y + h + 54 + 25)
    soft(s, "a clicked history row", lambda: wait_graph_change(s, wid, frozen.image, "the graph to show the row"))
    s.key(wid, "space")
    s.park_mouse()

    # The close question, answered No: everything goes on, camera included.
    s.close_window(wid)
    answer(s, QUESTION_TITLE, "n", "close-question-no")
    time.sleep(1.0)
    if not s.running():
        raise ScenarioFailure("the program ended although the close question was answered No")
    reference = Graph(s, wid, "after-no", keep=True).image
    wait_graph_change(s, wid, reference, "frames to go on after answering No")
    if s.visible_window(TITLE) is None:
        s.problem("the main window is gone after answering No")

    # Answered Yes: the camera is freed and the program ends normally.
    s.close_window(wid)
    answer(s, QUESTION_TITLE, "y", "close-question-yes")
    rc = s.wait_exit(TIMEOUT)
    if rc != 0:
        s.problem("after answering Yes the program ended with exit status %s" % rc)


def answer_one(s, key, what, timeout=TIMEOUT):
    """Answers the "VALMO" question box on screen with `key` and waits until
    that box is gone (another may follow at once)."""
    box = s.find_window(QUESTION_TITLE, timeout=timeout)
    s.screenshot(what, box)
    s.key(box, key)
    wait_for(lambda: s.visible_window(QUESTION_TITLE) != box, TIMEOUT, "the %s box to close" % what)


def answer_if_asked(s, key, what, timeout=5):
    """Answers a "VALMO" question box with `key` when one shows up within
    `timeout` s. Returns True when there was one."""
    try:
        wait_for(lambda: s.visible_window(QUESTION_TITLE), timeout, "a question")
    except ScenarioFailure:
        return False
    answer_one(s, key, what)
    return True


def calibrate_from_graph(s):
    """Right-click the demo lamp's mercury green line, add it at 546.07 nm
    through "Add to calibration…", identify the lamp's lines in the
    calibration window, and read the line's label from the Peaks window."""
    wid = start_connected(s)
    wait_lamp(s, wid)
    graph = Graph(s, wid, "before", keep=True)
    cols = colourized_columns(graph.image)
    gx = max(cols.items(), key=lambda kv: kv[1][0])[0]  # the tallest green line
    wx, wy, _, _ = s.window_geometry(wid)
    x, y, _, h = graph.box
    s.xdotool("mousemove", "--sync", wx + x + gx, wy + y + h // 2)
    s.xdotool("click", 3)
    # The pop-up menu opens at the pointer; its one item lies just below it.
    time.sleep(1.0)
    s.screenshot("menu")
    s.xdotool("mousemove_relative", "--sync", 30, 12)
    s.xdotool("click", 1)
    dialog = s.find_window("Add to calibration", timeout=TIMEOUT)
    s.screenshot("add-point", dialog)
    s.key(dialog, "alt+w", "ctrl+a")
    s.type_text("546.07")
    s.key(dialog, "Return")
    wait_for(lambda: s.visible_window("Add to calibration") is None, TIMEOUT, "the dialog to close")
    # The straight curve through the grid need not be used yet.
    answer_if_asked(s, "n", "use-curve-after-add")

    cal = s.find_window(" Calibration ", timeout=TIMEOUT)
    cx, cy, _, _ = s.window_geometry(cal)
    s.screenshot("calibration", cal)
    # Table menu (the menu bar's second title), "Identify lamp lines" (its
    # last item), "Compact fluorescent / mercury" (the first of its menu).
    s.xdotool("mousemove", "--sync", cx + 55, cy + 12)
    s.xdotool("click", 1)
    time.sleep(1.0)
    s.screenshot("table-menu")
    for k in ("Up", "Right", "Return"):
        s.xdotool("key", k)
        time.sleep(0.3)
    answer_one(s, "y", "replace-points")
    answer_if_asked(s, "y", "use-curve", timeout=TIMEOUT)
    s.screenshot("identified", cal)

    # Peak labels on (P), settled, then the Peaks window (T) copied as CSV.
    s.key(wid, "p")
    time.sleep(8.0)
    s.key(wid, "t")
    peaks = s.find_window("Peaks", timeout=TIMEOUT)
    s.screenshot("peaks", peaks)
    sentinel = "<no peaks copied>"
    s.set_clipboard(sentinel)
    wait_for(lambda: s.clipboard() == sentinel, TIMEOUT, "the clipboard to take a marker")
    s.key(peaks, "alt+c")
    text = wait_for(lambda: (lambda t: t if t and t != sentinel else None)(s.clipboard()), TIMEOUT,
                    "the peaks on the clipboard")
    rows = [line.split(",") for line in text.strip().splitlines()[1:]]
    labels = [float(r[0]) for r in rows if r and r[0]]
    if not labels:
        raise ScenarioFailure("no peaks in the Peaks window: %r" % text)
    nearest = min(labels, key=lambda nm: abs(nm - 546.075))
    if abs(nearest - 546.075) > 0.1:
        raise ScenarioFailure("the mercury green line is labelled %.3f nm, not within 0.1 nm of 546.075 "
                              "(labels %s)" % (nearest, labels))
    print("  546.075 nm labelled %.3f nm" % nearest, flush=True)
    quit_with_close(s, wid)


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
