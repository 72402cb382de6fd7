#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ardour 7's GUI opens Tonvale's VST3 and LV2 windows; a click on DORIAN in
each lights it. Not a ctest test (see the end of this text).

usage: ardour_gui.py VST3_BUNDLE LV2_BUNDLE   (on a display: scripts/with-xvfb.sh)

ardour7-lua makes the session (gui_session.lua); the session file is then
told that both plug-in windows were open (Ardour reopens a processor's
window whose <Window name="P-ROUTE-PROCESSOR" visible="1"> it finds under
<Extra><UI>), and `ardour` opens it. Ardour asks for an audio system in its
Audio/MIDI Setup dialog, whatever its configuration says
(try-autostart-engine did not skip it): the script picks "None (Dummy)" and
presses Start by their places in the dialog. Screenshots go to
TONVALE_SCREENSHOTS, or beside the session.

What is missing: reading back the parameter Ardour shows. Ctrl+S sent to
Ardour's editor window (xdotool, focused or by --window) did not save the
session under Xvfb without a window manager, so the changed value never
reaches the session file; OSC was not tried. And the dialog is clicked by
its place on the screen, which a different theme or font would move.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "jalv"))
import ardour_test  # noqa: E402
import jalv_test  # noqa: E402

TIMEOUT = 90
# Places in Ardour 7.3's Audio/MIDI Setup dialog on a 1600 x 1200 screen: the
# audio system's list, its "None (Dummy)" entry, and Start.
BACKEND_LIST, DUMMY_ENTRY, START = (806, 458), (790, 502), (1019, 760)
# Where each plug-in window is put (x-off), and DORIAN in the editor's units.
WINDOWS = {"VST3": 0, "LV2": 700}
DORIAN, MINOR = (255, 149), (184, 149)


class Screen:
    def __init__(self, env, folder):
        self.env, self.screenshots = env, folder


def editor_origin(rows, left):
    """The top-left corner of the editor in the window put at x = left."""
    for y, row in enumerate(rows):
        if jalv_test.BACKGROUND in row[left:left + 620]:
            return left + row[left:left + 620].index(jalv_test.BACKGROUND), y
    return None


def wait_screen(screen, name, condition, what):
    deadline = time.monotonic() + TIMEOUT
    while True:
        rows = jalv_test.screenshot(screen, name)
        if condition(rows):
            return rows
        if time.monotonic() > deadline:
            raise RuntimeError(what)
        time.sleep(1)


def lit(rows, left, point):
    origin = editor_origin(rows, left)
    return origin is not None and rows[origin[1] + point[1]][origin[0] + point[0]] == jalv_test.LIT


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    scratch = tempfile.mkdtemp(prefix="tonvale-ardour-gui-")
    ardour = ardour_test.Ardour(7)
    env = ardour_test.ardour_environment(scratch)
    env["DISPLAY"] = os.environ["DISPLAY"]
    vst3_dir, lv2_dir = os.path.join(scratch, "vst3"), os.path.join(scratch, "lv2")
    os.makedirs(vst3_dir)
    os.makedirs(lv2_dir)
    os.symlink("/usr/lib/lv2/core.lv2", os.path.join(lv2_dir, "core.lv2"))
    env["LV2_PATH"] = lv2_dir
    vst3 = os.path.join(vst3_dir, "Tonvale.vst3")
    shutil.copytree(sys.argv[1], vst3, symlinks=True)
    shutil.copytree(sys.argv[2], os.path.join(lv2_dir, "Tonvale.lv2"), symlinks=True)
    config_dir = os.path.join(env["XDG_CONFIG_HOME"], ardour.name)
    os.makedirs(config_dir)
    # Ardour's first-run wizard is skipped when it has been here before.
    open(os.path.join(config_dir, ".a7"), "w").close()
    rc = ET.Element("Ardour")
    options = ET.SubElement(rc, "Config")
    ET.SubElement(options, "Option", name="plugin-path-vst3", value=vst3_dir)
    ET.SubElement(options, "Option", name="hide-dummy-backend", value="0")
    ET.ElementTree(rc).write(os.path.join(config_dir, "config"), encoding="UTF-8", xml_declaration=True)
    ardour_test.scan_vst3(ardour, vst3, env)

    session_dir = os.path.join(scratch, "session")
    made = subprocess.run([ardour.lua, os.path.join(HERE, "gui_session.lua"), session_dir], env=env,
                          capture_output=True, text=True, timeout=120)
    windows = [line.split()[1:] for line in made.stdout.splitlines() if line.startswith("window ")]
    if made.returncode != 0 or len(windows) != 2:
        sys.exit("the session was not made:\n" + made.stdout + made.stderr)
    session_file = os.path.join(session_dir, "tonvale-gui.ardour")
    tree = ET.parse(session_file)
    ui = ET.SubElement(ET.SubElement(tree.getroot(), "Extra"), "UI")
    for fmt, route, processor in windows:
        ET.SubElement(ui, "Window", {"name": f"P-{route}-{processor}", "visible": "1", "x-off": str(WINDOWS[fmt]),
                                     "y-off": "0", "x-size": "620", "y-size": "600"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)

    screen = Screen(env, os.environ.get("TONVALE_SCREENSHOTS", scratch))
    os.makedirs(screen.screenshots, exist_ok=True)
    log = open(os.path.join(scratch, "ardour.log"), "w")
    gui = subprocess.Popen(["ardour", "-n", "-a", session_file], env=env, stdout=log, stderr=subprocess.STDOUT)
    ok = False
    try:
        def xdotool(*arguments):
            subprocess.run(["xdotool"] + [str(a) for a in arguments], env=env, check=True, timeout=TIMEOUT)

        # The dialog: grey where the list is, once it is up.
        wait_screen(screen, "ardour-setup", lambda rows: rows[START[1]][START[0]] != 0,
                    "no Audio/MIDI Setup dialog")
        time.sleep(2)
        xdotool("mousemove", *BACKEND_LIST, "click", 1)
        time.sleep(2)
        xdotool("mousemove", *DUMMY_ENTRY, "click", 1)
        time.sleep(2)
        xdotool("mousemove", *START, "click", 1)
        wait_screen(screen, "ardour-editors",
                    lambda rows: all(lit(rows, left, MINOR) for left in WINDOWS.values()),
                    "Tonvale's windows did not open in Ardour with C Minor lit")
        for fmt, left in WINDOWS.items():
            rows = jalv_test.screenshot(screen, "ardour-editors")
            x, y = editor_origin(rows, left)
            xdotool("mousemove", x + DORIAN[0], y + DORIAN[1], "click", 1)
            wait_screen(screen, f"ardour-{fmt.lower()}-dorian",
                        lambda rows: lit(rows, left, DORIAN) and not lit(rows, left, MINOR),
                        f"DORIAN did not light up in the {fmt} window")
            print(f"{fmt}: DORIAN lit in Ardour's plug-in window")
        ok = True
    finally:
        gui.terminate()
        try:
            gui.wait(timeout=30)
        except subprocess.TimeoutExpired:
            gui.kill()
            gui.wait()
    print("passed" if ok else "FAILED; files kept in " + scratch)
    if ok:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
