#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ardour 7's GUI opens Tonvale's VST3 and LV2 windows; a click on DORIAN in
each lights it, and Ardour then holds Dorian for the plug-in.

usage: ardour_gui.py VST3_BUNDLE LV2_BUNDLE   (on a display: scripts/with-xvfb.sh)

ardour7-lua makes the session (gui_session.lua); the session file is then
told that both plug-in windows were open (Ardour reopens a processor's
window whose <Window name="P-ROUTE-PROCESSOR" visible="1"> it finds under
<Extra><UI>) and that Ardour's OSC surface is on, and `ardour` opens it.
Ardour's configuration holds a started dummy audio system, so Ardour starts
it without its Audio/MIDI Setup dialog; should the dialog come up all the
same, "None (Dummy)" and Start are clicked at their places in it, found from
the dialog window's position.

Ardour is asked, over OSC (UDP, to the port it writes to `osc_url` in its
configuration folder), what it holds for each plug-in's Scale, before and
after the click: Minor, then Dorian (the VST3 parameter normalised, 1/13 then
2/13; the LV2 control port in plain units, 1 then 2). Ardour is then told to
save the session (the GUI's Common/Save action, over OSC), and the saved file
holds Scale at 2/13 for the VST3 plug-in and, for the LV2 plug-in, 2 on its
scale port and in its own saved state. Screenshots go to
TONVALE_SCREENSHOTS, or beside the session.
"""

import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "jalv"))
import ardour_test  # noqa: E402
import jalv_test  # noqa: E402

TIMEOUT = 90
# Places in Ardour 7.3's Audio/MIDI Setup dialog, from its top-left corner:
# the audio system's list, its "None (Dummy)" entry, and Start.
BACKEND_LIST, DUMMY_ENTRY, START = (285, 49), (269, 93), (498, 351)
SETUP_TITLE = "Audio/MIDI Setup"
# Where each plug-in window is put (x-off), and DORIAN in the editor's units.
WINDOWS = {"VST3": 0, "LV2": 700}
DORIAN, MINOR = (255, 149), (184, 149)
# Tonvale's Scale as each format's host holds it: the VST3 parameter as
# index / 13, the LV2 control port as the index itself.
SCALE_STEPS = 13
SCALE_DIVISOR = {"VST3": SCALE_STEPS, "LV2": 1}
MINOR_INDEX, DORIAN_INDEX = 1, 2
OSC_NAME = "Open Sound Control (OSC)"


class Failure(Exception):
    pass


class Screen:
    def __init__(self, env, folder):
        self.env, self.screenshots = env, folder


def editor_origin(rows, left):
    """The top-left corner of the editor in the window put at x = left."""
    for y, row in enumerate(rows):
        if jalv_test.BACKGROUND in row[left:left + 620]:
            return left + row[left:left + 620].index(jalv_test.BACKGROUND), y
    return None


def wait_for(condition, what, timeout=TIMEOUT, pause=0.5):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(what)
        time.sleep(pause)


def wait_screen(screen, name, condition, what):
    def shot():
        rows = jalv_test.screenshot(screen, name)
        return rows if condition(rows) else None
    return wait_for(shot, what, pause=1)


def lit(rows, left, point):
    origin = editor_origin(rows, left)
    return origin is not None and rows[origin[1] + point[1]][origin[0] + point[0]] == jalv_test.LIT


# --- OSC, as much of it as talking to Ardour needs ---------------------------

def osc_pad(data):
    return data + b"\0" * (4 - len(data) % 4)


def osc_message(address, *arguments):
    tags, payload = ",", b""
    for argument in arguments:
        if isinstance(argument, int):
            tags, payload = tags + "i", payload + struct.pack(">i", argument)
        elif isinstance(argument, float):
            tags, payload = tags + "f", payload + struct.pack(">f", argument)
        else:
            tags, payload = tags + "s", payload + osc_pad(argument.encode())
    return osc_pad(address.encode()) + osc_pad(tags.encode()) + payload


def osc_parse(data):
    """(address, [arguments]) of one OSC message."""
    def string(at):
        end = data.index(b"\0", at)
        return data[at:end].decode(errors="replace"), (end // 4 + 1) * 4
    address, at = string(0)
    tags, at = string(at)
    arguments = []
    sizes = {"i": (">i", 4), "f": (">f", 4), "d": (">d", 8), "h": (">q", 8)}
    for tag in tags[1:]:
        if tag == "s":
            value, at = string(at)
        elif tag in sizes:
            value = struct.unpack(sizes[tag][0], data[at:at + sizes[tag][1]])[0]
            at += sizes[tag][1]
        else:
            raise Failure(f"an OSC reply with an argument of type {tag!r}: {address}")
        arguments.append(value)
    return address, arguments


class Osc:
    """A socket that talks to Ardour's OSC surface; Ardour sends its replies
    to the port the session names as the surface's remote port, ours."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.ardour = None

    def send(self, address, *arguments):
        self.socket.sendto(osc_message(address, *arguments), ("127.0.0.1", self.ardour))

    def replies(self, until, timeout=5):
        """Replies until one has the address `until`, or None after timeout s."""
        got = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.socket.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                reply = osc_parse(self.socket.recv(65536))
            except socket.timeout:
                break
            got.append(reply)
            if reply[0] == until:
                return got
        return None

    def parameters(self, strip, plugin):
        """{name: value} of a plug-in's parameters as Ardour holds them, or None."""
        self.send("/strip/plugin/descriptor", strip, plugin)
        replies = self.replies("/strip/plugin/descriptor_end")
        if replies is None:
            return None
        # /strip/plugin/descriptor strip plugin number name flags type lower
        # upper format scale-point-count [value label]... value
        return {arguments[3]: arguments[-1] for address, arguments in replies
                if address == "/strip/plugin/descriptor" and arguments[:2] == [strip, plugin]}


def juce_base64_decode(text):
    """The bytes of the framework's text form of a block (jalv_test.juce_base64)."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, chars = text.partition(".")
    number = sum(alphabet.index(c) << (6 * i) for i, c in enumerate(chars))
    return number.to_bytes((len(chars) * 6 + 7) // 8, "little")[:int(size)]


def lv2_saved_settings(session_dir, processor):
    """Tonvale's settings in the LV2 state Ardour saved for `processor`."""
    node = processor.find("lv2")
    state_dir = node.get("state-dir") if node is not None else None
    if not state_dir:
        raise Failure("the session holds no LV2 state directory")
    path = os.path.join(session_dir, "plugins", processor.get("id"), state_dir, "state.ttl")
    found = re.search(r':StateString>\s+"([^"]+)"', open(path).read())
    if not found:
        raise Failure(f"no StateString in {path}")
    data = juce_base64_decode(found.group(1))
    if data[:4] != b"VC2!":
        raise Failure(f"the LV2 state in {path} is not the plug-in's XML")
    text = data[8:8 + int.from_bytes(data[4:8], "little")].rstrip(b"\0")
    return {p.get("id"): float(p.get("value")) for p in ET.fromstring(text).iter("PARAM")}


def tonvale_processors(session_file):
    tree = ET.parse(session_file)
    found = {}
    for route in tree.iter("Route"):
        for processor in route.findall("Processor"):
            if processor.get("name") == "Tonvale":
                found[processor.get("type").upper()] = processor
    return found


def check_saved(session_dir, session_file, scale_index):
    processors = tonvale_processors(session_file)
    if sorted(processors) != ["LV2", "VST3"]:
        raise Failure(f"the saved session holds Tonvale as {sorted(processors)}")
    scale = [c for c in processors["VST3"].findall("Controllable") if c.get("name") == "Scale"]
    if len(scale) != 1:
        raise Failure("the saved session holds no Scale control for the VST3 plug-in")
    value = float(scale[0].get("value"))
    if abs(value - scale_index / SCALE_STEPS) > 1e-4:
        raise Failure(f"the saved session holds VST3 Scale {value}, not {scale_index}/{SCALE_STEPS}")
    ports = [p for p in processors["LV2"].iter("Port") if p.get("symbol") == "scale"]
    if len(ports) != 1 or float(ports[0].get("value")) != scale_index:
        raise Failure(f"the saved session holds no LV2 scale port of {scale_index}: "
                      f"{[p.attrib for p in ports]}")
    settings = lv2_saved_settings(session_dir, processors["LV2"])
    if settings.get("scale") != scale_index:
        raise Failure(f"the LV2 plug-in's saved state holds {settings}, not scale {scale_index}")
    print(f"saved session: VST3 Scale {value:.6f} ({scale_index}/{SCALE_STEPS}); LV2 scale port "
          f"{ports[0].get('value')}, LV2 state {settings}")


def xdotool(env, *arguments):
    return subprocess.run(["xdotool"] + [str(a) for a in arguments], env=env, capture_output=True, text=True,
                          timeout=TIMEOUT)


def setup_dialog(env):
    """The Audio/MIDI Setup dialog's window id, if it is up."""
    found = xdotool(env, "search", "--onlyvisible", "--name", SETUP_TITLE)
    return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None


def click_through_setup(env, window):
    geometry = xdotool(env, "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    x, y = int(values["X"]), int(values["Y"])
    print(f"Ardour shows its Audio/MIDI Setup dialog at {x},{y}: choosing the dummy audio system")
    for place in (BACKEND_LIST, DUMMY_ENTRY, START):
        time.sleep(2)
        xdotool(env, "mousemove", x + place[0], y + place[1], "click", 1)


def write_config(config_dir, vst3_dir):
    """Ardour's configuration: where VST3 plug-ins are, and a dummy audio
    system started last time, which Ardour starts again by itself."""
    os.makedirs(config_dir)
    # Ardour's first-run wizard is skipped when it has been here before.
    open(os.path.join(config_dir, ".a7"), "w").close()
    # Ardour's OSC surface writes its address into this file when it exists.
    open(os.path.join(config_dir, "osc_url"), "w").close()
    rc = ET.Element("Ardour")
    options = ET.SubElement(rc, "Config")
    for name, value in (("plugin-path-vst3", vst3_dir), ("hide-dummy-backend", "0"),
                        ("try-autostart-engine", "1")):
        ET.SubElement(options, "Option", name=name, value=value)
    states = ET.SubElement(ET.SubElement(ET.SubElement(rc, "Extra"), "AudioMIDISetup"), "EngineStates")
    state = ET.SubElement(states, "State", {
        "backend": "None (Dummy)", "driver": "Normal Speed", "device": "Silence", "input-device": "",
        "output-device": "", "sample-rate": "48000", "buffer-size": "1024", "n-periods": "0",
        "input-latency": "0", "output-latency": "0", "lm-input": "", "lm-output": "", "active": "1",
        "use-buffered-io": "0", "midi-option": "1 in, 1 out, Silence", "lru": str(int(time.time()))})
    ET.SubElement(state, "MIDIDevices")
    ET.ElementTree(rc).write(os.path.join(config_dir, "config"), encoding="UTF-8", xml_declaration=True)


def prepare_session(session_file, windows, osc_port):
    """Both plug-in windows open, and the OSC surface on, replying to us."""
    tree = ET.parse(session_file)
    surfaces = [p for p in tree.iter("Protocol") if p.get("name") == OSC_NAME]
    if len(surfaces) != 1:
        raise Failure("the session file does not list Ardour's OSC surface")
    surfaces[0].attrib.update({"active": "1", "address-only": "1", "remote-port": str(osc_port)})
    ui = ET.SubElement(ET.SubElement(tree.getroot(), "Extra"), "UI")
    for fmt, route, processor in windows:
        # No size: a size other than the editor's own makes Ardour resize the
        # LV2 window, and Tonvale's editor then draws scaled.
        ET.SubElement(ui, "Window", {"name": f"P-{route}-{processor}", "visible": "1", "x-off": str(WINDOWS[fmt]),
                                     "y-off": "0"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def scale_index(fmt, value):
    return round(value * SCALE_DIVISOR[fmt])


def run(bundles, scratch):
    ardour = ardour_test.Ardour(7)
    env = ardour_test.ardour_environment(scratch)
    env["DISPLAY"] = os.environ["DISPLAY"]
    vst3_dir, lv2_dir = os.path.join(scratch, "vst3"), os.path.join(scratch, "lv2")
    os.makedirs(vst3_dir)
    os.makedirs(lv2_dir)
    os.symlink("/usr/lib/lv2/core.lv2", os.path.join(lv2_dir, "core.lv2"))
    env["LV2_PATH"] = lv2_dir
    vst3 = os.path.join(vst3_dir, "Tonvale.vst3")
    shutil.copytree(bundles[0], vst3, symlinks=True)
    shutil.copytree(bundles[1], os.path.join(lv2_dir, "Tonvale.lv2"), symlinks=True)
    config_dir = os.path.join(env["XDG_CONFIG_HOME"], ardour.name)
    write_config(config_dir, vst3_dir)
    ardour_test.scan_vst3(ardour, vst3, env)

    session_dir = os.path.join(scratch, "session")
    made = subprocess.run([ardour.lua, os.path.join(HERE, "gui_session.lua"), session_dir], env=env,
                          capture_output=True, text=True, timeout=120)
    windows = [line.split()[1:] for line in made.stdout.splitlines() if line.startswith("window ")]
    if made.returncode != 0 or [w[0] for w in windows] != ["VST3", "LV2"]:
        raise Failure("the session was not made:\n" + made.stdout + made.stderr)
    session_file = os.path.join(session_dir, "tonvale-gui.ardour")
    osc = Osc()
    prepare_session(session_file, windows, osc.port)
    # OSC numbers the strips in the session's order: the VST3 track first.
    strips = {"VST3": 1, "LV2": 2}

    screen = Screen(env, os.environ.get("TONVALE_SCREENSHOTS", scratch))
    os.makedirs(screen.screenshots, exist_ok=True)
    log = open(os.path.join(scratch, "ardour.log"), "w")
    url_file = os.path.join(config_dir, "osc_url")
    clicked_setup = []
    gui = None

    def open_ardour():
        """Starts Ardour on the session and waits for its OSC surface."""
        # Emptied, so that the address read is the one this Ardour writes.
        open(url_file, "w").close()
        started = subprocess.Popen(["ardour", "-n", "-a", session_file], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)

        def osc_up():
            if started.poll() is not None:
                raise Failure(f"Ardour exited ({started.returncode}) before its OSC surface was up")
            url = open(url_file).read().strip()
            if url:
                return url
            window = setup_dialog(env) if not clicked_setup else None
            if window:
                jalv_test.screenshot(screen, "ardour-setup")
                click_through_setup(env, window)
                clicked_setup.append(window)
            return None

        url = wait_for(osc_up, "Ardour's OSC surface did not come up (no session loaded?)", timeout=2 * TIMEOUT)
        found = re.search(r":(\d+)/?$", url)
        if not found:
            raise Failure(f"Ardour's OSC address {url!r} names no port")
        osc.ardour = int(found.group(1))
        print(f"Ardour's OSC surface: {url}" + ("" if clicked_setup else "; no Audio/MIDI Setup dialog"))
        return started

    def stop_ardour(process):
        if process is not None and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    try:
        def scale(fmt):
            parameters = osc.parameters(strips[fmt], 1)
            return parameters.get("Scale") if parameters else None

        def scale_reads(fmt, index):
            value = scale(fmt)
            return (value,) if value is not None and (index is None or scale_index(fmt, value) == index) else None

        # Now and then, on a busy machine, an Ardour that has started its OSC
        # surface answers nothing at all, whatever it plays: it is started once
        # more, with a screenshot of how it stood.
        for attempt in (1, 2):
            gui = open_ardour()
            try:
                wait_for(lambda: scale_reads("VST3", None), "Ardour did not answer over OSC with the VST3 plug-in's "
                         "Scale", timeout=TIMEOUT / 2 if attempt == 1 else TIMEOUT)
                break
            except Failure:
                if attempt == 2:
                    raise
                jalv_test.screenshot(screen, "ardour-no-osc-answer")
                print("Ardour did not answer over OSC: starting it once more (screenshot ardour-no-osc-answer)")
                stop_ardour(gui)

        for fmt in WINDOWS:
            value, = wait_for(lambda: scale_reads(fmt, None), f"Ardour did not answer over OSC with the {fmt} "
                              "plug-in's Scale")
            if scale_index(fmt, value) != MINOR_INDEX:
                raise Failure(f"before the click, Ardour holds {fmt} Scale {value}, not Minor")
            print(f"{fmt}: Ardour holds Scale {value:.6f} (Minor) before the click")

        wait_screen(screen, "ardour-editors",
                    lambda rows: all(lit(rows, left, MINOR) for left in WINDOWS.values()),
                    "Tonvale's windows did not open in Ardour with C Minor lit")
        for fmt, left in WINDOWS.items():
            rows = jalv_test.screenshot(screen, "ardour-editors")
            x, y = editor_origin(rows, left)
            xdotool(env, "mousemove", x + DORIAN[0], y + DORIAN[1], "click", 1)
            wait_screen(screen, f"ardour-{fmt.lower()}-dorian",
                        lambda rows: lit(rows, left, DORIAN) and not lit(rows, left, MINOR),
                        f"DORIAN did not light up in the {fmt} window")
            print(f"{fmt}: DORIAN lit in Ardour's plug-in window")
            try:
                value, = wait_for(lambda: scale_reads(fmt, DORIAN_INDEX), "")
            except Failure:
                raise Failure(f"after the click Ardour holds {fmt} Scale {scale(fmt)}, not Dorian")
            if abs(value - DORIAN_INDEX / SCALE_DIVISOR[fmt]) > 1e-4:
                raise Failure(f"Ardour holds {fmt} Scale {value}, not Dorian")
            print(f"{fmt}: Ardour holds Scale {value:.6f} (Dorian) after it")

        before = os.stat(session_file).st_mtime_ns
        osc.send("/access_action", "Common/Save")
        wait_for(lambda: os.stat(session_file).st_mtime_ns != before, "Ardour did not save the session")
        # The file is written whole to a temporary name and renamed, so once
        # it is new it is complete.
        check_saved(session_dir, session_file, DORIAN_INDEX)
        osc.send("/access_action", "Common/Quit")
        try:
            gui.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("Ardour did not quit when told to")
    finally:
        stop_ardour(gui)
        log.close()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    return ardour_test.in_scratch_folder("tonvale-ardour-gui-", "Ardour 7's GUI", lambda scratch: run(sys.argv[1:], scratch))


if __name__ == "__main__":
    sys.exit(main())
