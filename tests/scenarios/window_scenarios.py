"""A camera that stops, a bad configuration, and the windows and their closing."""
import os
import re
import time

from harness import ScenarioFailure, wait_for
from steps import (
    CONNECTED, CURVES, DEFAULT_WIDTH, ERROR_TITLE, Graph, NO_DATA, QUESTION_TITLE, TIMEOUT,
    TITLE, answer, corrupt_configuration, graph_height, quit_with_close, soft, start_connected,
    wait_graph_change, wait_lamp)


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
