"""The worked absorbance example on the demo camera: a white source, a dark
taken with the slit covered, a reference of the plain lamp, the cuvette in the
beam, the absorbance view, and the spectrum saved as CSV through the real
save dialog.

The Measurement menu has no mnemonics for these items: they are reached with
the arrow keys from its first item (every item of it is enabled).
"""
import csv
import io
import os
import time

from harness import ScenarioFailure, wait_for

MAIN = "Brastel"
CONNECTED = " Connected ... "
CSV_DIALOG_TITLE = "Save Spectrum as CSV ..."
TIMEOUT = 60

# Places in the Measurement menu, counted from its first item (Freeze!).
MAX_TO_REFERENCE = 2
ABSORBANCE_VIEW = 9
AVERAGE_SUBMENU = 12
STORE_DARK = 13
SUBTRACT_DARK = 14
DEMO_SUBMENU = 16
# Places in the submenus, counted from their first items.
AVERAGE_16 = 4          # 1, 2, 4, 8, 16
DEMO_CUVETTE = 3        # lamp, tungsten, LED, (line), cuvette, slit
DEMO_SLIT = 4
# "Save spectrum as CSV…" in the File menu.
SAVE_CSV = 3

# The demo cuvette's band: absorbance 0.8 at 520 nm. The uncorrected scale
# of the demo camera reads up to 4 nm off.
BAND_A, BAND_NM = 0.8, 520.0


def measurement_item(s, wid, downs, sub_downs=None):
    """Measurement menu: the item `downs` steps below the first; with
    sub_downs, the item of its submenu that many steps below the first."""
    keys = ["alt+m"] + ["Down"] * downs
    if sub_downs is None:
        keys.append("Return")
    else:
        keys += ["Right"] + ["Down"] * sub_downs + ["Return"]
    s.key(wid, *keys)


def wait_frames(s, wid, count, what):
    """Waits until the main window has looked different `count` times: each
    new camera frame changes the strip preview, so at least that many frames
    have been processed (fewer screenshots than frames only makes it longer)."""
    seen = [s.screenshot("frames", wid, keep=False)]

    def changed():
        img = s.screenshot("frames", wid, keep=False)
        if not img.same_as(seen[-1]):
            seen.append(img)
        return len(seen) > count
    wait_for(changed, TIMEOUT * 2, "%d new frames %s" % (count, what), interval=0.05)


def read_csv(path):
    """The rows of a CSV file past its '#' metadata lines, and the metadata as
    {key: value}."""
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    meta = {}
    for line in text.splitlines():
        if line.startswith("#"):
            key, _, value = line[1:].partition(":")
            meta[key.strip()] = value.strip()
    lines = io.StringIO(text, newline="")
    rows = [r for r in csv.reader(line for line in lines if not line.startswith("#")) if r]
    return rows, meta


def absorbance_csv(s):
    """Dark, reference and sample with 16 frames averaged; the absorbance
    view saved as CSV holds the band's 0.8 at 520 nm and says how it was taken."""
    mark = s.mark_status()
    s.start(["--demo", "--demo-source", "tungsten", "--demo-slit-covered"])
    wid = s.find_window(MAIN, timeout=TIMEOUT)
    s.park_mouse()
    s.wait_status_after(mark, lambda t: t.startswith(CONNECTED), TIMEOUT, "the demo camera to connect")

    # Sixteen frames averaged; the average fills in the dark.
    measurement_item(s, wid, AVERAGE_SUBMENU, AVERAGE_16)
    wait_frames(s, wid, 24, "in the dark")
    s.screenshot("dark", wid)
    mark = s.mark_status()
    measurement_item(s, wid, STORE_DARK)
    s.wait_status_after(mark, lambda t: t == " Dark stored ", TIMEOUT, 'the status " Dark stored "')
    measurement_item(s, wid, SUBTRACT_DARK)

    # The plain lamp as the reference.
    measurement_item(s, wid, DEMO_SUBMENU, DEMO_SLIT)
    wait_frames(s, wid, 24, "of the plain lamp")
    s.screenshot("lamp", wid)
    measurement_item(s, wid, MAX_TO_REFERENCE)

    # The sample, shown as absorbance.
    measurement_item(s, wid, DEMO_SUBMENU, DEMO_CUVETTE)
    wait_frames(s, wid, 24, "through the cuvette")
    measurement_item(s, wid, ABSORBANCE_VIEW)
    time.sleep(1.0)
    s.screenshot("absorbance", wid)

    path = os.path.join(s.home, "sample.csv")
    mark = s.mark_status()
    s.key(wid, "alt+f", *["Down"] * SAVE_CSV, "Return")
    dialog = s.find_window(CSV_DIALOG_TITLE, timeout=TIMEOUT)
    s.key(dialog, "ctrl+a")
    s.type_text(path)
    s.key(dialog, "Return")
    wait_for(lambda: s.visible_window(CSV_DIALOG_TITLE) is None, TIMEOUT, "the save dialog to close")
    s.wait_status_after(mark, lambda t: t == "Creating CSV file: " + path, TIMEOUT,
                        'the status "Creating CSV file: %s"' % path)

    def complete():
        if not os.path.isfile(path):
            return None
        rows, meta = read_csv(path)
        return (rows, meta) if rows and len(rows) > 1 and len(rows[-1]) == len(rows[0]) else None
    rows, meta = wait_for(complete, TIMEOUT, "a complete CSV file " + path)
    header, data = rows[0], rows[1:]
    print("  columns %s, %d rows; metadata keys %s" % (header, len(data), sorted(meta)), flush=True)
    for name in ("px", "nm", "dark", "reference", "T", "A"):
        if name not in header:
            raise ScenarioFailure("no %r column in the header %r" % (name, header))
    if meta.get("averaging") != "16":
        s.problem("the metadata says averaging %r, expected 16" % meta.get("averaging"))
    if meta.get("view") != "absorbance":
        s.problem("the metadata says view %r, expected absorbance" % meta.get("view"))
    for key in ("dark", "reference"):
        if not meta.get(key, "").startswith("taken "):
            s.problem("the metadata says %s %r, expected when it was taken" % (key, meta.get(key)))
    px, nm = header.index("px"), header.index("nm")
    if [int(r[px]) for r in data] != list(range(len(data))):
        s.problem("the px column does not count the columns from 0")

    a = header.index("A")
    values = [(float(r[a]), float(r[nm])) for r in data if r[a]]
    if not values:
        raise ScenarioFailure("the A column is empty")
    top, at = max(values)
    print("  largest A %.4f at %.2f nm" % (top, at), flush=True)
    if abs(top - BAND_A) > 0.1:
        s.problem("the largest absorbance is %.4f, expected %.1f within 0.1" % (top, BAND_A))
    # The band's top is flat, so noise moves its highest column by several
    # nm; its centre is the absorbance-weighted mean of the columns above
    # three quarters of the top.
    upper = [(v, w) for v, w in values if v > 0.75 * top]
    centre = sum(v * w for v, w in upper) / sum(v for v, _ in upper)
    print("  band centre %.2f nm" % centre, flush=True)
    if abs(centre - BAND_NM) > 6.0:
        s.problem("the band's centre lies at %.2f nm, expected %.0f nm within 6 nm" % (centre, BAND_NM))
