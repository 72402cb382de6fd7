#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the editor fuzzer's seeds into tests/fuzz/seeds/editor/.

Each seed is a script of actions, encoded as EditorFuzzer.cpp reads them with
FuzzedDataProvider: every value it takes comes off the end of the input, so
the values are collected in the order the fuzzer takes them and the bytes
reversed at the end. Keep the action numbers here in step with the fuzzer's.
"""

import os
import sys

# Action numbers, as the fuzzer's switch has them.
MOUSE, DRAG, HOVER, KEY, FOCUS, RESIZE, PARAMETER, STATE, BLOCK, REFRESH, ACCESSIBILITY, PREPARE, REOPEN = (
    0, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15)

KEYS = ["tab", "left", "right", "up", "down", "home", "end", "+", "-", "=", "space", "return", "escape",
        "pageup", "pagedown", "a"]

ROOT, SCALE, LAYOUT = 0, 1, 2
BUTTONS_PER_ROW = [12, 14, 3]


class Script:
    def __init__(self):
        self.taken = []

    def integer(self, value, low, high):
        """A value ConsumeIntegralInRange<T> (low, high) returns."""
        assert low <= value <= high
        span, offset, count = high - low, 0, 0
        while offset < 64 and (span >> offset) > 0:
            offset += 8
            count += 1
        self.taken += list((value - low).to_bytes(count, "big")) if count else []
        return self

    def boolean(self, value):
        self.taken.append(1 if value else 0)
        return self

    def probability(self, p):
        """ConsumeProbability<float>: four bytes."""
        self.taken += list(round(p * 0xFFFFFFFF).to_bytes(4, "big"))
        return self

    def probability64(self, p):
        """ConsumeProbability<double>: eight bytes."""
        self.taken += list(round(p * 0xFFFFFFFFFFFFFFFF).to_bytes(8, "big"))
        return self

    def action(self, number):
        return self.integer(number, 0, 15)

    # Where the mouse goes (pickPoint).
    def on_key(self, note, x=0.5, y=0.8):
        return self.integer(0, 0, 5).integer(note, 48, 83).probability(x).probability(y)

    def on_button(self, row, index):
        return self.integer(1, 0, 5).integer(row, 0, 2).integer(index, 0, BUTTONS_PER_ROW[row] - 1) \
            .probability(0.5).probability(0.5)

    def on_stepper(self, plus):
        return self.integer(2, 0, 5).boolean(not plus).probability(0.5).probability(0.5)

    def on_corner(self, dx=0.0, dy=0.0):
        # ConsumeFloatingPointInRange<float> (-8, 24): the lower end plus a probability of the span.
        return self.integer(3, 0, 5).probability((dx + 8) / 32).probability((dy + 8) / 32)

    def on_custom(self, which):
        # 0 the switch, 1 the library's list, 2 to 13 the notes from the root up.
        return self.integer(4, 0, 5).integer(which, 0, 13).probability(0.5).probability(0.5)

    def anywhere(self, x, y):
        return self.integer(5, 0, 5).probability(x).probability(y)

    def left(self):
        return self.integer(2, 0, 7)

    def right(self):
        return self.integer(0, 0, 7)

    # Actions.
    def press(self, where, button="left"):
        self.action(MOUSE)
        where(self)
        return self.left() if button == "left" else self.right()

    def release(self, where):
        self.action(HOVER)
        where(self)
        return self

    def click(self, where):
        return self.press(where).release(where)

    def drag(self, points):
        self.action(DRAG).left().integer(len(points), 1, 8)
        for where in points:
            where(self)
        return self

    def key(self, name, shift=False):
        return self.action(KEY).integer(KEYS.index(name), 0, len(KEYS) - 1).integer(0 if shift else 7, 0, 7)

    def focus(self):
        return self.action(FOCUS).integer(0, 0, 2)

    def resize(self, width, how=0, height=0):
        self.action(RESIZE)
        if 463 <= width <= 1242:
            self.boolean(False).integer(width, 463, 1242)
        else:
            self.boolean(True).integer(width, 1, 1560)
        self.integer(how, 0, 2)
        if how > 0:
            self.integer(height, 1, 1160)
        return self

    def parameter(self, index, value, how=2):
        return self.action(PARAMETER).integer(index, 0, 15).integer(2, 0, 3).probability(value).integer(how, 0, 2)

    def parameter_beyond(self, index, value, how=0):
        # ConsumeFloatingPointInRange<float> (-2, 3): the lower end plus a probability of the span.
        return self.action(PARAMETER).integer(index, 0, 15).integer(1, 0, 3).probability((value + 2) / 5) \
            .integer(how, 0, 2)

    def prepare(self):
        return self.action(PREPARE)

    def state_with_width(self, width):
        # The current state, its width replaced from the table of widths, parameter 0 set to 0.
        widths = [0, -1, 464, 465, 620, 1240, 1241, 100000, -2 ** 31]
        return self.action(STATE).boolean(False).integer(0, 0, 3).boolean(True) \
            .integer(widths.index(width), 0, len(widths) - 1).integer(0, 0, 15).probability64(0.5)

    def block(self, samples=256, notes=()):
        self.action(BLOCK).boolean(False).integer(samples, 0, 1024).integer(len(notes), 0, 4)
        for kind, key in notes:
            # kind: 0 note-on, 2 note-off, 4 All Notes Off; all on channel 1 at the block's start.
            self.integer(1, 0, 7).integer(key, 46, 85).integer(0, 0, max(0, samples - 1)).integer(kind, 0, 4)
            if kind == 0:
                self.integer(100, 1, 127)
            elif kind == 4:
                self.boolean(True)
        return self.integer(1, 0, 5)

    def refresh(self, paint=True):
        return self.action(REFRESH).boolean(paint)

    def reopen(self):
        return self.action(REOPEN).integer(0, 0, 3)

    def bytes(self):
        return bytes(reversed(self.taken))


def key_point(note):
    return lambda s: s.on_key(note)


def button(row, index):
    return lambda s: s.on_button(row, index)


def stepper(plus):
    return lambda s: s.on_stepper(plus)


def custom(which):
    return lambda s: s.on_custom(which)


def seeds():
    every_button = Script()
    for row, count in enumerate(BUTTONS_PER_ROW):
        for index in range(count):
            every_button.click(button(row, index)).block().refresh(paint=index == 0)
    for plus in (True, True, True, True, False, False, False, False, False, False, False):
        every_button.click(stepper(plus)).block()
    yield "click-every-button", every_button

    # The switch on, every note off and on again, the switch off; the list
    # opened, and closed by a click outside it.
    notes = Script().click(custom(0)).block().refresh()
    for which in list(range(3, 14)) * 2:
        notes.click(custom(which)).block(64).refresh(paint=which == 3)
    notes.click(custom(2)).click(custom(0)).block().refresh()
    notes.click(custom(1)).refresh().click(lambda s: s.anywhere(0.02, 0.02)).refresh()
    notes.click(button(SCALE, 4)).block().refresh()
    yield "custom-scale-notes", notes

    drag = Script().press(key_point(48)).block()
    for first in range(49, 84, 7):
        drag.drag([key_point(note) for note in range(first, min(first + 7, 84))]).block().refresh()
    drag.drag([lambda s: s.anywhere(0.5, 0.95)]).block().release(lambda s: s.anywhere(0.5, 0.95)).block()
    yield "drag-across-the-keyboard", drag

    tab = Script().focus()
    for _ in range(40):
        tab.key("tab").key("space").block(64)
    for name in ("right", "left", "down", "up", "home", "end", "+", "-", "=", "return"):
        tab.key(name).key(name).block(64)
    for _ in range(40):
        tab.key("tab", shift=True).key("return").block(64)
    yield "tab-through-every-control", tab

    keys = Script().focus()
    for name in KEYS:
        for _ in range(3):
            keys.key(name).block(64).refresh(paint=False)
    yield "every-key", keys

    resize = Script()
    for width, how, height in ((300, 0, 0), (465, 0, 0), (1240, 0, 0), (1560, 1, 1160), (1, 1, 1), (463, 2, 300),
                               (1242, 2, 1100), (700, 1, 900), (930, 2, 897)):
        resize.resize(width, how, height).refresh()
    resize.press(lambda s: s.on_corner(0, 0)).drag([lambda s: s.on_corner(20, 20), lambda s: s.anywhere(0.0, 0.0)]) \
        .release(lambda s: s.anywhere(0.0, 0.0)).refresh()
    yield "resize-beyond-the-limits", resize

    host = Script().press(key_point(60)).block()
    for index, value in ((0, 0.3), (1, 1.0), (2, 0.5), (3, 0.0), (3, 1.0), (2, 1.0), (4, 1.0), (9, 1.0), (10, 0.0),
                         (15, 1.0), (4, 0.0)):
        host.parameter(index, value).block().parameter(index, value, how=0).block()
    for width in (100000, 0, -1, 1241, 465):
        host.state_with_width(width).block().refresh()
    host.release(key_point(60)).block()
    yield "host-settings-and-states-while-a-key-is-held", host

    shared = Script().press(key_point(64)).block(notes=[(0, 64)]).block(notes=[(2, 64)]) \
        .drag([key_point(65)]).block(notes=[(4, 60)]).release(key_point(65)).block()
    shared.press(key_point(67)).reopen().block().press(key_point(69)).block().release(key_point(69))
    yield "host-keys-on-the-mouse-channel-and-a-reopened-window", shared

    # A host that sets toggles beyond their range without telling anyone, and
    # prepares again while a click and its own key hold notes.
    beyond = Script().click(custom(0)).block().press(key_point(60)).block(notes=[(0, 62)])
    for index, value in ((4, 3.0), (6, -2.0), (9, 2.0)):
        beyond.parameter_beyond(index, value).block().refresh()
    beyond.prepare().block().release(key_point(60)).block(notes=[(2, 62)]).prepare().block()
    yield "toggles-beyond-their-range-and-a-host-that-prepares-again", beyond


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "editor")
    os.makedirs(folder, exist_ok=True)
    for name, script in seeds():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(script.bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
