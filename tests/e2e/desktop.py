"""A private desktop for driving the built tool as a user would.

Every process started here is ended again by Desktop.close(), also when a
check fails or the run is interrupted: each one by its id, and whatever they
left behind through the child-subreaper flag, which makes orphans our
children.
"""

import ctypes
import glob
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display, error, protocol

PR_SET_CHILD_SUBREAPER = 36
SCREEN = "1280x1024x24"


class Failure(Exception):
    """A check of the run did not hold."""


def wait_until(what, probe, timeout, interval=0.1):
    """Polls probe() until it gives something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"gave up after {timeout} s waiting for {what}")
        time.sleep(interval)


class Processes:
    """Starts child processes and ends every one of them, and their leftovers."""

    def __init__(self):
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self._started = []  # (Popen, whether it leads a process group of its own)

    def start(self, args, group=False, **kwargs):
        process = subprocess.Popen(args, process_group=0 if group else None, **kwargs)
        self._started.append((process, group))
        return process

    def close(self):
        for process, group in reversed(self._started):
            self._end(process, group)
        self._started.clear()
        self._end_orphans()

    @staticmethod
    def _end(process, group):
        try:
            if group:
                os.killpg(process.pid, signal.SIGTERM)
            elif process.poll() is None:
                process.terminate()
            process.wait(timeout=3)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=3)

    @staticmethod
    def _end_orphans():
        """Ends what the processes left behind; orphans come to us as they are reparented."""
        deadline = time.monotonic() + 3
        while (children := _children_of(os.getpid())) and time.monotonic() < deadline:
            for pid in children:
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
            time.sleep(0.05)


def _children_of(parent):
    children = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            children.append(int(stat.split("/")[2]))
    return children


class Layout:
    """Places of the controls of a layout file, relative to the window's client area."""

    def __init__(self, path):
        self._places = {}
        stack = []  # (name, left, top) of the open objects
        with open(path, encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if words[:1] == ["object"]:
                    stack.append([words[2], 0, 0])
                elif words[:1] == ["end"] and stack:
                    stack.pop()
                elif words[:1] == ["Bounds"] and stack:
                    left, top, width, height = map(int, words[1:5])
                    stack[-1][1:] = [left, top]
                    x = sum(entry[1] for entry in stack)
                    y = sum(entry[2] for entry in stack)
                    self._places[stack[-1][0]] = (x, y, width, height)

    def centre(self, name):
        x, y, width, height = self._places[name]
        return x + width // 2, y + height // 2


class Desktop:
    """Xvfb on a free display and a session bus, as on a user's desktop, and a
    program directory of its own for the tool. With accessibility, the tool
    publishes its controls on the accessibility bus, which the session bus
    starts on the tool's first call. With a window manager, openbox frames
    the windows as on a user's desktop."""

    def __init__(self, accessibility=False, window_manager=False):
        self.processes = Processes()
        self.dir = tempfile.mkdtemp(prefix="zorvic-e2e-")
        self.keep_dir = False
        self.x = None
        self._logs = []
        try:
            self.env = self._base_env()
            self.env["DISPLAY"] = ":" + self._start_and_read(
                "Xvfb's display number", ["Xvfb", "-displayfd", "{fd}", "-screen", "0", SCREEN, "-nolisten", "tcp"]
            )
            self.x = display.Display(self.env["DISPLAY"])
            # In a process group of its own: the bus launcher and the registry
            # that it activates stay in the group and end with it.
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_and_read(
                "the session bus address",
                ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"],
                group=True,
            )
            if accessibility:
                self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            if window_manager:
                self._start_window_manager()
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.x is not None:
            self.x.close()
        self.processes.close()
        for log in self._logs:
            log.close()
        if self.keep_dir:
            print(f"files of the failed run kept in {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def _base_env(self):
        runtime = self.path("run")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "DBUS_", "AT_SPI"))}
        env.update(XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
        return env

    def _log(self, name):
        log = open(self.path(name), "w")
        self._logs.append(log)
        return log

    def _start_and_read(self, what, args, group=False):
        """Starts a daemon that writes one line to the descriptor put in place
        of {fd} when it is ready, and gives that line."""
        read_end, write_end = os.pipe()
        try:
            name = os.path.basename(args[0])
            self.processes.start(
                [arg.replace("{fd}", str(write_end)) for arg in args],
                group=group,
                pass_fds=[write_end],
                env=self.env,
                stdout=subprocess.DEVNULL,
                stderr=self._log(name + ".log"),
            )
            os.close(write_end)
            write_end = -1
            return _read_line(read_end, 15, what)
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)

    def _start_window_manager(self):
        """Starts openbox and waits until it has taken the screen."""
        openbox = self.processes.start(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL, stderr=self._log("openbox.log")
        )
        supporting = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")

        def running():
            if openbox.poll() is not None:
                raise Failure(f"openbox ended at once:\n{self.read_text('openbox.log')}")
            return self.x.screen().root.get_full_property(supporting, Xatom.WINDOW) is not None

        wait_until("openbox to take the screen", running, 15)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    # --- the tool ---

    def install_tool(self, exe, ini_lines):
        """Copies the executable into the program directory (the tool finds its
        files beside /proc/self/exe, so a symbolic link would not do)."""
        shutil.copy2(exe, self.path("ZorvicRF_setup"))
        os.mkdir(self.path("ports"))
        with open(self.path("ZorvicRF.ini"), "wb") as f:
            f.write(b"".join(line.encode("gbk") + b"\r\n" for line in ini_lines))

    def start_simulator(self, sim, com_name, mode="normal"):
        link = self.path("ports", com_name)
        process = self.processes.start(
            [sim, "--link", link, "--verbose", "--mode", mode],
            stdin=subprocess.DEVNULL,
            stdout=self._log("sim.out"),
            stderr=self._log("sim.err"),
        )
        wait_until("the simulator's port " + link, lambda: os.path.islink(link) or process.poll() is not None, 10)
        if process.poll() is not None:
            raise Failure(f"module_sim ended at once:\n{self.read_text('sim.err')}")
        return process

    def start_tool(self):
        return self.processes.start(
            [self.path("ZorvicRF_setup")],
            cwd=self.dir,
            env=self.env,
            stdout=self._log("tool.out"),
            stderr=self._log("tool.err"),
        )

    def read_text(self, name):
        with open(self.path(name), errors="replace") as f:
            return f.read()

    # --- X ---

    def windows(self):
        """(window, title, pid, viewable, width, height) of every top-level window."""
        self.x.sync()
        found = []
        for window in self._top_levels():
            try:
                title = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"), self.x.intern_atom("UTF8_STRING"))
                pid = window.get_full_property(self.x.intern_atom("_NET_WM_PID"), Xatom.CARDINAL)
                viewable = window.get_attributes().map_state == X.IsViewable
                geometry = window.get_geometry()
            except error.XError:  # the window went away meanwhile
                continue
            text = title.value.decode("utf-8", "replace") if title else ""
            owner = pid.value[0] if pid else None
            found.append((window, text, owner, viewable, geometry.width, geometry.height))
        return found

    def _top_levels(self):
        """The root's children and, under a window manager, the windows it framed."""
        root = self.x.screen().root
        managed = root.get_full_property(self.x.intern_atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        framed = [self.x.create_resource_object("window", wid) for wid in managed.value] if managed else []
        return root.query_tree().children + framed

    def outer_frame(self, window):
        """(x, y, width, height) of the window with the frame the window manager gave it, on the screen."""
        geometry = window.get_geometry()
        origin = self.x.screen().root.translate_coords(window, 0, 0)
        extents = window.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        left, right, top, bottom = extents.value if extents else (0, 0, 0, 0)
        return origin.x - left, origin.y - top, geometry.width + left + right, geometry.height + top + bottom

    def wait_for_window(self, pid, width, height, timeout):
        """The viewable top-level window of process pid with this client size."""
        return self._wait_for_window(
            pid, f"a {width}x{height} window", lambda t, w, h: (w, h) == (width, height), timeout
        )

    def wait_for_titled_window(self, pid, title, timeout):
        """The viewable top-level window of process pid with this title."""
        window, _ = self._wait_for_window(pid, f"the window {title!r}", lambda t, w, h: t == title, timeout)
        return window

    def _wait_for_window(self, pid, what, matches, timeout):
        def probe():
            for window, title, owner, viewable, w, h in self.windows():
                if owner == pid and viewable and matches(title, w, h):
                    return window, title
            return None

        try:
            return wait_until(f"{what} of process {pid}", probe, timeout)
        except Failure as failure:
            listing = "\n".join(f"  {t!r} pid={p} viewable={v} {w}x{h}" for _, t, p, v, w, h in self.windows())
            raise Failure(f"{failure}; windows:\n{listing}") from None

    def wait_until_closed(self, window, timeout):
        """Waits until the window is no longer on the screen."""

        def closed():
            try:
                return window.get_attributes().map_state != X.IsViewable
            except error.XError:
                return True

        wait_until(f"window {window.id:#x} to close", closed, timeout)

    def request_close(self, window):
        """What a window manager sends when the user clicks the close box."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        supported = window.get_wm_protocols() or []
        if delete not in supported:
            raise Failure("the window does not take part in WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])
        )
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def click(self, window, x, y, times=1):
        """Clicks at x, y of the window's client area; times=2 is a double-click."""
        self._xdotool(
            "mousemove", "--window", str(window.id), str(x), str(y), "sleep", "0.1",
            "click", "--repeat", str(times), "--delay", "80", "1",
        )

    def key(self, name):
        """Types a key, such as Tab or Return, into the window that has the focus."""
        self._xdotool("key", name)

    def picture(self, window):
        """The pixels of the window's client area, as it is drawn on the screen."""
        geometry = window.get_geometry()
        return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data

    def press(self, *keys):
        """Presses keys in turn, as xdotool names them, in the focused window."""
        self._xdotool("key", *keys)

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10)

    def screenshot(self, target):
        subprocess.run(["import", "-window", "root", target], env=self.env, check=True, timeout=30)


def _read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure(f"no answer for {what} within {timeout} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise Failure(f"{what}: the process ended before telling")
        data += chunk
    return data.decode().strip()


def gbk_crlf_lines(path):
    """The lines of a GBK text file whose every line ends in CR LF."""
    with open(path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\r\n"):
        raise Failure(f"{os.path.basename(path)} does not end in CR LF")
    if data.count(b"\n") != data.count(b"\r\n"):
        raise Failure(f"{os.path.basename(path)} has a line end that is not CR LF")
    return data.decode("gbk").split("\r\n")[:-1] if data else []
