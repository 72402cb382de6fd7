#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Mends three things JUCE 7.0.5 writes into an LV2 bundle's dsp.ttl, in place.

- Each discrete parameter's scale points carry normalised values (0 to 1)
  beside a plain range (lv2:minimum, lv2:maximum), so an LV2 host names and
  offers the values wrongly: the octave's "+3" lands on +1. Every scale point
  of a parameter is mapped onto its range.
- The maintainer's e-mail is a relative IRI, which hosts resolve against the
  bundle into a file path. It becomes a mailto: IRI.
- The MIDI ports ask for 8480 bytes, about 340 short messages a block; the
  wrapper drops what does not fit. Given a size, both ask for at least that.

usage: fix_lv2_metadata.py BUNDLE/dsp.ttl [ATOM_PORT_BYTES]
"""

import re
import sys

PARAMETER = re.compile(r"(?ms)^(\S+)\n\ta lv2:Parameter ;.*?\] \.\n")
NUMBER = r"(-?[0-9.]+(?:e-?[0-9]+)?)"


def fix_parameter(block):
    low = re.search(r"lv2:minimum " + NUMBER, block)
    high = re.search(r"lv2:maximum " + NUMBER, block)
    if low is None or high is None:
        return block
    low, high = float(low.group(1)), float(high.group(1))

    # The normalised values carry six digits; whole-number ranges have
    # whole-number steps.
    whole = low.is_integer() and high.is_integer()

    def plain(match):
        value = low + float(match.group(1)) * (high - low)
        text = str(round(value)) if whole else f"{value:.6g}"
        return "rdf:value " + text + " ;"

    return re.sub(r"rdf:value " + NUMBER + " ;", plain, block)


def fix_mailbox(turtle):
    # An IRI with no scheme of its own is the bare address.
    return re.sub(r"foaf:mbox <([^:>]+@[^:>]+)>", r"foaf:mbox <mailto:\1>", turtle)


def fix_port_sizes(turtle, size):
    def larger(match):
        return "rsz:minimumSize " + str(max(int(match.group(1)), size)) + " ;"

    return re.sub(r"rsz:minimumSize ([0-9]+) ;", larger, turtle)


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        turtle = f.read()
    fixed = fix_mailbox(turtle)
    if len(sys.argv) > 2:
        fixed = fix_port_sizes(fixed, int(sys.argv[2]))
    if "# scale points in plain units" not in fixed:
        fixed = "# scale points in plain units\n" + PARAMETER.sub(lambda m: fix_parameter(m.group(0)), fixed)
    with open(path, "w", encoding="utf-8") as f:
        f.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
