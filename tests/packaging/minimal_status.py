# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a dpkg status file that holds only this machine's Essential and
required packages and what they depend on: what a minimal Debian install has.
apt-get -s with Dir::State::status pointing at it resolves as on such a
machine.
   python3 minimal_status.py <status file to write>"""

import re
import sys


def field(paragraph, name):
    found = re.search(r"^" + name + r": (.*(?:\n .*)*)", paragraph, re.M)
    return found.group(1).replace("\n", " ") if found else ""


installed = {}
with open("/var/lib/dpkg/status", encoding="utf-8") as status:
    for paragraph in status.read().split("\n\n"):
        if "Status: install ok installed" in paragraph:
            installed.setdefault(field(paragraph, "Package"), paragraph)

wanted = [name for name, paragraph in installed.items()
          if field(paragraph, "Priority") == "required" or field(paragraph, "Essential") == "yes"]
kept = set()
while wanted:
    name = wanted.pop()
    if name in kept or name not in installed:
        continue
    kept.add(name)
    relations = field(installed[name], "Pre-Depends") + "," + field(installed[name], "Depends")
    for relation in relations.split(","):
        for alternative in relation.split("|"):
            wanted.append(alternative.split("(")[0].strip().split(":")[0])

with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n\n".join(installed[name] for name in sorted(kept)) + "\n")
