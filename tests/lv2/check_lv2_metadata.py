#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The LV2 bundle as lilv reads it, through lilv-utils: lv2ls finds the
plug-in, lv2info describes an instrument whose maintainer has a mailto:
address, with a silent stereo output, MIDI in and out, and the four
parameters.

usage: check_lv2_metadata.py DIRECTORY_HOLDING_Tonvale.lv2
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile

URI = "https://tonvale.example/plugins/tonvale"


def main():
    with tempfile.TemporaryDirectory() as core:
        # LV2's core vocabulary (lv2-dev) names the plug-in's class; nothing
        # else installed beside it is needed.
        os.symlink("/usr/lib/lv2/core.lv2", os.path.join(core, "core.lv2"))
        bundles = os.path.abspath(sys.argv[1])
        return run_checks(dict(os.environ, LV2_PATH=bundles + ":" + core))


def run_checks(env):
    passed, failed = 0, 0

    def check(condition, what):
        nonlocal passed, failed
        if condition:
            passed += 1
        else:
            failed += 1
            print("FAILED: " + what)

    listed = subprocess.run(["lv2ls"], env=env, capture_output=True, text=True, check=True).stdout.split()
    check(URI in listed, "lv2ls lists " + URI)

    info = subprocess.run(["lv2info", URI], env=env, capture_output=True, text=True)
    check(info.returncode == 0, "lv2info describes the plug-in")
    bundle = os.path.realpath(os.path.join(env["LV2_PATH"].split(":")[0], "Tonvale.lv2"))
    check(
        re.search(r"^\s*Bundle:\s+" + re.escape(pathlib.Path(bundle).as_uri()) + "/?$", info.stdout, re.M) is not None,
        "lilv read the bundle in " + bundle,
    )
    check(re.search(r"^\s*Name:\s+Tonvale$", info.stdout, re.M) is not None, "its name is Tonvale")
    check(re.search(r"^\s*Class:\s+Instrument Plugin$", info.stdout, re.M) is not None, "it is an instrument")
    check(
        re.search(r"^\s*Author Email:\s+mailto:hello@tonvale\.example$", info.stdout, re.M) is not None,
        "the maintainer's e-mail is a mailto: address",
    )

    with tempfile.TemporaryDirectory() as scratch:
        dump = os.path.join(scratch, "tonvale.ttl")
        subprocess.run(["lv2info", "-p", dump, URI], env=env, capture_output=True, check=True)
        with open(dump, encoding="utf-8") as f:
            turtle = f.read()

    ports = re.split(r"\]\s*,\s*\[", turtle[turtle.index("lv2:port") :])

    def count(*needles):
        return sum(1 for port in ports if all(n in port for n in needles))

    midi = "midi#MidiEvent"
    check(count("atom#AtomPort", "lv2:InputPort", midi) == 1, "one MIDI input port")
    check(count("atom#AtomPort", "lv2:OutputPort", midi) == 1, "one MIDI output port")
    check(count("lv2:AudioPort", "lv2:OutputPort") == 2, "a stereo audio output")
    check(count("lv2:AudioPort", "lv2:InputPort") == 0, "no audio input")

    writable = re.search(r"patch#writable>(.*?);", turtle, re.S)
    names = set(re.findall(re.escape(URI) + r":(\w+)>", writable.group(1))) if writable else set()
    check(names == {"root", "scale", "layout", "octave"}, "the four parameters, found " + str(sorted(names)))

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
