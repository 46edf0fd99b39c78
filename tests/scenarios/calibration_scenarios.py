"""Calibrating from peaks picked on the graph."""
import time

from harness import ScenarioFailure, wait_for
from steps import (
    Graph, TIMEOUT, answer_if_asked, answer_one, colourized_columns, quit_with_close,
    start_connected, wait_lamp)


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
