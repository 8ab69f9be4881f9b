"""End-to-end runs of the built tool under Xvfb, driven as a user drives it.

usage: run_e2e.py {start_and_close,module_session,framed_windows,ticks_under_error_boxes,
                   automatic_sending_on_a_stalled_line,radio_groups_by_keyboard}
                  --exe ZorvicRF_setup --sim module_sim --layout Unit1.layout
                  [--screenshot PNG]

framed_windows and radio_groups_by_keyboard run under a window manager
(openbox); the others on bare X.

Exits 0 when every check holds; otherwise prints what failed, keeps the
run's files and exits 1.
"""

import argparse
import glob
import os
import re
import signal
import subprocess
import sys
import time

import Xlib.X

from desktop import Desktop, Failure, Layout, gbk_crlf_lines, wait_until

TITLE = "Zorvic无线 (ZQ_16R) 模块设置工具 Ver2.1.19.668"
CLIENT_SIZE = (882, 651)
APP_NAME = "ZorvicRF_setup"

VERSION_FRAME = "AA 5D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07"
QUERY_FRAME = "AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18"
FACTORY_FRAME = "AA 5A 00 00 00 00 00 00 00 04 00 64 00 00 00 12 00 7E"

HELP_TITLE = "模块设置接线提示"
HELP_OUTER_SIZE = (529, 499)
EXPLAINER_TITLE = "（ZQ_16R）模块 命令字解析"
ERROR_BOX_TITLE = "Zorvic无线"

READ_GROUP = "模块数据读取"
PORT_GROUP = "端口操作"
LIST_GROUP = "数据列表"
SETUP_GROUP = "模块参数设置"
NODE_ID_FIELD = ("text", SETUP_GROUP, "模块ID仅在部分版本中有效")  # named after its group box
VERSION_HINT = "模块版本号："
VERSION_FAILED = "版本读取失败，模块没有响应(点击红色问号查看硬件连接示意图)"
UNSHOWN_ERROR = "Error not shown, another error report is open: "
FACTORY_SETTINGS = {"模块ID:": "0000", "组网ID:": "0000", "RF Power:": "00(12dbm)", "波特率:": "04(9600bps)", "RF信道:": "64"}

CONFIGURATION = ["[ROZAdado]", "Port=-", "Debug=False", "HardwareMode=0"]

TRAFFIC_LINE = re.compile(r"^\d\d:\d\d:\d\d( Send:|█Rec:)(.*)$")
LOG_LINE = re.compile(r"^\d\d:\d\d:\d\d ")

WINDOW_TIMEOUT = 30  # a sanitizer build starts slowly
REPLY_TIMEOUT = 5
EXIT_TIMEOUT = 10
CLICK_PAUSE = 0.6  # longer than a double-click, so that two clicks stay two
BOX_READING = 1.5  # how long a user leaves an error box open to read it


def start_main_window(desktop, args):
    """Starts the installed tool and finds its main window: (tool, window, its accessible view, a click on one of
    its controls by name)."""
    from accessible import AccessibleWindow

    tool = desktop.start_tool()
    window, title = desktop.wait_for_window(tool.pid, *CLIENT_SIZE, WINDOW_TIMEOUT)
    view = AccessibleWindow(desktop.env, APP_NAME, title, WINDOW_TIMEOUT)
    layout = Layout(args.layout)

    def click(control, times=1):
        desktop.click(window, *layout.centre(control), times)

    return tool, window, view, click


def check(condition, message):
    if not condition:
        raise Failure(message)


def close_as_user(desktop, window, tool):
    desktop.request_close(window)
    try:
        status = tool.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"the tool did not exit within {EXIT_TIMEOUT} s of the close request") from None
    check(status == 0, f"the tool exited with status {status}:\n{desktop.read_text('tool.err')}")


def start_and_close(desktop, args):
    desktop.install_tool(args.exe, ["[ROZAdado]", "Port=-", "Debug=TRUE", "HardwareMode=0"])
    tool = desktop.start_tool()
    window, title = desktop.wait_for_window(tool.pid, *CLIENT_SIZE, WINDOW_TIMEOUT)
    check(title == TITLE, f"window title {title!r}, expected {TITLE!r}")

    screen = desktop.x.screen()
    place = window.get_geometry()
    centred = ((screen.width_in_pixels - CLIENT_SIZE[0]) // 2, (screen.height_in_pixels - CLIENT_SIZE[1]) // 2)
    check(
        abs(place.x - centred[0]) <= 1 and abs(place.y - centred[1]) <= 1,
        f"window at {place.x},{place.y}, not centred at {centred}",
    )

    # A fixed size: the window manager is told the smallest and largest size are both the client size.
    hints = window.get_wm_normal_hints()
    check(
        (hints.min_width, hints.min_height, hints.max_width, hints.max_height) == CLIENT_SIZE * 2,
        f"size hints {hints.min_width}x{hints.min_height} to {hints.max_width}x{hints.max_height}, "
        f"expected fixed {CLIENT_SIZE}",
    )
    check_neither_minimised_nor_maximised(desktop, window, "the main window")

    if args.screenshot:
        desktop.screenshot(args.screenshot)
    close_as_user(desktop, window, tool)

    logs = glob.glob(desktop.path("Log*.log"))
    check(len(logs) == 1, f"expected one log file, found {[os.path.basename(p) for p in logs]}")
    name = os.path.basename(logs[0])
    check(re.fullmatch(r"Log\d{8}-\d{6}\.log", name), f"log file name {name!r}")
    lines = gbk_crlf_lines(logs[0])
    check(len(lines) >= 2, f"log has {len(lines)} lines")
    check(lines[0].endswith("★-----------------系统启动."), f"first log line {lines[0]!r}")
    check(lines[-1].endswith("★系统关闭."), f"last log line {lines[-1]!r}")
    bad = [line for line in lines if not LOG_LINE.match(line)]
    check(not bad, f"log lines without a time in front: {bad}")


def check_neither_minimised_nor_maximised(desktop, window, name):
    """Motif hints: the window offers neither minimising nor maximising."""
    motif = window.get_full_property(desktop.x.intern_atom("_MOTIF_WM_HINTS"), Xlib.X.AnyPropertyType)
    check(motif is not None and motif.value[0] & 1, f"{name} has no Motif function hints")
    functions = motif.value[1]
    check(not functions & (8 | 16), f"the Motif functions {functions:#x} of {name} allow minimise or maximise")


def check_stays_with(desktop, owner, window, name):
    """A modal window is transient for the window it was opened from, so the window manager keeps it with that."""
    transient_for = window.get_wm_transient_for()
    check(
        transient_for is not None and transient_for.id == owner.id,
        f"{name} is transient for {transient_for and hex(transient_for.id)}, not for the main window {owner.id:#x}",
    )
    check_neither_minimised_nor_maximised(desktop, window, name)


class SimulatorTrace:
    """The frames module_sim received (<-) and sent (->), from its --verbose output."""

    def __init__(self, desktop):
        self._desktop = desktop

    def frames(self, direction):
        prefix = direction + " "
        lines = self._desktop.read_text("sim.err").splitlines()
        return [line[len(prefix) :] for line in lines if line.startswith(prefix)]

    def wait_received(self, frame, count):
        wait_until(
            f"module_sim to receive {frame} {count} times",
            lambda: self.frames("<-").count(frame) >= count,
            REPLY_TIMEOUT + count * 2,
        )


def wait_for_labels(view, expected):
    """Waits until every value label of the read group shows its expected text."""

    def shown():
        return {hint: view.label_starting(READ_GROUP, hint) for hint in expected}

    try:
        wait_until("the value labels", lambda: shown() == expected, REPLY_TIMEOUT)
    except Failure as failure:
        raise Failure(f"{failure}: shown {shown()}, expected {expected}") from None


def labels_after_query(version):
    expected = {hint: hint + value for hint, value in FACTORY_SETTINGS.items()}
    expected[VERSION_HINT] = VERSION_HINT + version
    return expected


def checksum_holds(frame_text):
    values = [int(byte, 16) for byte in frame_text.split()]
    return len(values) == 18 and sum(values[:17]) % 256 == values[17]


def module_session(desktop, args):
    desktop.install_tool(args.exe, CONFIGURATION)
    desktop.start_simulator(args.sim, "com3")
    trace = SimulatorTrace(desktop)
    tool, window, view, click = start_main_window(desktop, args)

    click("btn_OpenPort")
    wait_until(
        "the port label to read COM3 已经打开",
        lambda: "COM3 已经打开" in view.labels(PORT_GROUP) and view.is_enabled(READ_GROUP, "push button", "版本读取"),
        REPLY_TIMEOUT,
    )

    click("btn3")
    wait_for_labels(view, {VERSION_HINT: VERSION_HINT + "1.23"})
    click("btn2")
    wait_for_labels(view, labels_after_query("1.23"))

    click("btn6")
    trace.wait_received(FACTORY_FRAME, 1)
    wait_for_labels(view, {hint: hint for hint in [*FACTORY_SETTINGS, VERSION_HINT]})

    click("chk_Auto")
    wait_until("发送 to be disabled", lambda: not view.is_enabled(LIST_GROUP, "push button", "发送"), REPLY_TIMEOUT)
    trace.wait_received(FACTORY_FRAME, 3)  # the button's frame and two automatic sends
    click("chk_Auto")
    wait_until("发送 to be enabled again", lambda: view.is_enabled(LIST_GROUP, "push button", "发送"), REPLY_TIMEOUT)
    wait_for_every_answer(view, trace)

    click("btn2")
    wait_for_labels(view, labels_after_query(""))
    wait_for_every_answer(view, trace)

    click("btn5")
    saved = desktop.path("DataSave.txt")
    wait_until(
        "the status bar to tell where the list was saved",
        lambda: view.status_panels()[5:] == ["数据已经保存在：" + saved],
        REPLY_TIMEOUT,
    )
    shown = view.multi_line_text(LIST_GROUP).split("\n")

    # Enter at the end of the list starts a line the box does not hold yet: saving again writes the same bytes.
    with open(saved, "rb") as f:
        first_save = f.read()
    click("mmo1")
    desktop.press("ctrl+End", "Return")
    os.remove(saved)
    click("btn5")
    wait_until(
        "the list to be saved again",
        lambda: os.path.exists(saved) and os.path.getsize(saved) >= len(first_save),
        REPLY_TIMEOUT,
    )

    if args.screenshot:
        desktop.screenshot(args.screenshot)
    close_as_user(desktop, window, tool)

    with open(saved, "rb") as f:
        second_save = f.read()
    check(second_save == first_save, f"after Enter at the end the save holds {second_save[-40:]!r} at its end")
    lines = gbk_crlf_lines(saved)
    check(lines == shown, f"DataSave.txt holds {lines}, the traffic list showed {shown}")
    check_traffic(lines, trace)


def framed_windows(desktop, args):
    """The main window and the companion windows as a user meets them under a window manager."""
    desktop.install_tool(args.exe, CONFIGURATION)
    desktop.start_simulator(args.sim, "com3", mode="silent")
    tool, window, view, click = start_main_window(desktop, args)
    wait_framed_and_centred(desktop, window, "the main window")

    # The question mark shows once the silent module leaves the version request unanswered.
    click("btn_OpenPort")
    wait_until("the port to open", lambda: view.is_enabled(READ_GROUP, "push button", "版本读取"), REPLY_TIMEOUT)
    click("btn3")
    wait_until("the red question mark", lambda: view.is_showing(READ_GROUP, "label", "？"), REPLY_TIMEOUT)

    def open_help():
        click("lb_Quest")
        help_window = desktop.wait_for_titled_window(tool.pid, HELP_TITLE, WINDOW_TIMEOUT)
        wait_framed_and_centred(desktop, help_window, "the wiring help", HELP_OUTER_SIZE)
        check_stays_with(desktop, window, help_window, "the wiring help")
        return help_window

    def shows(help_window, picture, what):
        wait_until(what, lambda: desktop.picture(help_window) == picture, REPLY_TIMEOUT)

    def new_picture(help_window, unlike, what):
        """The picture the window settles on that differs from unlike: the same in two looks in a row."""
        last = [unlike]

        def settled():
            picture = desktop.picture(help_window)
            found = picture != unlike and picture == last[0] and len(set(picture)) > 2
            last[0] = picture
            return picture if found else None

        return wait_until(what, settled, REPLY_TIMEOUT)

    help_window = open_help()
    diagram = new_picture(help_window, None, "the wiring diagram to be drawn")
    client = help_window.get_geometry()
    middle = (client.width // 2, client.height // 2)

    desktop.click(help_window, *middle)
    photograph = new_picture(help_window, diagram, "a click to bring up the photograph")

    # The close request comes after the clicks, so the window closes only when they are handled.
    time.sleep(CLICK_PAUSE)
    desktop.click(help_window, *middle, times=2)
    desktop.request_close(help_window)
    desktop.wait_until_closed(help_window, REPLY_TIMEOUT)
    help_window = open_help()
    shows(help_window, diagram, "a double-click to swap the pictures once, back to the diagram")
    for picture, what in ((photograph, "the photograph"), (diagram, "the diagram again")):
        time.sleep(CLICK_PAUSE)
        desktop.click(help_window, *middle)
        shows(help_window, picture, f"a separate click to bring up {what}")
    desktop.request_close(help_window)
    desktop.wait_until_closed(help_window, REPLY_TIMEOUT)

    for box in ("eCmd_1", "eCmd_2"):
        time.sleep(CLICK_PAUSE)
        click(box, times=2)
        explainer = desktop.wait_for_titled_window(tool.pid, EXPLAINER_TITLE, WINDOW_TIMEOUT)
        wait_framed_and_centred(desktop, explainer, f"the explainer opened from {box}")
        check_stays_with(desktop, window, explainer, f"the explainer opened from {box}")
        desktop.request_close(explainer)
        desktop.wait_until_closed(explainer, REPLY_TIMEOUT)

    # Enter on the focused 保存 presses it, and the focus stays there.
    time.sleep(CLICK_PAUSE)
    click("eCmd_2")
    desktop.key("Tab")
    wait_until("保存 to take the focus", lambda: view.is_focused(LIST_GROUP, "push button", "保存"), REPLY_TIMEOUT)
    desktop.key("Return")
    saved = desktop.path("DataSave.txt")
    wait_until("Enter on 保存 to save the list", lambda: os.path.exists(saved), REPLY_TIMEOUT)
    check(view.is_focused(LIST_GROUP, "push button", "保存"), "the focus left 保存 on Enter")

    if args.screenshot:
        desktop.screenshot(args.screenshot)
    close_as_user(desktop, window, tool)


def ticks_under_error_boxes(desktop, args):
    """The main window's timer goes on while an error box raised in its own tick is open."""
    desktop.install_tool(args.exe, CONFIGURATION)
    module = desktop.start_simulator(args.sim, "com3", mode="bad")
    tool, window, view, click = start_main_window(desktop, args)

    boxes = ErrorBoxes(desktop, view, tool)

    click("btn_OpenPort")
    wait_until("the port to open", lambda: view.is_enabled(READ_GROUP, "push button", "版本读取"), REPLY_TIMEOUT)

    # The module answers the version request with 0A in its first byte.
    click("btn3")
    box = boxes.wait_for("'0A' is not a valid integer value")
    opened = time.monotonic()
    wait_until(
        "the version request to time out while the box is open",
        lambda: view.status_panels()[5:] == [VERSION_FAILED] and view.is_showing(READ_GROUP, "label", "？"),
        BOX_READING,
    )
    time.sleep(max(0, BOX_READING - (time.monotonic() - opened)))
    check(boxes.open(), "the error box closed by itself")
    boxes.answer(box)

    # A decoded query hides the question mark, which holds automatic sending back.
    click("btn2")
    wait_until("the question mark to go", lambda: not view.is_showing(READ_GROUP, "label", "？"), REPLY_TIMEOUT)

    # The module goes: the line hangs up and the port closes; every automatic send then fails.
    module.terminate()
    module.wait(timeout=EXIT_TIMEOUT)
    wait_until("the port to close", lambda: "端口未打开" in view.labels(PORT_GROUP), REPLY_TIMEOUT)
    click("chk_Auto")
    for _ in range(2):
        boxes.answer_after_a_send_under_it(boxes.wait_for("Port Not Open"), "Port Not Open")
    click("chk_Auto")
    boxes.check_automatic_sending_stops(lambda: view.is_enabled(LIST_GROUP, "push button", "发送"), "Port Not Open")

    if args.screenshot:
        desktop.screenshot(args.screenshot)
    close_as_user(desktop, window, tool)


def automatic_sending_on_a_stalled_line(desktop, args):
    """A line that stops taking data: the first automatic send reports it, the later ones fail at once, and the
    window answers the user in between."""
    desktop.install_tool(args.exe, CONFIGURATION)
    module = desktop.start_simulator(args.sim, "com3")
    trace = SimulatorTrace(desktop)
    tool, window, view, click = start_main_window(desktop, args)
    boxes = ErrorBoxes(desktop, view, tool)

    def send_enabled():
        return view.is_enabled(LIST_GROUP, "push button", "发送")

    click("btn_OpenPort")
    wait_until("the port to open", lambda: view.is_enabled(READ_GROUP, "push button", "版本读取"), REPLY_TIMEOUT)
    click("btn6")  # puts the factory frame in the box that automatic sending sends
    trace.wait_received(FACTORY_FRAME, 1)
    wait_for_every_answer(view, trace)
    shown = view.multi_line_text(LIST_GROUP)

    # The module stops reading and what it has not read fills the line.
    module.send_signal(signal.SIGSTOP)
    try:
        fill_line(desktop.path("ports", "com3"))
        click("chk_Auto")
        stall = "Write to COM3 ({}) timed out: 0 of 18 bytes written".format(desktop.path("ports", "com3"))
        boxes.answer_after_a_send_under_it(boxes.wait_for(stall, timeout=1 + 2.8 + REPLY_TIMEOUT), stall)
        clicked = time.monotonic()
        click("chk_Auto")
        wait_until("the window to take the click on 自动", send_enabled, 1)
        answered = time.monotonic() - clicked
        boxes.check_automatic_sending_stops(send_enabled, stall)
        check(view.multi_line_text(LIST_GROUP) == shown, "a frame the line did not take is in the traffic list")
        print(f"the window took the click on 自动 {answered:.2f} s after it was given")
    finally:
        module.send_signal(signal.SIGCONT)

    if args.screenshot:
        desktop.screenshot(args.screenshot)
    close_as_user(desktop, window, tool)


def fill_line(port):
    """Writes to the port's device until the line takes no more, as the tool does when its far end stops reading.
    The kernel takes a small write where a large one no longer fits, so the writes get smaller down to a byte."""
    device = os.open(port, os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
    size, after_pause = 4096, False
    try:
        while True:
            try:
                os.write(device, b"\x55" * size)
                after_pause = False
            except BlockingIOError:
                if size > 1:
                    size //= 16
                elif after_pause:
                    return
                else:
                    # The kernel moves what was written on a moment later, which makes room again.
                    time.sleep(0.1)
                    after_pause = True
    finally:
        os.close(device)


class ErrorBoxes:
    """The tool's error boxes as a user meets them: one at a time, answered with Enter."""

    def __init__(self, desktop, view, tool):
        self._desktop, self._view, self._tool = desktop, view, tool

    def wait_for(self, text, timeout=REPLY_TIMEOUT):
        box = self._desktop.wait_for_titled_window(self._tool.pid, ERROR_BOX_TITLE, timeout)
        wait_until(
            f"the error box to read {text!r}",
            lambda: self._view.message_box_text(ERROR_BOX_TITLE) == text,
            REPLY_TIMEOUT,
        )
        return box

    def open(self):
        return any(
            t == ERROR_BOX_TITLE and p == self._tool.pid and v for _, t, p, v, _, _ in self._desktop.windows()
        )

    def answer(self, box):
        self._desktop.key("Return")
        self._desktop.wait_until_closed(box, REPLY_TIMEOUT)

    def unshown(self, error):
        """How many times the error went to standard error because a box was open."""
        return self._desktop.read_text("tool.err").count(UNSHOWN_ERROR + error)

    def answer_after_a_send_under_it(self, box, error):
        """The user reads the box; the automatic sends go on under it, failing at their own pace, and answering
        a moment after one of them leaves time before the next."""
        tried = self.unshown(error)
        wait_until("an automatic send to fail while the box is open", lambda: self.unshown(error) > tried, 3)
        time.sleep(0.3)
        self.answer(box)

    def check_automatic_sending_stops(self, send_enabled, error):
        """Once 自动 is unticked: 发送 comes back, and neither a box nor an error follows."""
        wait_until("automatic sending to stop", send_enabled, REPLY_TIMEOUT)
        stopped = self.unshown(error)
        time.sleep(3)
        check(not self.open(), "an error box came after automatic sending was turned off")
        check(self.unshown(error) == stopped, "automatic sends went on after it was turned off")


BAUDS = ["600", "1200", "2400", "4800", "9600", "19200", "38400"]
FLOW_MODES = ["模式A", "模式B"]


def radio_groups_by_keyboard(desktop, args):
    """Each radio group is one stop of Tab and Shift+Tab, entered on its checked item; the arrows choose."""
    desktop.install_tool(args.exe, CONFIGURATION)
    tool, window, view, click = start_main_window(desktop, args)
    wait_framed_and_centred(desktop, window, "the main window")

    def expect(key, items, chosen, focused=True):
        """After the key, the item chosen is checked and, with focused, has the focus ring."""
        if key:
            desktop.key(key)
        wanted = [(item, item == chosen, focused and item == chosen) for item in items]
        try:
            wait_until(f"{chosen} after {key}", lambda: view.radio_items(PORT_GROUP, items) == wanted, REPLY_TIMEOUT)
        except Failure as failure:
            raise Failure(f"{failure}: the items stand {view.radio_items(PORT_GROUP, items)}") from None

    def port_list_focused():
        focused = view.focused(PORT_GROUP)
        return focused is not None and focused[0] == "list"

    click("lst1")
    wait_until("the port list to take the focus", port_list_focused, REPLY_TIMEOUT)
    expect(None, BAUDS, "9600", focused=False)
    expect("Tab", BAUDS, "9600")
    steps = [("Down", "19200"), ("Down", "38400"), ("Down", "600"), ("Up", "38400"), ("Left", "19200")]
    steps += [("Up", "9600"), ("Up", "4800"), ("Right", "9600")]
    for key, chosen in steps:
        expect(key, BAUDS, chosen)
    expect("Tab", FLOW_MODES, "模式A")
    expect("Down", FLOW_MODES, "模式B")
    expect("Down", FLOW_MODES, "模式A")
    expect("Right", FLOW_MODES, "模式B")
    expect("shift+Tab", BAUDS, "9600")
    expect("shift+Tab", BAUDS, "9600", focused=False)
    check(port_list_focused(), "Shift+Tab from the baud group did not go back to the port list")
    expect("Tab", BAUDS, "9600")
    expect("Tab", FLOW_MODES, "模式B")
    expect("Up", FLOW_MODES, "模式A")

    # Past the two groups the walk goes on as before, to the first enabled control of the settings,
    # and Shift+Tab from there comes back on the checked first item, not on the last.
    desktop.key("Tab")
    try:
        field_focused = lambda: view.focused(SETUP_GROUP) == NODE_ID_FIELD  # noqa: E731
        wait_until("the module ID field to take the focus", field_focused, REPLY_TIMEOUT)
    except Failure as failure:
        raise Failure(f"{failure}: {view.focused(SETUP_GROUP)} has it") from None
    expect(None, FLOW_MODES, "模式A", focused=False)
    expect("shift+Tab", FLOW_MODES, "模式A")

    if args.screenshot:
        desktop.screenshot(args.screenshot)
    close_as_user(desktop, window, tool)


def wait_framed_and_centred(desktop, window, name, outer_size=None):
    """Waits until the window manager has framed the window and the frame (of
    outer_size, when given) stands in the middle of the screen, within a
    pixel: the frame comes a moment after the window, and so do the size and
    place that count it."""
    screen = desktop.x.screen()

    def placed():
        x, y, width, height = desktop.outer_frame(window)
        client = window.get_geometry()
        centred = ((screen.width_in_pixels - width) // 2, (screen.height_in_pixels - height) // 2)
        return (
            (width, height) != (client.width, client.height)
            and outer_size in (None, (width, height))
            and abs(x - centred[0]) <= 1
            and abs(y - centred[1]) <= 1
        )

    try:
        wait_until(f"{name} to be framed and centred", placed, REPLY_TIMEOUT)
    except Failure as failure:
        x, y, width, height = desktop.outer_frame(window)
        expected = f" of {outer_size[0]}x{outer_size[1]}" if outer_size else ""
        raise Failure(
            f"{failure}: its {width}x{height} frame is at {x},{y}; expected a frame{expected} centred "
            f"on the {screen.width_in_pixels}x{screen.height_in_pixels} screen"
        ) from None


def wait_for_every_answer(view, trace):
    """Waits until the traffic list shows a reply line for every answer module_sim sent."""

    def settled():
        answers = len(trace.frames("->"))
        shown = view.multi_line_text(LIST_GROUP).count("█Rec:")
        return answers == len(trace.frames("<-")) and shown == answers

    wait_until("a reply line for every answer", settled, REPLY_TIMEOUT)


def check_traffic(lines, trace):
    parsed = [TRAFFIC_LINE.match(line) for line in lines]
    bad = [line for line, match in zip(lines, parsed) if not match]
    check(not bad, f"DataSave.txt lines of no known form: {bad}")
    kinds = [match.group(1) for match in parsed]
    sent = [match.group(2) for match in parsed if match.group(1) == " Send:"]
    received = [match.group(2) for match in parsed if match.group(1) == "█Rec:"]

    check(kinds == [" Send:", "█Rec:"] * (len(lines) // 2), f"sends and replies do not alternate: {lines}")
    got = trace.frames("<-")
    check(sent == got, f"frames saved as sent {sent} differ from those module_sim got {got}")
    replies = [frame + " " for frame in trace.frames("->")]
    check(received == replies, f"replies saved {received} differ from those module_sim sent {replies}")

    automatic = len(sent) - 4
    check(
        sent == [VERSION_FRAME, QUERY_FRAME] + [FACTORY_FRAME] * (1 + automatic) + [QUERY_FRAME] and automatic >= 2,
        f"sent frames {sent}",
    )
    check(received[0] == "01 02 03 ", f"version answer {received[0]!r}")
    for answer in (received[1], received[-1]):
        check(answer.startswith("AA 5C ") and checksum_holds(answer), f"query answer {answer!r}")
    for answer in received[2:-1]:
        check(answer.startswith("AA 5B ") and checksum_holds(answer), f"answer to the factory frame {answer!r}")


CASES = {
    "start_and_close": (start_and_close, False, False),
    "module_session": (module_session, True, False),
    "framed_windows": (framed_windows, True, True),
    "ticks_under_error_boxes": (ticks_under_error_boxes, True, False),
    "automatic_sending_on_a_stalled_line": (automatic_sending_on_a_stalled_line, True, False),
    "radio_groups_by_keyboard": (radio_groups_by_keyboard, True, True),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    run, accessibility, window_manager = CASES[args.case]

    def interrupted(signum, _frame):
        raise SystemExit(f"interrupted by signal {signum}")

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, interrupted)

    desktop = Desktop(accessibility, window_manager)
    try:
        run(desktop, args)
    except Failure as failure:
        print(f"FAIL {args.case}: {failure}")
        desktop.keep_dir = True
        for name in ("tool.err", "sim.err"):
            if os.path.exists(desktop.path(name)):
                print(f"--- end of {name}:", *desktop.read_text(name).splitlines()[-20:], sep="\n")
        try:
            desktop.screenshot(desktop.path("failure.png"))
        except Exception as error:
            print(f"no screenshot: {error}")
        return 1
    finally:
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)  # let the cleanup finish
        desktop.close()
    print(f"PASS {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
