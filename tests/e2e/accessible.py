"""The tool's window as a screen reader sees it, over AT-SPI."""

import os

from desktop import Failure, wait_until


class AccessibleWindow:
    """The main window's accessible tree: group boxes by caption, their labels and buttons."""

    def __init__(self, env, app_name, title, timeout):
        # pyatspi finds the accessibility bus through the session bus it is given here.
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"):
            os.environ[key] = env[key]
        import pyatspi

        self._pyatspi = pyatspi
        desktop = pyatspi.Registry.getDesktop(0)

        def frame():
            for app in desktop:
                if app is not None and app.name == app_name:
                    for child in app:
                        if child is not None and child.name == title:
                            return app, child
            return None

        self._app, self._frame = wait_until(f"the accessible window {title!r}", frame, timeout)

    def _children(self, parent, role):
        return [c for c in parent if c is not None and c.getRoleName() == role]

    def group(self, caption):
        for panel in self._children(self._frame, "panel"):
            if panel.name == caption:
                return panel
        raise Failure(f"no group box {caption!r} in the accessible tree")

    def labels(self, caption):
        return [label.name for label in self._children(self.group(caption), "label")]

    def label_starting(self, caption, hint):
        """The text of the one label of the group that starts with hint."""
        found = [text for text in self.labels(caption) if text.startswith(hint)]
        if len(found) != 1:
            raise Failure(f"{len(found)} labels starting with {hint!r} in {caption!r}: {self.labels(caption)}")
        return found[0]

    def is_enabled(self, caption, role, name):
        return self._has_state(caption, role, name, self._pyatspi.STATE_ENABLED)

    def is_focused(self, caption, role, name):
        return self._has_state(caption, role, name, self._pyatspi.STATE_FOCUSED)

    def is_showing(self, caption, role, name):
        return self._has_state(caption, role, name, self._pyatspi.STATE_SHOWING)

    def _has_state(self, caption, role, name, state):
        for control in self._children(self.group(caption), role):
            if control.name == name:
                return control.getState().contains(state)
        raise Failure(f"no {role} {name!r} in {caption!r}")

    def radio_items(self, caption, items):
        """(text, checked, focused) of each item of the radio group with these items inside the
        group box caption (the group's own caption is not its accessible name)."""
        checked, focused = self._pyatspi.STATE_CHECKED, self._pyatspi.STATE_FOCUSED
        for panel in self._children(self.group(caption), "panel"):
            buttons = self._children(panel, "radio button")
            if [button.name for button in buttons] == items:
                states = [button.getState() for button in buttons]
                return [(item, state.contains(checked), state.contains(focused)) for item, state in zip(items, states)]
        raise Failure(f"no radio group of {items} in {caption!r}")

    def focused(self, caption):
        """(role, name, description) of the control of the group box that has the focus, if one has."""
        for control in self.group(caption):
            if control is not None and control.getState().contains(self._pyatspi.STATE_FOCUSED):
                return control.getRoleName(), control.name, control.description
        return None

    def multi_line_text(self, caption):
        """The text of the group's one multi-line text box."""
        for box in self._children(self.group(caption), "text"):
            if box.getState().contains(self._pyatspi.STATE_MULTI_LINE):
                return box.queryText().getText(0, -1)
        raise Failure(f"no multi-line text box in {caption!r}")

    def message_box_text(self, title):
        """The text of the application's message box with this title, or None when none is open."""
        for box in self._children(self._app, "alert"):
            if box.name == title and box.getState().contains(self._pyatspi.STATE_SHOWING):
                return "\n".join(label.name for label in self._children(box, "label"))
        return None

    def status_panels(self):
        """The texts of the status bar's panels, from the left."""
        for filler in self._children(self._frame, "filler"):
            return [label.name for label in self._children(filler, "label")]
        raise Failure("no status bar in the accessible tree")
