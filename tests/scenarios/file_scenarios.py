"""Spectrum files and settings kept across a restart."""
import os
import re

from harness import ScenarioFailure, wait_for
from steps import (
    DEFAULT_HEIGHT, DEFAULT_WIDTH, Graph, QUESTION_TITLE, TIMEOUT, answer, check_spectrum_file,
    focus_width_edit, open_camera_window, quit_with_close, read_config, save_txt, soft,
    start_connected, wait_lamp)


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
