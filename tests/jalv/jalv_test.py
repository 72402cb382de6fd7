#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""jalv plays the LV2 bundle on a JACK server of the test's own.

usage: jalv_test.py CASE BUNDLE PEER

CASE is one of the checks below; BUNDLE is the built Tonvale.lv2 and PEER
the JACK client that plays MIDI into jalv and records what comes back
(JackMidiPeer.cpp). jackd runs the dummy backend under a server name of its
own, so tests may run side by side; everything started is stopped by its
process id. The cases with jalv.gtk3 need a display (scripts/with-xvfb.sh);
the screenshots they take go to TONVALE_SCREENSHOTS, or beside the logs.
"""

import array
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import struct
import time
import zlib

URI = "https://tonvale.example/plugins/tonvale"
PROPERTIES = ("root", "scale", "layout", "octave")
SCALES = {"Major": 0, "Minor": 1, "Dorian": 2, "Lydian": 4, "Minor Pentatonic": 10, "Phrygian Dominant": 12}
LAYOUTS = {"white": 0, "black": 1, "all": 2}
ROOTS = {"C": 0, "D": 2, "E": 4, "A": 9, "Bb": 10}
# Generous: a busy two-core machine may be slow to start a host, never wrong.
TIMEOUT = 60


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- Saved state, as the plug-in writes it and an LV2 host keeps it --------

def juce_base64(data):
    """The framework's own text form of a block of bytes: its size, a dot,
    then six bits a character, least significant first."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    number = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(alphabet[(number >> (6 * i)) & 63] for i in range(chars))


def state_string(settings):
    root, scale, layout, octave = settings
    text = ('<?xml version="1.0" encoding="UTF-8"?> <Tonvale>'
            f'<PARAM id="layout" value="{float(LAYOUTS[layout])}"/><PARAM id="octave" value="{float(octave)}"/>'
            f'<PARAM id="root" value="{float(ROOTS[root])}"/><PARAM id="scale" value="{float(SCALES[scale])}"/>'
            "</Tonvale>").encode()
    return juce_base64(b"VC2!" + len(text).to_bytes(4, "little") + text + b"\0")


PREFIXES = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

"""


def state_turtle(subject, label, settings):
    return (PREFIXES + f"<{subject}>\n\ta pset:Preset ;\n\tlv2:appliesTo <{URI}> ;\n"
            f"\trdfs:label \"{label}\" ;\n"
            f"\tstate:state [\n\t\t<{URI}:StateString> \"{state_string(settings)}\"\n\t] .\n")


def write_state_dir(path, settings):
    """A state directory as jalv saves one, for `jalv -l`."""
    os.makedirs(path)
    with open(os.path.join(path, "manifest.ttl"), "w") as f:
        f.write(PREFIXES + f"<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <{URI}> ;\n"
                "\trdfs:seeAlso <state.ttl> .\n")
    with open(os.path.join(path, "state.ttl"), "w") as f:
        f.write(state_turtle("", "test state", settings))


def write_preset_bundle(path, presets):
    """User presets, as an LV2 host finds them on its LV2_PATH. Each is in
    the manifest itself: jalv 1.6.6's console found no state in a preset
    kept in a file of its own."""
    os.makedirs(path)
    with open(os.path.join(path, "manifest.ttl"), "w") as f:
        f.write(PREFIXES + "".join(state_turtle(subject, subject.rsplit(":", 1)[1], settings)[len(PREFIXES):] + "\n"
                                   for subject, settings in presets.items()))


# --- MIDI -------------------------------------------------------------------

def note_on(channel, key, velocity=100):
    return (0x90 | (channel - 1), key, velocity)


def note_off(channel, key, velocity=0):
    return (0x80 | (channel - 1), key, velocity)


def describe(events):
    return ", ".join(" ".join(f"{b:02x}" for b in e) for e in events) or "nothing"


# --- The rig: jackd, jalv and the peer -------------------------------------

class Rig:
    def __init__(self, bundle, peer, scratch):
        self.peer_path, self.scratch = peer, scratch
        self.processes, self.logs = [], {}
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            self.env[name] = os.path.join(scratch, name.lower())
            os.makedirs(self.env[name], mode=0o700)
        self.lv2 = os.path.join(scratch, "lv2")
        os.makedirs(self.lv2)
        # The build's bundle and LV2's core vocabulary, and nothing installed:
        # an installed Tonvale would stand in for the build's.
        shutil.copytree(bundle, os.path.join(self.lv2, "Tonvale.lv2"), symlinks=True)
        os.symlink("/usr/lib/lv2/core.lv2", os.path.join(self.lv2, "core.lv2"))
        self.env.update(LV2_PATH=self.lv2, JACK_DEFAULT_SERVER=f"tonvale-test-{os.getpid()}",
                        JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1")
        self.jalv = self.peer = None
        self.starts = 0
        self.screenshots = os.environ.get("TONVALE_SCREENSHOTS", scratch)
        os.makedirs(self.screenshots, exist_ok=True)

    def start(self, name, command, **kwargs):
        log_path = os.path.join(self.scratch, name + ".log")
        log = open(log_path, "w")
        # stdbuf: jalv prints its dump with stdio, which would hold it back
        # in a buffer while the test reads the log.
        process = subprocess.Popen(["stdbuf", "-oL", "-eL"] + command, env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, **kwargs)
        self.processes.append(process)
        self.logs[name] = log_path
        return process

    def log(self, name):
        with open(self.logs[name], errors="replace") as f:
            return f.read()

    def start_jack(self):
        # No real-time scheduling, and a client may take its time on a busy
        # machine before the server gives up on it.
        self.start("jackd", ["jackd", "--no-realtime", "--timeout", "30000", "--name",
                             self.env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000", "-p", "256"])
        waited = subprocess.run([self.peer_path, "--wait-server", str(TIMEOUT)], env=self.env,
                                capture_output=True, text=True, timeout=TIMEOUT + 10)
        check(waited.returncode == 0, "jackd did not start: " + self.log("jackd"))

    def start_jalv(self, *arguments, gtk=False):
        program = "jalv.gtk3" if gtk else "jalv"
        # A name of its own each time: the server may still be removing the
        # jalv stopped before.
        self.starts += 1
        name = f"tonvale{self.starts}"
        name_option = [f"--jack-name={name}", "--exact-jack-name"] if gtk else ["-n", name, "-x"]
        self.jalv = self.start(program, [program] + name_option + list(arguments), stdin=subprocess.PIPE,
                               text=True)
        self.jalv_name = program
        self.peer = subprocess.Popen([self.peer_path, name], env=self.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(self.peer)
        ready = self.peer.stdout.readline().strip()
        if ready != "ready":
            raise Failure(f"the peer did not reach {program}: {ready} {self.peer.stderr.read()}")

    def command(self, line):
        """A line on jalv's console."""
        self.jalv.stdin.write(line + "\n")
        self.jalv.stdin.flush()

    def play(self, events, timeout=TIMEOUT):
        """Plays events in one cycle, one frame apart; returns what came back
        as (frame, bytes), or None if the cycle was lost."""
        for event in events:
            self.peer.stdin.write("send " + " ".join(f"{b:02x}" for b in event) + "\n")
        self.peer.stdin.write(f"flush {timeout}\n")
        self.peer.stdin.flush()
        received = []
        while True:
            line = self.peer.stdout.readline()
            if line == "":
                raise Failure("the peer stopped: " + self.peer.stderr.read())
            words = line.split()
            if words == ["lost"]:
                return None
            if words == ["end"]:
                return received
            received.append((int(words[0]), tuple(int(w, 16) for w in words[1:])))

    def exchange(self, events):
        received = self.play(events)
        check(received is not None, f"nothing came back from {self.jalv_name} within {TIMEOUT} s for "
              + describe(events))
        return received

    def stop_jalv(self):
        """Stops jalv and the peer, keeping the server."""
        self.stop(keep=1)
        self.jalv = self.peer = None

    def stop(self, keep=0):
        if self.peer is not None and self.peer.poll() is None:
            try:
                self.peer.stdin.write("quit\n")
                self.peer.stdin.flush()
            except OSError:
                pass
        for process in reversed(self.processes[keep:]):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        del self.processes[keep:]


def stop_on_term(signum, frame):
    # Leaves through run_case's clean-up, which stops what the test started.
    raise Failure(f"stopped by signal {signum}")


def run_case(case, bundle, peer):
    signal.signal(signal.SIGTERM, stop_on_term)
    scratch = tempfile.mkdtemp(prefix="tonvale-jalv-")
    rig = Rig(bundle, peer, scratch)
    started = time.monotonic()
    ok = False
    try:
        rig.start_jack()
        case(rig)
        ok = True
    except (Failure, subprocess.TimeoutExpired, OSError) as error:
        print("FAILED: " + str(error))
    finally:
        rig.stop()
    print(f"{case.__name__}: {'passed' if ok else 'FAILED'} in {time.monotonic() - started:.1f} s")
    if ok:
        shutil.rmtree(scratch, ignore_errors=True)
    else:
        for name in rig.logs:
            print(f"--- {name}'s output:\n" + rig.log(name)[-6000:])
        print("the logs and files are kept in " + scratch)
    return ok


# --- The cases --------------------------------------------------------------

# Settings restored from a state directory, and the note each key plays under
# them (None: silent). Written out by hand from the scales, not computed.
MAPPINGS = [
    (("D", "Dorian", "white", 1), {
        60: 74, 62: 76, 64: 77, 65: 79, 67: 81, 69: 83, 71: 84, 72: 86, 59: 72, 48: 62,
        61: None, 63: None, 66: None, 70: None,
    }),
    (("A", "Minor Pentatonic", "black", -1), {
        61: 45, 63: 48, 66: 50, 68: 52, 70: 55, 73: 57, 58: 43, 49: 33,
        60: None, 62: None, 64: None, 72: None,
    }),
    # An octave above, the highest notes fall off the top of MIDI's range.
    (("C", "Major", "all", 3), {
        60: 96, 61: 98, 74: 120, 75: 122, 78: 127, 79: None, 96: None, 36: 55, 0: None,
    }),
]


def state_mapping(rig):
    """Each key plays the note its settings say, restored by `jalv -l`, at
    the frame it was played; every press is ended."""
    for index, (settings, expected) in enumerate(MAPPINGS):
        state_dir = os.path.join(rig.scratch, f"state{index}")
        write_state_dir(state_dir, settings)
        rig.start_jalv("-l", state_dir)

        played, wanted = [], []
        for key, note in expected.items():
            frame = len(played)
            played += [note_on(1, key, 90), note_off(1, key, 30)]
            if note is not None:
                wanted += [(frame, note_on(1, note, 90)), (frame + 1, note_off(1, note, 30))]
        received = rig.exchange(played)

        # Frames relative to the cycle's first event: the plug-in keeps each
        # event at its position in the block.
        start = received[0][0] - wanted[0][0] if received else 0
        got = [(frame - start, event) for frame, event in received]
        check(got == wanted, f"{settings}: played {describe(played)}\n  wanted {wanted}\n  got    {got}")
        print(f"{settings}: {len(expected)} keys as the state says")
        rig.stop_jalv()


def held_keys_across_a_preset(rig):
    """Keys held while a preset changes the settings: each release ends the
    note its press started, and later presses play the new settings."""
    write_preset_bundle(os.path.join(rig.lv2, "tonvale-test-presets.lv2"),
                        {"urn:tonvale:test:lydian": ("E", "Lydian", "all", 1)})
    rig.start_jalv(URI)

    # C minor on the white keys, and a key pressed twice.
    presses = [note_on(1, 60), note_on(1, 64), note_on(1, 65), note_on(3, 67), note_on(1, 61), note_on(1, 64)]
    received = [e for _, e in rig.exchange(presses)]
    check(received == [note_on(1, 60), note_on(1, 63), note_on(1, 65), note_on(3, 67), note_off(1, 63),
                       note_on(1, 63)], "C minor, white keys: " + describe(received))

    rig.command("preset urn:tonvale:test:lydian")
    # A probe on a channel of its own tells when the preset has arrived: while
    # jalv applies it, a cycle's MIDI may be dropped.
    probe = [note_on(2, 62), note_off(2, 62)]
    lydian = [note_on(2, 80), note_off(2, 80)]  # E Lydian, all keys, +1: D4 plays G#5
    deadline = time.monotonic() + TIMEOUT
    while True:
        answer = rig.play(probe, timeout=5)
        if answer is not None and [e for _, e in answer] == lydian:
            break
        check(answer is None or [e for _, e in answer] == [note_on(2, 62), note_off(2, 62)],
              "probe: " + describe([e for _, e in answer or []]))
        check(time.monotonic() < deadline, "the preset did not reach the plug-in")

    # The old notes end; a new press plays E Lydian.
    releases = [note_off(1, 60), note_off(1, 64), note_on(1, 60), note_off(1, 65), note_off(3, 67),
                note_off(1, 61), note_off(1, 60)]
    received = [e for _, e in rig.exchange(releases)]
    check(received == [note_off(1, 60), note_off(1, 63), note_on(1, 76), note_off(1, 65), note_off(3, 67),
                       note_off(1, 76)], "after the preset: " + describe(received))


def pass_through(rig):
    """Everything that is not a note passes unchanged, in order and at its
    frame; pressure on a held key follows the note it plays."""
    state_dir = os.path.join(rig.scratch, "state")
    write_state_dir(state_dir, ("D", "Dorian", "white", 0))
    rig.start_jalv("-l", state_dir)

    others = [
        (0xB0, 1, 64), (0xB0, 64, 127), (0xB4, 74, 12), (0xBF, 7, 100), (0xB0, 64, 0),
        (0xE0, 0, 0), (0xE0, 0, 64), (0xEF, 127, 127), (0xE5, 55, 33),
        (0xD2, 90), (0xC0, 5), (0xCF, 127),
        (0xF0, 0x7D, 1, 2, 3, 0xF7),
    ]
    played = [note_on(1, 64)] + others + [(0xA0, 64, 50), note_off(1, 64)]
    wanted = [note_on(1, 65)] + others + [(0xA0, 65, 50), note_off(1, 65)]
    received = rig.exchange(played)
    got = [e for _, e in received]
    check(got == wanted, f"wanted {describe(wanted)}\n  got    {describe(got)}")
    frames = [f - received[0][0] for f, _ in received]
    check(frames == list(range(len(played))), f"frames moved: {frames}")


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
SETTING_PORTS = ("root", "scale", "layout", "octave")
CUSTOM_PORTS = ("custom",) + tuple(f"interval{n}" for n in range(1, 12))
# A new instance's custom scale: off, holding the notes of C minor.
CUSTOM_DEFAULTS = {"custom": 0, **{f"interval{n}": 1 if n in (2, 3, 5, 7, 8, 10) else 0 for n in range(1, 12)}}


def console_controls(rig, since, names=SETTING_PORTS):
    """The control values jalv's console printed for `controls` after the
    first `since` characters of its output, once all the named are there."""
    rig.command("controls")
    deadline = time.monotonic() + TIMEOUT
    while True:
        text = rig.log("jalv")[since:]
        # jalv's prompt may stand before the first line.
        values = dict((name, float(value))
                      for name, value in re.findall(r"^(?:> )*(\w+) = ([-0-9.]+)$", text, re.M))
        if all(name in values for name in names):
            return {name: values[name] for name in names}
        check(time.monotonic() < deadline, "jalv printed no controls: " + text[-2000:])
        time.sleep(0.1)


def wait_until_plays(rig, events, wanted, what):
    """Plays events until what comes back is wanted: jalv takes a console
    command between cycles."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        got = [e for _, e in rig.play(events, timeout=5) or []]
        if got == wanted:
            return
        check(time.monotonic() < deadline, f"{what}: {describe(events)} plays {describe(got)}, "
              f"not {describe(wanted)}")


# A4 plays A flat in C minor and A in C Dorian.
A4 = [note_on(1, 69), note_off(1, 69)]
A4_MINOR = [note_on(1, 68), note_off(1, 68)]
A4_DORIAN = A4


def console_ports(rig):
    """jalv's console shows the settings as control ports with the values
    that play, and sets them: `-c scale=2` at the start, `set scale 2` while
    it runs; the custom scale's as well."""
    rig.start_jalv(URI)
    shown = console_controls(rig, 0, SETTING_PORTS + CUSTOM_PORTS)
    check(shown == {"root": 0, "scale": 1, "layout": 0, "octave": 0, **CUSTOM_DEFAULTS}, f"a new instance shows {shown}")
    wait_until_plays(rig, A4, A4_MINOR, "new")
    mark = len(rig.log("jalv"))
    rig.command("set scale 2")
    wait_until_plays(rig, A4, A4_DORIAN, "after `set scale 2`")
    shown = console_controls(rig, mark)
    check(shown["scale"] == 2, f"after `set scale 2` jalv shows {shown}")
    print(f"set scale 2: jalv shows {shown}, and A4 plays A")
    rig.stop_jalv()

    rig.start_jalv("-c", "scale=2", "-c", "octave=-1", URI)
    wait_until_plays(rig, A4, [note_on(1, 57), note_off(1, 57)], "-c scale=2 -c octave=-1")
    shown = console_controls(rig, 0)
    check(shown == {"root": 0, "scale": 2, "layout": 0, "octave": -1}, f"-c scale=2 -c octave=-1 shows {shown}")
    print(f"-c scale=2 -c octave=-1: jalv shows {shown}, and A4 plays A3")
    rig.stop_jalv()

    # C minor with a major third and sixth: C Mixolydian, named or not, from
    # the ports alone. E4 plays E, A4 A, B4 B flat.
    options = ("custom=1", "interval3=0", "interval4=1", "interval8=0", "interval9=1")
    rig.start_jalv(*[arg for option in options for arg in ("-c", option)], URI)
    keys = [note_on(1, 64), note_off(1, 64), note_on(1, 69), note_off(1, 69), note_on(1, 71), note_off(1, 71)]
    wanted = [note_on(1, 64), note_off(1, 64), note_on(1, 69), note_off(1, 69), note_on(1, 70), note_off(1, 70)]
    wait_until_plays(rig, keys, wanted, " ".join(options))
    shown = console_controls(rig, 0, CUSTOM_PORTS)
    check(shown == {**CUSTOM_DEFAULTS, "custom": 1, "interval3": 0, "interval4": 1, "interval8": 0, "interval9": 1},
          f"{' '.join(options)} shows {shown}")
    mark = len(rig.log("jalv"))
    rig.command("set custom 0")
    wait_until_plays(rig, keys, [note_on(1, 63), note_off(1, 63), note_on(1, 68), note_off(1, 68),
                                 note_on(1, 70), note_off(1, 70)], "after `set custom 0`")
    check(console_controls(rig, mark, CUSTOM_PORTS)["custom"] == 0, "`set custom 0` is not shown")

    # The library's scales are its presets.
    mark = len(rig.log("jalv"))
    rig.command("presets")
    deadline = time.monotonic() + TIMEOUT
    while "Hirajoshi" not in rig.log("jalv")[mark:]:
        check(time.monotonic() < deadline, "`presets` lists no Hirajoshi: " + rig.log("jalv")[mark:][-2000:])
        time.sleep(0.1)
    print(f"-c {' -c '.join(options)}: jalv shows {shown}, and plays C Mixolydian; `set custom 0` C minor again")


def printed_outputs(rig, since=0):
    """The last value jalv printed for each output port of what plays."""
    return dict((name, float(value)) for name, value in
                re.findall(r"^(?:> )*(playing_\w+) = ([-0-9.]+)$", rig.log("jalv")[since:], re.M))


def wait_printed(rig, wanted, since, what):
    """Asks jalv's console for its outputs (`monitors`) until they are as wanted."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        rig.command("monitors")
        time.sleep(0.2)
        printed = printed_outputs(rig, since)
        if all(printed.get(name) == value for name, value in wanted.items()):
            return printed
        check(time.monotonic() < deadline, f"{what}: jalv printed {printed}, not {wanted}")


def switch_keys(rig):
    """`-c switches=1`: the zone's keys (C1 to B2) from the peer switch what
    plays and never come out, and jalv's console shows the outputs of what
    plays follow (`monitors`; Debian 12's jalv prints output changes with -p
    only to a plug-in window it shows)."""
    rig.start_jalv("-p", "-c", "switches=1", URI)
    wait_until_plays(rig, A4, A4_MINOR, "new, C minor")
    wait_printed(rig, {"playing_root": 0, "playing_scale": 1}, 0, "a new instance")

    # D1 sets the root to D: A4 plays B flat in D minor.
    mark = len(rig.log("jalv"))
    got = [e for _, e in rig.exchange([note_on(1, 26), note_off(1, 26)] + A4)]
    check(got == [note_on(1, 70), note_off(1, 70)], f"D1 then A4 plays {describe(got)}, not B flat alone")
    wait_printed(rig, {"playing_root": 2}, mark, "after D1")

    # D2, on another channel, steps to the next scale, Dorian: A4 plays B.
    mark = len(rig.log("jalv"))
    got = [e for _, e in rig.exchange([note_on(5, 38), note_off(5, 38)] + A4)]
    check(got == [note_on(1, 71), note_off(1, 71)], f"D2 then A4 plays {describe(got)}, not B alone")
    printed = wait_printed(rig, {"playing_root": 2, "playing_scale": 2, "playing_custom": 0}, mark, "after D2")

    # The input ports keep what the host set: jalv's controls still show C minor.
    shown = console_controls(rig, mark)
    check(shown["root"] == 0 and shown["scale"] == 1, f"the input ports show {shown}")
    print(f"-c switches=1: D1 and D2 switch to D Dorian, A4 plays B; jalv prints {printed}")


def old_state_directory(rig):
    """A state directory that the first LV2 build saved, with the settings
    only in its blob, plays them; once a control port moves, the ports rule."""
    rig.start_jalv("-l", os.path.join(FIXTURES, "lv2-state-1.1.0"))
    # E Lydian on the black keys, an octave up: C#4 plays E5, F#4 G#5; white keys are silent.
    played = [note_on(1, 61), note_off(1, 61), note_on(1, 66), note_off(1, 66), note_on(1, 60), note_off(1, 60)]
    wanted = [note_on(1, 76), note_off(1, 76), note_on(1, 80), note_off(1, 80)]
    got = [e for _, e in rig.exchange(played)]
    check(got == wanted, f"the old state plays {describe(got)}, not {describe(wanted)}")
    print("the old state directory plays E Lydian on the black keys, an octave up")

    rig.command("set scale 0")
    wait_until_plays(rig, [note_on(1, 64), note_off(1, 64)], [note_on(1, 64), note_off(1, 64)],
                     "after `set scale 0`, C major on the white keys")
    print("after `set scale 0` the ports rule: E4 plays E4")


def reported_values(log):
    """The settings the plug-in told its editor it plays, in order, from
    jalv's dump of its Status messages: (name, value) for each of the four
    in each message."""
    values = []
    for block in re.findall(r"## Plugin => UI \(\d+ bytes\) ##\n(.*?)\n\n", log, re.S):
        if URI + "#Status" not in block:
            continue
        for name in PROPERTIES:
            value = re.search(r"<" + re.escape(URI) + "#" + name + r'>\s+"?(-?\d+)', block)
            if value:
                values.append((name, float(value.group(1))))
    return values


def wait_for_reports(rig, settings, since=0):
    root, scale, layout, octave = settings
    want = {"root": ROOTS[root], "scale": SCALES[scale], "layout": LAYOUTS[layout], "octave": octave}
    deadline = time.monotonic() + TIMEOUT
    while True:
        reported = reported_values(rig.log(rig.jalv_name))[since:]
        last = dict(reported)
        if all(last.get(name) == value for name, value in want.items()):
            return reported
        check(time.monotonic() < deadline,
              f"jalv.gtk3 was not told {want}; it was told {reported}")
        time.sleep(0.2)


# How jalv.gtk3 is started, and the settings the plug-in then has. Some
# restored values equal the defaults: the plug-in must tell those too, though
# restoring them changed nothing.
STARTS = [
    ("new", lambda rig: [URI], ("C", "Minor", "white", 0)),
    ("state directory", lambda rig: ["--load=" + os.path.join(rig.scratch, "state")],
     ("C", "Phrygian Dominant", "black", -2)),
    ("preset", lambda rig: ["--preset=urn:tonvale:test:eminor", URI], ("E", "Minor", "all", 1)),
]


def gtk_told_the_values(rig):
    """jalv.gtk3's generic controls are told all four values, whether the
    plug-in starts new, from a state directory or from a preset, and what
    they are told is what the plug-in plays."""
    write_state_dir(os.path.join(rig.scratch, "state"), STARTS[1][2])
    write_preset_bundle(os.path.join(rig.lv2, "tonvale-test-presets.lv2"),
                        {"urn:tonvale:test:eminor": STARTS[2][2]})
    # D#4 under each: C minor's white keys leave it silent.
    plays = {"new": [], "state directory": [note_on(1, 37), note_off(1, 37)],
             "preset": [note_on(1, 81), note_off(1, 81)]}

    for label, arguments, settings in STARTS:
        rig.start_jalv("--generic-ui", "--dump", *arguments(rig), gtk=True)
        reported = wait_for_reports(rig, settings)
        print(f"{label}: told " + ", ".join(f"{n}={v:g}" for n, v in reported))
        check({n for n, _ in reported} == set(PROPERTIES), f"{label}: not every value was told: {reported}")
        check("a patch:Get" in rig.log(rig.jalv_name), f"{label}: jalv.gtk3 never asked for the values")

        received = [e for _, e in rig.exchange([note_on(1, 63), note_off(1, 63)])]
        check(received == plays[label], f"{label}: D#4 played {describe(received)}")
        rig.stop_jalv()


# --- Tonvale's own window in jalv.gtk3 --------------------------------------

def screenshot(rig, name):
    """The whole X screen as rows of 0xRRGGBB, kept as a PNG beside the logs."""
    dump = subprocess.run(["xwd", "-root", "-silent"], env=rig.env, capture_output=True, timeout=TIMEOUT).stdout
    header = struct.unpack(">25I", dump[:100])
    header_size, depth, width, height = header[0], header[3], header[4], header[5]
    bits_per_pixel, line_bytes, byte_order, colours = header[11], header[12], header[7], header[19]
    check(depth == 24 and bits_per_pixel in (24, 32), f"xwd wrote {depth}-bit pixels in {bits_per_pixel} bits")
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    data = dump[header_size + 12 * colours:]
    if step == 4 and order == sys.byteorder and line_bytes == 4 * width:
        # Xvfb's own layout, read whole rather than pixel by pixel: each
        # screenshot costs milliseconds instead of seconds of the test's time.
        pixels = bytearray(data[:line_bytes * height])
        pixels[(3 if order == "little" else 0)::4] = bytes(width * height)
        values = array.array("I")
        values.frombytes(bytes(pixels))
        rows = [values[y * width:(y + 1) * width].tolist() for y in range(height)]
    else:
        rows = [[int.from_bytes(data[y * line_bytes + x * step:y * line_bytes + (x + 1) * step], order) & 0xFFFFFF
                 for x in range(width)] for y in range(height)]
    write_png(os.path.join(rig.screenshots, name + ".png"), rows)
    return rows


def write_png(path, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    def rgb(row):
        # Each 0xRRGGBB as its three bytes, highest first, a row at a time.
        values = array.array("I", row)
        if sys.byteorder == "little":
            values.byteswap()
        packed = values.tobytes()
        out = bytearray(3 * len(row))
        out[0::3], out[1::3], out[2::3] = packed[1::4], packed[2::4], packed[3::4]
        return bytes(out)

    raw = b"".join(b"\0" + rgb(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


BACKGROUND, LIT = 0x0A0A0A, 0xF5F5F5
# Points on the editor in the design's units (620 x 648 at scale 1), a little
# inside each button's top left corner.
POINTS = {"Major": (114, 149), "Minor": (184, 149), "Dorian": (255, 149),
          "WHITE": (114, 315), "BLACK": (199, 315), "ALL": (285, 315)}
DESIGN = (620, 648)


def find_editor(rows):
    """The editor's top-left corner: where its background colour starts."""
    xs = [x for row in rows for x, p in enumerate(row) if p == BACKGROUND]
    ys = [y for y, row in enumerate(rows) if BACKGROUND in row]
    return (min(xs), min(ys)) if xs else None


def editor_extent(rows, origin):
    """The width and height the editor paints, from its corner on."""
    x, y = origin
    width = next((i for i, p in enumerate(rows[y][x:]) if p != BACKGROUND), len(rows[y]) - x)
    height = next((i for i, row in enumerate(rows[y:]) if row[x] != BACKGROUND), len(rows) - y)
    return width, height


class Editor:
    """Tonvale's window in jalv.gtk3's, seen through screenshots: where it
    is, at which scale it draws, and which buttons are lit."""

    def __init__(self, rig):
        self.rig, self.origin, self.scale, self.rows = rig, None, 1.0, None
        # Where the content stands in the editor's box, which may be larger.
        self.offset = (0, 0)

    def point(self, name):
        x, y = POINTS[name]
        return (self.origin[0] + self.offset[0] + round(x * self.scale),
                self.origin[1] + self.offset[1] + round(y * self.scale))

    def colour(self, name):
        x, y = self.point(name)
        return self.rows[y][x]

    def wait(self, shot, condition, what):
        """Screenshots until condition(self) holds."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            self.rows = screenshot(self.rig, shot)
            self.origin = find_editor(self.rows)
            if self.origin and condition(self):
                return
            check(time.monotonic() < deadline, what)
            time.sleep(0.5)

    def wait_lit(self, shot, lit, unlit):
        self.wait(shot, lambda e: e.colour(lit) == LIT and e.colour(unlit) == BACKGROUND,
                  f"{lit} not lit (or {unlit} still lit) in the editor")

    def click(self, name):
        x, y = self.point(name)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.rig.env, check=True,
                       timeout=TIMEOUT)


def open_editor(rig, *options):
    rig.start_jalv("--dump", *options, URI, gtk=True)
    editor = Editor(rig)
    editor.wait("editor-opened", lambda e: e.colour("Minor") == LIT,
                f"no editor showing C Minor in {rig.jalv_name}'s window")
    print(f"the editor is at {editor.origin} in jalv.gtk3's window")
    return editor


def wait_told(rig, name, value, since):
    """Waits for the dump to show the plug-in telling jalv name=value after
    the first `since` values it told."""
    deadline = time.monotonic() + TIMEOUT
    while (name, value) not in reported_values(rig.log(rig.jalv_name))[since:]:
        check(time.monotonic() < deadline, f"jalv.gtk3 was not told {name}={value}: "
              + str(reported_values(rig.log(rig.jalv_name))[since:]))
        time.sleep(0.2)


def gtk_editor(rig):
    """jalv.gtk3 shows Tonvale's own window through suil; a click on DORIAN
    there changes what jalv plays, and jalv hears of the change."""
    editor = open_editor(rig, "--no-menu")
    check(editor.colour("Dorian") != LIT, "Dorian lit in a new instance")

    told = len(reported_values(rig.log(rig.jalv_name)))
    editor.click("Dorian")
    editor.wait_lit("editor-dorian", "Dorian", "Minor")
    wait_told(rig, "scale", SCALES["Dorian"], told)
    # C Dorian on the white keys: E4 plays E flat, A4 plays A.
    received = [e for _, e in rig.exchange([note_on(1, 64), note_off(1, 64), note_on(1, 69), note_off(1, 69)])]
    check(received == [note_on(1, 63), note_off(1, 63), note_on(1, 69), note_off(1, 69)],
          "after the click: " + describe(received))


def focused_window(rig):
    """The X window that has the keyboard's focus, and its name."""
    window = subprocess.run(["xdotool", "getwindowfocus"], env=rig.env, capture_output=True, text=True,
                            timeout=TIMEOUT).stdout.strip()
    info = subprocess.run(["xwininfo", "-id", window], env=rig.env, capture_output=True, text=True,
                          timeout=TIMEOUT).stdout if window else ""
    return window, info


# Keys typed into the editor once a click has given it the focus, and what
# each step must light and tell jalv. The click on the lit MINOR changes
# nothing; the focus is then on the scale row.
# From the Scale row, the Tab stops are the custom scale's switch, its list
# and its notes, then Keys.
KEY_STEPS = [
    (["Tab"] * 4 + ["Right"], "BLACK", "WHITE", ("layout", LAYOUTS["black"])),
    (["Right"], "ALL", "BLACK", ("layout", LAYOUTS["all"])),
    (["shift+Tab"] * 4 + ["Left"], "Major", "Minor", ("scale", SCALES["Major"])),
]


def gtk_keys(rig):
    """Tab and the arrows reach the editor in jalv.gtk3's window, move
    between its rows and choose in them; jalv is told, and plays it.

    jalv.gtk3 (suil's X11-in-GTK 3 wrapper) passes no key to the editor
    while its own window has the focus: GTK keeps them all, F10 opening its
    menu among them, and the editor's X window sees no key event. A click
    in the editor moves X's focus onto the editor's own window; from then on
    every key goes to the editor and GTK sees none (F10 no longer opens the
    menu) until the focus goes back to jalv's window."""
    editor = open_editor(rig)
    editor.click("Minor")
    deadline = time.monotonic() + TIMEOUT
    while True:
        window, info = focused_window(rig)
        # The editor's own X window: unnamed, the editor's size.
        if "(has no name)" in info and re.search(r"Width: 620\b", info):
            break
        check(time.monotonic() < deadline, "the click did not give the editor the focus: " + info)
        time.sleep(0.2)

    for keys, lit, unlit, (name, value) in KEY_STEPS:
        told = len(reported_values(rig.log(rig.jalv_name)))
        subprocess.run(["xdotool", "key", "--delay", "100"] + keys, env=rig.env, check=True, timeout=TIMEOUT)
        editor.wait_lit("keys-" + lit.lower(), lit, unlit)
        wait_told(rig, name, value, told)
        print(f"{' '.join(keys)}: {lit} lit, jalv told {name}={value}")

    # C major on all keys: C#4 plays D4, D4 plays E4.
    received = [e for _, e in rig.exchange([note_on(1, 61), note_off(1, 61), note_on(1, 62), note_off(1, 62)])]
    check(received == [note_on(1, 62), note_off(1, 62), note_on(1, 64), note_off(1, 64)],
          "after the keys: " + describe(received))


# jalv.gtk3 keeps no aspect ratio for the editor: its window takes any size,
# and suil sizes the editor's X window to the whole box below the menu bar.
# The editor shows whole in any of them: scaled by the smaller of the box's
# ratios to 620 x 648, centred, the rest of the box in its own background.
# (box width, box height below the menu bar)
SIZES = [(930, 972), (1000, 400), (700, 900), (1400, 1100)]


def gtk_resize(rig):
    """Resizing jalv.gtk3's window to boxes of any shape shows the whole
    editor scaled and centred in each, the margin painted; a click lands
    where the scaled button is."""
    editor = open_editor(rig)
    menu = editor.origin[1]
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tonvale$"], env=rig.env,
                            capture_output=True, text=True, timeout=TIMEOUT).stdout.split()
    check(len(window) == 1, f"jalv.gtk3's window not found: {window}")

    for width, height in SIZES:
        subprocess.run(["xdotool", "windowsize", window[0], str(width), str(height + menu)], env=rig.env,
                       check=True, timeout=TIMEOUT)

        # jalv.gtk3 may keep a smaller box than asked for (GTK keeps the
        # editor's first size as its least): the box is what it gave.
        def content_fits(e):
            box = editor_extent(e.rows, e.origin)
            e.scale = min(box[0] / DESIGN[0], box[1] / DESIGN[1])
            e.offset = (round((box[0] - DESIGN[0] * e.scale) / 2), round((box[1] - DESIGN[1] * e.scale) / 2))
            return box[0] >= min(width, DESIGN[0]) and e.colour("Minor") == LIT and e.colour("Major") == BACKGROUND \
                and (box == (width, height) or box[1] > height)

        editor.wait(f"size-{width}x{height}", content_fits,
                    f"the editor did not fill a box of {width} x {height} with the content at scale "
                    f"{editor.scale:.3f}, {editor.offset} from its corner")
        box = editor_extent(editor.rows, editor.origin)
        print(f"box {width} x {height} asked, {box[0]} x {box[1]} given: the content at scale {editor.scale:.3f}, "
              f"{editor.offset} from the corner")

        # A click on DORIAN's scaled place chooses it, and MINOR's chooses it back.
        for chosen, other in (("Dorian", "Minor"), ("Minor", "Dorian")):
            told = len(reported_values(rig.log(rig.jalv_name)))
            editor.click(chosen)
            editor.wait_lit(f"size-{width}x{height}-{chosen.lower()}", chosen, other)
            wait_told(rig, "scale", SCALES[chosen], told)


CASES = {
    "state-mapping": state_mapping,
    "held-keys": held_keys_across_a_preset,
    "pass-through": pass_through,
    "console-ports": console_ports,
    "old-state": old_state_directory,
    "switch-keys": switch_keys,
    "gtk-told-values": gtk_told_the_values,
    "gtk-editor": gtk_editor,
    "gtk-keys": gtk_keys,
    "gtk-resize": gtk_resize,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    for program in ("jackd", "jalv", "jalv.gtk3", "stdbuf", "xwd", "xdotool", "xwininfo"):
        if shutil.which(program) is None:
            sys.exit(f"{program} is missing: bash scripts/test.sh installs jalv and jackd2")
    bundle = os.path.abspath(sys.argv[2].rstrip("/"))
    return 0 if run_case(CASES[sys.argv[1]], bundle, os.path.abspath(sys.argv[3])) else 1


if __name__ == "__main__":
    sys.exit(main())
