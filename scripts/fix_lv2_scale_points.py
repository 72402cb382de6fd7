#!/usr/bin/env python3
"""Gives the scale points of an LV2 bundle's parameters plain values.

JUCE 7.0.5 writes each discrete parameter's scale points with normalised
values (0 to 1) beside a plain range (lv2:minimum, lv2:maximum), so an LV2
host names and offers the values wrongly: the octave's "+3" lands on +1.
This maps every scale point of a parameter onto its range, in place.

usage: fix_lv2_scale_points.py BUNDLE/dsp.ttl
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


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        turtle = f.read()
    if "# scale points in plain units" in turtle:
        return 0
    fixed = PARAMETER.sub(lambda m: fix_parameter(m.group(0)), turtle)
    with open(path, "w", encoding="utf-8") as f:
        f.write("# scale points in plain units\n" + fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
