#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Headless Ardour plays a Tonvale bundle.

usage: ardour_test.py [--ardour MAJOR] [--old-session DIR] VST3|LV2 BUNDLE

MAJOR is the Ardour version whose ardourMAJOR-lua runs the sessions: 7, as
Debian 12 has it, by default; 8 on Debian 13. Runs session.lua in fresh
ardourMAJOR-lua processes: one creates and checks the session and saves it,
and one reloads it. For the VST3, a third reloads it again after Ardour's own
copies of the parameter values have been taken out of the session file, so
that only the plug-in's saved state can restore them; an LV2 session keeps
the settings in Ardour's copies of the control ports, as LV2 means it to.
With --old-session, a copy of the session saved by an earlier version in DIR
is reopened instead, and must play the settings it was saved with.
Ardour runs on its dummy backend, with its configuration, cache and home
in a temporary directory, and with no display to connect to.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION_NAME = "tonvale"
# Ardour 8 as Debian 13 ships it now and then aborts with this while it
# starts up, also on a session without any plug-in: a fault of its own.
ARDOUR_STARTUP_ABORT = "exception not rethrown"
# What session.lua prints once Tonvale is loaded: an abort after it is ours.
PLUGIN_LOADED = "Tonvale is loaded from "
STARTUP_RETRIES = 2


class Ardour:
    """Names of one Ardour version's programs and folders."""

    def __init__(self, major):
        self.major = str(major)
        self.name = f"ardour{major}"
        self.lua = f"ardour{major}-lua"
        self.lib = f"/usr/lib/ardour{major}"


def main():
    parser = argparse.ArgumentParser(description="Headless Ardour plays a Tonvale bundle.")
    parser.add_argument("--ardour", type=int, default=7, help="Ardour's major version (default 7)")
    parser.add_argument("--old-session", help="a session folder saved by an earlier version, to reopen")
    parser.add_argument("format", choices=("VST3", "LV2"))
    parser.add_argument("bundle")
    args = parser.parse_args()
    fmt, bundle, ardour = args.format, os.path.abspath(args.bundle.rstrip("/")), Ardour(args.ardour)
    if shutil.which(ardour.lua) is None:
        sys.exit(f"{ardour.lua} is missing: install Debian's ardour")

    old = os.path.abspath(args.old_session) if args.old_session else None
    what = f"{fmt} in Ardour" + (", an old session" if old else "")
    return in_scratch_folder("tonvale-ardour-", what, lambda scratch: run(ardour, fmt, bundle, scratch, old))


def in_scratch_folder(prefix, what, body):
    """Runs body in a fresh folder and prints the verdict; the folder goes when
    body passes and stays, for a look, when it fails or raises."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    started = time.monotonic()
    try:
        ok = body(scratch) is not False
    except Exception as error:  # a broken set-up is a failure too, with its reason
        print("FAILED: " + str(error))
        ok = False
    print(f"{what}: {'passed' if ok else 'FAILED'} in {time.monotonic() - started:.1f} s")
    if ok:
        shutil.rmtree(scratch, ignore_errors=True)
    else:
        print("the session and Ardour's files are kept in " + scratch)
    return 0 if ok else 1


def run(ardour, fmt, bundle, scratch, old_session=None):
    env = ardour_environment(scratch)
    vst3_dir, lv2_dir = os.path.join(scratch, "vst3"), os.path.join(scratch, "lv2")
    os.makedirs(vst3_dir)
    os.makedirs(lv2_dir)
    # LV2's core vocabulary names the plug-in's class (an instrument), as it
    # would on any system; no other plug-in is visible in either format.
    os.symlink("/usr/lib/lv2/core.lv2", os.path.join(lv2_dir, "core.lv2"))
    env["LV2_PATH"] = lv2_dir

    # A copy, so that a rebuild during the test cannot change it under Ardour.
    target = os.path.join(vst3_dir if fmt == "VST3" else lv2_dir, os.path.basename(bundle))
    shutil.copytree(bundle, target, symlinks=True)
    env["TONVALE_PLUGIN_DIR"] = os.path.realpath(target)

    # Ardour's own configuration: where VST3 plug-ins are, and the probe among
    # its Lua scripts.
    config_dir = os.path.join(env["XDG_CONFIG_HOME"], ardour.name)
    os.makedirs(os.path.join(config_dir, "scripts"))
    rc = ET.Element("Ardour")
    ET.SubElement(ET.SubElement(rc, "Config"), "Option", name="plugin-path-vst3", value=vst3_dir)
    ET.ElementTree(rc).write(os.path.join(config_dir, "config"), encoding="UTF-8", xml_declaration=True)
    for script in ("midi_probe.lua", "mpe_player.lua"):
        shutil.copy(os.path.join(HERE, script), os.path.join(config_dir, "scripts"))

    version = subprocess.run([ardour.lua, "--version"], env=env, capture_output=True, text=True, timeout=30)
    print(f"{version.stdout.strip().splitlines()[0]}, {fmt} bundle {bundle}")

    if fmt == "VST3":
        scan_vst3(ardour, target, env)

    # Ardour finds a session's own files under interchange/ by the folder's name.
    session_dir = os.path.join(scratch, "session")
    if old_session:
        shutil.copytree(old_session, session_dir)
        return play(ardour, "reload-old", fmt, session_dir, env)
    if not play(ardour, "create", fmt, session_dir, env):
        return False
    if not play(ardour, "reload", fmt, session_dir, env):
        return False
    if fmt == "LV2":
        return True
    strip_parameter_copies(os.path.join(session_dir, SESSION_NAME + ".ardour"), fmt)
    return play(ardour, "reload", fmt, session_dir, env, "reload with only the plug-in's state")


def ardour_environment(scratch):
    env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
    # Without DISPLAY the plug-in's JUCE tries display :0; a name that is no
    # display at all keeps it off every screen.
    env["DISPLAY"] = "none"
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        env[name] = os.path.join(scratch, name.lower())
        os.makedirs(env[name])
    return env


def scan_vst3(ardour, bundle, env):
    """Headless Ardour only reads the plug-in cache, which Ardour's scanner
    writes; a cache entry counts only when it is newer than the module, to
    the second, so the module is dated a minute back first."""
    module = os.path.join(bundle, "Contents", "x86_64-linux", "Tonvale.so")
    past = time.time() - 60
    os.utime(module, (past, past))
    scanner_env = dict(env, LD_LIBRARY_PATH=ardour.lib)
    result = subprocess.run([os.path.join(ardour.lib, "ardour-vst3-scanner"), "-f", bundle],
                            env=scanner_env, capture_output=True, text=True, timeout=60)
    cache_dir = os.path.join(env["XDG_CACHE_HOME"], ardour.name, "vst")
    caches = [os.path.join(cache_dir, n) for n in os.listdir(cache_dir)] if os.path.isdir(cache_dir) else []
    if result.returncode != 0 or len(caches) != 1:
        print(result.stdout + result.stderr)
        raise RuntimeError("ardour-vst3-scanner did not index the bundle")
    if int(os.stat(caches[0]).st_mtime) <= int(os.stat(module).st_mtime):
        raise RuntimeError("the plug-in cache is not newer than the module")


def play(ardour, phase, fmt, session_dir, env, label=None):
    label = label or phase
    for attempt in range(STARTUP_RETRIES + 1):
        if phase == "create":
            shutil.rmtree(session_dir, ignore_errors=True)
        started = time.monotonic()
        try:
            result = subprocess.run([ardour.lua, os.path.join(HERE, "session.lua"), phase, fmt, session_dir,
                                     ardour.major],
                                    env=env, capture_output=True, text=True, timeout=60,
                                    cwd=os.path.dirname(session_dir))
            output, status = result.stdout + result.stderr, result.returncode
        except subprocess.TimeoutExpired as timeout:
            output, status = (timeout.stdout or b"").decode() + (timeout.stderr or b"").decode(), "timed out"
        passed = status == 0 and f"PASSED: {fmt} {phase}" in output
        print(f"--- {label}: {'passed' if passed else 'FAILED (exit ' + str(status) + ')'} "
              f"in {time.monotonic() - started:.1f} s")
        # On success Ardour's own complaints are left out: they can run to
        # thousands of lines.
        print((output if not passed else result.stdout).rstrip())
        aborted_on_its_own = ARDOUR_STARTUP_ABORT in output and PLUGIN_LOADED not in output
        if passed or not aborted_on_its_own or attempt == STARTUP_RETRIES:
            return passed
        print(f"--- {ardour.lua} aborted before it loaded Tonvale ({ARDOUR_STARTUP_ABORT!r}), "
              f"a fault of its own: running {label} again")
    return False


def strip_parameter_copies(path, fmt):
    """Takes Ardour's own records of Tonvale's parameter values out of the
    session file (its port values and its controls), keeping the plug-in's
    state: the VST3 chunk, or the LV2 state directory."""
    tree = ET.parse(path)
    processors = [p for p in tree.iter("Processor")
                  if p.get("name") == "Tonvale" and p.get("type") == fmt.lower()]
    if len(processors) != 1:
        raise RuntimeError(f"{len(processors)} Tonvale processors in the session file")
    processor = processors[0]
    plugin = processor.find(fmt.lower())
    if plugin is None:
        raise RuntimeError("no plug-in node in the Tonvale processor")
    removed = []
    for parent, tag in ((plugin, "Port"), (processor, "Controllable")):
        for node in parent.findall(tag):
            removed.append(f"{tag} {node.get('name') or node.get('symbol') or node.get('id')}"
                           f"={node.get('value', '(none)')}")
            parent.remove(node)
    if fmt == "VST3" and plugin.find("chunk") is None:
        raise RuntimeError("the session holds no VST3 state chunk")
    if fmt == "LV2" and not plugin.get("state-dir"):
        raise RuntimeError("the session holds no LV2 state directory")
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    print("--- removed from the session file: " + ", ".join(removed))


if __name__ == "__main__":
    sys.exit(main())
