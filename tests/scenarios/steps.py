"""Steps the scenarios share: the program's texts, reading the graph off a
screenshot, starting connected, answering dialogs, and the files it writes."""
import re

from harness import ScenarioFailure, wait_for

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
