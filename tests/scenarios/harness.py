"""Drives the real valmo program under a private X server, as a person would.

Every scenario gets its own Xvfb display, a fresh temporary home folder and a
private log of the program's status texts. Keys and clicks go through xdotool;
screenshots are taken with ImageMagick's import and read as PPM.
"""
import collections
import ctypes
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time


class ScenarioFailure(AssertionError):
    pass


def ere_escape(text):
    """text as a POSIX extended regular expression matching it literally
    (xdotool's --name takes such an expression)."""
    return "".join("\\" + c if c in ".[]{}()\\*+?^$|" else c for c in text)


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition() until it returns a true value; fails after timeout s."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = condition()
        if last:
            return last
        time.sleep(interval)
    raise ScenarioFailure("timed out after %.0f s waiting for %s" % (timeout, what))


class Image:
    """A screenshot: width, height and RGB bytes."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def same_as(self, other):
        return (self.width, self.height, self.data) == (other.width, other.height, other.data)

    def colours(self):
        """How many pixels of each (r, g, b) colour the image holds."""
        d = self.data
        return collections.Counter(zip(d[0::3], d[1::3], d[2::3]))

    def crop(self, x, y, w, h):
        rows = []
        for yy in range(y, y + h):
            i = (yy * self.width + x) * 3
            rows.append(self.data[i:i + w * 3])
        return Image(w, h, b"".join(rows))

    @staticmethod
    def from_ppm(blob):
        # P6 header: magic, width, height, maxval, then one whitespace byte.
        fields = []
        pos = 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos) + 1
                continue
            start = pos
            while not blob[pos:pos + 1].isspace():
                pos += 1
            fields.append(blob[start:pos])
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ScenarioFailure("unexpected screenshot format")
        w, h = int(fields[1]), int(fields[2])
        pos += 1
        return Image(w, h, blob[pos:pos + w * h * 3])


class Session:
    """One X server, one home folder, and the program started in them."""

    def __init__(self, valmo, artifacts, name):
        self.valmo = valmo
        self.name = name
        self.artifacts = os.path.join(artifacts, name)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self.home = tempfile.mkdtemp(prefix="valmo-home-")
        self.xvfb = None
        self.display = None
        self.proc = None
        self.shots = 0
        self.last_shot = None
        # Wrong behaviour found on the way that does not stop the scenario;
        # the scenario fails at its end when there is any.
        self.problems = []
        self.log_path = os.path.join(self.artifacts, "status.log")
        self.out_path = os.path.join(self.artifacts, "output.txt")
        self.events_path = os.path.join(self.artifacts, "events.log")
        self._start_x()

    # -- X server ---------------------------------------------------------
    def _start_x(self):
        # Each session takes a display number of its own at random instead of
        # the lowest free one: a server that has just ended elsewhere (another
        # test running at the same time) removes its socket file late, and
        # would remove a new server's socket of the same number with it.
        pick = random.Random(os.urandom(8))
        for _ in range(20):
            number = self._try_x(pick.randrange(100, 30000))
            if number is not None:
                self.display = ":" + number
                return
        raise ScenarioFailure("Xvfb did not start")

    def _try_x(self, display):
        """Starts Xvfb on the display; its number once it accepts clients,
        or None when it ends first (the number is taken)."""
        r, w = os.pipe()
        # -noreset: without it the server starts over whenever its last
        # client leaves, and a program started again right after the one
        # before it ended can be refused while that runs ("could not connect
        # to display").
        xvfb = subprocess.Popen(
            ["Xvfb", ":%d" % display, "-displayfd", str(w), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        end = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > end:
                xvfb.kill()
                xvfb.wait()
                os.close(r)
                raise ScenarioFailure("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.endswith(b"\n"):
            xvfb.wait()
            return None
        self.xvfb = xvfb
        return number.decode().strip()

    def env(self, extra=None):
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.update({"DISPLAY": self.display, "HOME": self.home, "XDG_RUNTIME_DIR": self.home,
                    "VALMO_STATUS_LOG": self.log_path, "LANG": "C.UTF-8"})
        # A sanitizer build: leaks in the desktop libraries are not the
        # program's (CTest sets the same).
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        if extra:
            env.update(extra)
        return env

    # -- the program ------------------------------------------------------
    def start(self, args=("--demo",), extra_env=None):
        out = open(self.out_path, "a")
        self.proc = subprocess.Popen([self.valmo] + list(args), env=self.env(extra_env),
                                     stdout=out, stderr=subprocess.STDOUT, cwd=self.home)
        out.close()
        return self.proc

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def note_event(self, text):
        """Appends one line to the scenario's event log (kept with the
        artifacts, so a failure can be traced back to what led to it)."""
        with open(self.events_path, "a") as f:
            f.write("%.3f %s\n" % (time.monotonic(), text))

    def dump_threads(self):
        """Writes every thread's stack of a running program to the
        artifacts with gdb, when gdb is installed."""
        if not self.running() or not shutil.which("gdb"):
            return None
        path = os.path.join(self.artifacts, "threads.txt")
        try:
            r = subprocess.run(["gdb", "-p", str(self.proc.pid), "-batch", "-nx",
                                "-ex", "thread apply all bt 30"],
                               capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            return None
        with open(path, "wb") as f:
            f.write(r.stdout + r.stderr)
        return path

    def stop(self):
        if self.running():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def close(self):
        self.stop()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioFailure("the program did not end within %d s" % timeout)

    def problem(self, text):
        """Notes wrong behaviour and carries on; the scenario fails at its end."""
        self.problems.append(text)
        print("  PROBLEM: " + text, flush=True)

    def output(self):
        try:
            with open(self.out_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    # -- status texts -----------------------------------------------------
    def status_lines(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_status(self, predicate, timeout, what):
        def found():
            for line in self.status_lines():
                _, _, text = line.partition("\t")
                if predicate(text):
                    return text
            return None
        return wait_for(found, timeout, what)

    def mark_status(self):
        return len(self.status_lines())

    def wait_status_after(self, mark, predicate, timeout, what):
        def found():
            for line in self.status_lines()[mark:]:
                _, _, text = line.partition("\t")
                if predicate(text):
                    return text
            return None
        return wait_for(found, timeout, what)

    # -- xdotool ----------------------------------------------------------
    def xdotool(self, *args, check=True):
        # A search walks the window tree and asks each window for its state;
        # a window destroyed in between (a menu closing) makes xdotool stop
        # with an X error and an empty answer. That is not an answer about
        # the window searched for, so the search is simply asked again.
        for _ in range(10):
            r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(),
                               capture_output=True, text=True, timeout=30)
            if args[0] != "search" or "X Error of failed request" not in r.stderr:
                break
            time.sleep(0.05)
        if check and r.returncode != 0:
            raise ScenarioFailure("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()))
        return r.stdout

    def visible_window(self, title):
        """The id of a visible window with exactly this title, or None."""
        out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % ere_escape(title), check=False)
        ids = [int(x) for x in out.split()]
        return ids[-1] if ids else None

    def find_window(self, title, timeout=30):
        return wait_for(lambda: self.visible_window(title), timeout, "a window titled %r" % title)

    def window_titles(self):
        """Titles of all visible windows (for failure messages)."""
        out = self.xdotool("search", "--onlyvisible", "--name", ".*", check=False)
        titles = []
        for wid in out.split():
            name = self.xdotool("getwindowname", wid, check=False).rstrip("\n")
            if name:
                titles.append(name)
        return titles

    def window_geometry(self, wid):
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def focus(self, wid):
        self.xdotool("windowfocus", "--sync", wid)

    def key(self, wid, *keys):
        self.focus(wid)
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.05)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def park_mouse(self):
        """Moves the pointer to the screen's corner, away from every window."""
        self.xdotool("mousemove", "--sync", 1919, 1199)

    # -- clipboard --------------------------------------------------------
    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env(),
                           capture_output=True, timeout=30)
        return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None

    def set_clipboard(self, text):
        # xclip stays in the background to serve the selection until the
        # program takes it over; it ends with the X server at the latest.
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], env=self.env(), input=text.encode(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def copy_field(self, wid, timeout=30):
        """The whole text of the focused edit of window wid, read through the
        clipboard (select all, copy)."""
        sentinel = "<nothing copied %d>" % time.monotonic_ns()
        self.set_clipboard(sentinel)
        wait_for(lambda: self.clipboard() == sentinel, timeout, "the clipboard to take a marker")
        self.key(wid, "ctrl+a", "ctrl+c")
        return wait_for(lambda: (lambda t: t if t is not None and t != sentinel else None)(self.clipboard()),
                        timeout, "the copied text on the clipboard")

    def clipboard_targets(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], env=self.env(),
                           capture_output=True, timeout=30)
        return r.stdout.decode("utf-8", "replace").split() if r.returncode == 0 else []

    def clipboard_bytes(self, target):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target], env=self.env(),
                           capture_output=True, timeout=30)
        return r.stdout if r.returncode == 0 else None

    def close_window(self, wid):
        """Asks window wid to close as a window manager does (WM_DELETE_WINDOW);
        there is no window manager on this X server."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise ScenarioFailure("cannot open the X display %s" % self.display)
        try:
            ev = Event()
            ev.xclient.type = 33  # ClientMessage
            ev.xclient.window = int(wid)
            ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            ev.xclient.format = 32
            ev.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            ev.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(ev))
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    # -- screenshots ------------------------------------------------------
    def screenshot(self, label, wid=None, keep=True):
        """A screenshot of window wid (default: the whole screen). Kept as
        NN-label.png; with keep False as label.png, overwritten by the next
        shot of that label (for polling)."""
        if keep:
            self.shots += 1
            base = os.path.join(self.artifacts, "%02d-%s" % (self.shots, label))
        else:
            base = os.path.join(self.artifacts, label)
        self.last_shot = base + ".png"
        target = ["-window", str(wid)] if wid else ["-window", "root"]
        subprocess.run(["import", "-display", self.display] + target + [base + ".png"],
                       check=True, timeout=30, capture_output=True)
        blob = subprocess.run(["convert", base + ".png", "ppm:-"], check=True, timeout=30,
                              capture_output=True).stdout
        return Image.from_ppm(blob)
