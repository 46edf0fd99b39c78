"""The first start and the keyboard."""
import os
import time

from harness import ScenarioFailure, wait_for
from steps import (
    CURVES, Graph, TIMEOUT, TITLE, graph_height, soft, start_connected, wait_graph_change,
    wait_lamp)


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
