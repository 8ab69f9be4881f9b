"""Start-up cost, memory and receive cost of the tool beside a bare Qt window
and the serial terminals CuteCom and GTKTerm, side by side in one run under
Xvfb. Run through bench/compare.sh, which builds what it needs first.

Figures are CPU time (user + system, all threads, from /proc/PID/task/*/
schedstat), not wall time, so that other work on the machine changes them
little. Each start is repeated; the median and the range are given.

  start-up: CPU in the first 3 s after start and RSS at 3 s; for the tool
            also the time from the splash to the main window on screen.
            Two bare windows: the plain one of 50 buttons, and one like the
            main window (its client size, 50 buttons with its Chinese texts
            in the Song font the tool substitutes).
  receive:  every receiver gets the same stream, 38400 bit/s in 10 ms
            chunks, on a pty of its own; CPU per byte in every minute.
  callgrind (--callgrind): instructions per traffic line added after a short
            and after a long list (as long as ten minutes of the stream
            make it), which repeat from run to run where CPU time does not.
"""

import argparse
import os
import random
import shutil
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from desktop import Desktop, Layout, wait_until  # noqa: E402

MAIN_WINDOW_SIZE = (882, 651)
START_SECONDS = 3.0
BYTES_PER_SECOND = 3840  # 38400 bit/s, 10 bits a byte
CHUNK_SECONDS = 0.01
LINE_BYTES = 64
PLAIN_WINDOW = "bare Qt window"
SONG_WINDOW = "bare, tool's size+font"


def cpu_ns(pid):
    """CPU time of every thread of a process so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass  # the thread ended meanwhile
    return total


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def holds_open(pid, path):
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                return True
        except OSError:
            pass
    return False


class Pty:
    """The far end of a receiver's port: the benchmark writes to the master."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)
        os.set_blocking(self.master, False)
        self.accepted = 0
        self.refused = 0

    def send(self, chunk):
        try:
            put = os.write(self.master, chunk)
        except BlockingIOError:
            put = 0
        self.accepted += put
        self.refused += len(chunk) - put
        try:  # whatever comes back (an echo, a reply) is dropped
            while os.read(self.master, 4096):
                pass
        except (BlockingIOError, OSError):
            pass

    def close(self):
        os.close(self.master)


# GTKTerm's own defaults; without the file its first start opens a dialog.
GTKTERM_CONFIG = """[default]
port\t= /dev/ttyS0
speed\t= 38400
bits\t= 8
stopbits\t= 1
parity\t= none
flow\t= none
wait_delay\t= 0
wait_char\t= -1
rs485_rts_time_before_tx\t= 30
rs485_rts_time_after_tx\t= 30
echo\t= False
crlfauto\t= False
timestamp\t= False
font\t= "Monospace 12"
term_block_cursor\t= True
term_rows\t= 80
term_columns\t= 25
term_scrollback\t= 10000
term_visual_bell\t= True
"""


class Programs:
    """How to start each compared program on the private desktop."""

    def __init__(self, desktop, args):
        self.desktop = desktop
        self.args = args
        self.home = desktop.path("home")
        os.makedirs(os.path.join(self.home, ".config"), exist_ok=True)
        with open(os.path.join(self.home, ".config", ".gtktermrc"), "w") as f:
            f.write(GTKTERM_CONFIG)

    def env(self, shim=False):
        env = dict(self.desktop.env, HOME=self.home)
        if shim:
            env["LD_PRELOAD"] = self.args.shim
        return env

    def start(self, args, shim=False, cwd=None):
        return self.desktop.processes.start(
            args, env=self.env(shim), cwd=cwd or self.home, stdout=subprocess_devnull(), stderr=subprocess_devnull()
        )

    def install_tool(self, label, exe, port=None):
        """A program directory of its own: the tool keeps its files beside itself."""
        directory = self.desktop.path("tool-" + label)
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(os.path.join(directory, "ports"))
        shutil.copy2(exe, os.path.join(directory, "ZorvicRF_setup"))
        with open(os.path.join(directory, "ZorvicRF.ini"), "wb") as f:
            f.write("[ROZAdado]\r\nPort=-\r\nDebug=False\r\nHardwareMode=0\r\n".encode("gbk"))
        if port:
            os.symlink(port, os.path.join(directory, "ports", "com3"))
        return directory

    def start_tool(self, label, exe, port=None):
        directory = self.install_tool(label, exe, port)
        return self.start([os.path.join(directory, "ZorvicRF_setup")], cwd=directory)

    def start_gtkterm(self, port):
        return self.start(["gtkterm", "--port", port, "--speed", "38400"], shim=True)


def subprocess_devnull():
    return open(os.devnull, "w")


def end(process):
    process.terminate()
    try:
        process.wait(timeout=5)
    except Exception:
        process.kill()
        process.wait()


def tool_window_times(desktop, pid, started, until):
    """Seconds from start to the first window of pid on screen, and to the main window."""
    first = main = None
    while time.monotonic() < until and main is None:
        now = time.monotonic() - started
        for _, _, owner, viewable, width, height in desktop.windows():
            if owner == pid and viewable:
                first = first if first is not None else now
                if (width, height) == MAIN_WINDOW_SIZE:
                    main = now
        time.sleep(0.002)
    return first, main


def measure_start(desktop, programs, name, launch):
    pty = Pty()
    started = time.monotonic()
    process = launch(pty.path)
    until = started + START_SECONDS
    splash_to_main = None
    if name.startswith("tool"):
        first, main = tool_window_times(desktop, process.pid, started, until)
        if first is not None and main is not None:
            splash_to_main = (main - first) * 1000
    time.sleep(max(0.0, until - time.monotonic()))
    figures = (cpu_ns(process.pid) / 1e6, rss_kb(process.pid) / 1024, splash_to_main)
    end(process)
    pty.close()
    return figures


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return f"{statistics.median(values):7.1f} ({min(values):.1f}-{max(values):.1f})"


def start_up(desktop, programs, args):
    launchers = {
        PLAIN_WINDOW: lambda port: programs.start([args.bare]),
        SONG_WINDOW: lambda port: programs.start([args.bare_song]),
    }
    for label, exe in args.tool:
        launchers[f"tool {label}"] = lambda port, label=label, exe=exe: programs.start_tool(label, exe)
    if shutil.which("cutecom"):
        launchers["CuteCom"] = lambda port: programs.start(["cutecom"])
    if shutil.which("gtkterm"):
        launchers["GTKTerm"] = programs.start_gtkterm
    results = {name: [] for name in launchers}
    for _ in range(args.starts):  # interleaved, so that a busy moment touches all alike
        for name, launch in launchers.items():
            results[name].append(measure_start(desktop, programs, name, launch))

    print(f"\nStart-up, {args.starts} starts each: median (range)")
    print(f"{'program':24} {'CPU ms in 3 s':>24} {'RSS MB at 3 s':>24} {'splash to main ms':>24}")
    medians = {}
    for name, runs in results.items():
        cpu, rss, shown = zip(*runs)
        medians[name] = (statistics.median(cpu), statistics.median(rss))
        print(f"{name:24} {spread(cpu):>24} {spread(rss):>24} {spread(shown):>24}")
    for label, _ in args.tool:
        cpu, rss = medians[f"tool {label}"]
        for other in (PLAIN_WINDOW, SONG_WINDOW, "CuteCom"):
            if other in medians:
                print(
                    f"tool {label} / {other}: CPU {cpu / medians[other][0]:.2f}x, RSS {rss / medians[other][1]:.2f}x"
                )


def stream(seed):
    """Printable lines, the same for every receiver."""
    rng = random.Random(seed)
    while True:
        line = bytes(rng.randrange(0x21, 0x7F) for _ in range(LINE_BYTES - 2)) + b"\r\n"
        yield from line


def receive(desktop, programs, args):
    receivers = {}  # name: (process, pty)
    layout = Layout(args.layout)
    for label, exe in args.tool:
        pty = Pty()
        process = programs.start_tool(label, exe, pty.path)
        window, _ = desktop.wait_for_window(process.pid, *MAIN_WINDOW_SIZE, 30)
        desktop.click(window, *layout.centre("btn_OpenPort"))
        receivers[f"tool {label}"] = (process, pty)
    if shutil.which("gtkterm"):
        pty = Pty()
        receivers["GTKTerm"] = (programs.start_gtkterm(pty.path), pty)
    for name, (process, pty) in receivers.items():
        wait_until(f"{name} to open its port", lambda: holds_open(process.pid, pty.path), 30)
    time.sleep(2)  # start-up settles

    source = stream(1)
    minutes = []  # per minute: {name: (cpu ms, bytes, rss MB)}
    start = time.monotonic()
    sent = 0
    mark = {name: (cpu_ns(p.pid), pty.accepted) for name, (p, pty) in receivers.items()}
    next_minute = start + 60
    while len(minutes) < args.minutes:
        now = time.monotonic()
        owed = int((now - start) * BYTES_PER_SECOND) - sent
        if owed > 0:
            chunk = bytes(next(source) for _ in range(owed))
            for _, pty in receivers.values():
                pty.send(chunk)
            sent += owed
        if now >= next_minute:
            row = {}
            for name, (process, pty) in receivers.items():
                cpu, accepted = cpu_ns(process.pid), pty.accepted
                row[name] = ((cpu - mark[name][0]) / 1e6, accepted - mark[name][1], rss_kb(process.pid) / 1024)
                mark[name] = (cpu, accepted)
            minutes.append(row)
            cells = "  ".join(f"{n}: {c / b * 1e3:.2f} us/B {c / 600:.2f}% {r:.0f} MB" for n, (c, b, r) in row.items())
            print(f"minute {len(minutes):2}: {cells}", flush=True)
            next_minute += 60
        time.sleep(max(0.0, CHUNK_SECONDS - (time.monotonic() - now)))

    print(f"\nReceive, {args.minutes} min at 38400 bit/s: CPU per byte, % of a core, RSS at the minute's end")
    first, last = minutes[0], minutes[-1]
    for name, (_, pty) in receivers.items():
        (c1, b1, r1), (cn, bn, rn) = first[name], last[name]
        print(
            f"{name:16} first minute {c1 / b1 * 1e3:6.2f} us/B {c1 / 600:5.2f}% {r1:5.1f} MB   "
            f"last minute {cn / bn * 1e3:6.2f} us/B {cn / 600:5.2f}% {rn:5.1f} MB   "
            f"last/first {cn / bn / (c1 / b1):.2f}   bytes not taken {pty.refused}"
        )
    if "GTKTerm" in receivers:
        (g1, gb1, _), (gn, gbn, _) = first["GTKTerm"], last["GTKTerm"]
        for label, _ in args.tool:
            (c1, b1, _), (cn, bn, _) = first[f"tool {label}"], last[f"tool {label}"]
            print(f"tool {label} / GTKTerm: first minute {c1 / b1 / (g1 / gb1):.2f}x, last {cn / bn / (gn / gbn):.2f}x")
    for process, pty in receivers.values():
        end(process)
        pty.close()


TRAFFIC_LINES_SHORT = 500
TRAFFIC_LINES_LONG = 10 * 60 * BYTES_PER_SECOND // 256  # a line per 256 bytes
TRAFFIC_LINES_MEASURED = 200


def traffic_list_counts(args):
    def run(before):
        return subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--toggle-collect=*AddMeasuredLines*", "--callgrind-out-file=/dev/null"]
            + [args.traffic_list, str(before), str(TRAFFIC_LINES_MEASURED)],
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )

    runs = {before: run(before) for before in (TRAFFIC_LINES_SHORT, TRAFFIC_LINES_LONG)}
    per_line = {}
    for before, process in runs.items():
        _, err = process.communicate()
        collected = re.search(r"Collected : (\d+)", err)
        if process.returncode != 0 or not collected:
            raise RuntimeError(f"callgrind run after {before} lines failed:\n{err}")
        per_line[before] = int(collected.group(1)) / TRAFFIC_LINES_MEASURED
    short, long = per_line[TRAFFIC_LINES_SHORT], per_line[TRAFFIC_LINES_LONG]
    print(f"\nTraffic list, instructions per line added (callgrind, {TRAFFIC_LINES_MEASURED} lines)")
    print(f"after {TRAFFIC_LINES_SHORT} lines: {short:,.0f}   after {TRAFFIC_LINES_LONG} lines: {long:,.0f}")
    print(f"long / short: {long / short:.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bare", required=True, help="the bare Qt window program")
    parser.add_argument(
        "--bare-song", required=True, help="the bare Qt window of the main window's size, texts and font"
    )
    parser.add_argument("--shim", required=True, help="the modem-line shim for the terminals")
    parser.add_argument("--layout", required=True, help="the main window's layout, to find the open button")
    parser.add_argument(
        "--tool", action="append", metavar="LABEL=EXE", help="a build of the tool to measure (repeatable)"
    )
    parser.add_argument("--starts", type=int, default=5, help="starts of each program (default 5)")
    parser.add_argument("--minutes", type=int, default=10, help="minutes of input; 0 skips the receive part")
    parser.add_argument("--traffic-list", help="bench_traffic_list, to count its instructions under callgrind")
    args = parser.parse_args()
    args.tool = [(label, os.path.abspath(exe)) for label, exe in (entry.split("=", 1) for entry in args.tool or [])]
    args.bare, args.bare_song = os.path.abspath(args.bare), os.path.abspath(args.bare_song)
    args.shim = os.path.abspath(args.shim)
    if args.traffic_list:
        args.traffic_list = os.path.abspath(args.traffic_list)
    if args.traffic_list:
        traffic_list_counts(args)
    desktop = Desktop()
    try:
        programs = Programs(desktop, args)
        if args.starts > 0:
            start_up(desktop, programs, args)
        if args.minutes > 0:
            receive(desktop, programs, args)
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
