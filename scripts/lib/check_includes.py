#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Holds every file of src/ to the include rules of the table in HACKING.md ("The include rules").

    check_includes.py [ROOT]

Each row names a folder of src/ (or files, which then follow their own row) with what it may
include: the folders (or single headers) of src/ in "May include", and in "System headers" either
"standard" (the C++ standard library, whose headers have no ".h") or "any". Every folder of src/, at
any depth, needs a row of its own; a file follows its own row, else its folder's. In "May include",
"host/" is the folder and all below it, "host/*" only the headers directly in it. Prints one line
per finding, FILE:LINE: what is wrong, and ends with status 1 on any.
"""

import pathlib
import re
import sys

TABLE_TITLE = "The include rules"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CODE = re.compile(r"`([^`]+)`")


def strip_src(name):
    """A folder or header as an include names it: "flow/", whether the table says "src/flow/" or not."""
    return name[len("src/") :] if name.startswith("src/") else name


def read_rules(hacking):
    """The rows of the table after TABLE_TITLE: {folder or file: (allowed, system)}."""
    lines = hacking.read_text(encoding="utf-8").splitlines()
    start = next((i for i, line in enumerate(lines) if TABLE_TITLE in line), None)
    if start is None:
        raise SystemExit(f"{hacking}: no table under a line with '{TABLE_TITLE}'")
    rules = {}
    rows = lines[start + 1 :]
    while rows and not rows[0].startswith("|"):
        rows.pop(0)
    for line in rows:
        if not line.startswith("|"):
            break  # the end of the table
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or cells[0] == "Folder" or set(cells[0]) <= set("-: "):
            continue  # the heading and its rule
        names = CODE.findall(cells[0])
        if not names:
            raise SystemExit(f"{hacking}: a row of '{TABLE_TITLE}' names no folder: {line}")
        system = cells[2].split()[0] if cells[2] else ""
        if system not in ("standard", "any"):
            raise SystemExit(f"{hacking}: System headers must be 'standard' or 'any': {line}")
        permitted = [strip_src(name) for name in CODE.findall(cells[1])]
        for name in names:
            rules[strip_src(name)] = (permitted, system)
    return rules


def lets_in(entry, target):
    """Whether one entry of "May include" lets in a header of src/: a header, a folder and all below it
    ("host/"), or the headers directly in a folder ("host/*")."""
    if entry.endswith("/*"):
        folder = entry[:-1]
        return target.startswith(folder) and "/" not in target[len(folder) :]
    return target == entry or (entry.endswith("/") and target.startswith(entry))


def allowed(target, permitted):
    """Whether a header of src/ ("flow/flow.h") is one a rule's "May include" lets in."""
    return any(lets_in(entry, target) for entry in permitted)


def rule_for(relative, rules):
    """The row a file of src/ follows: its own, else the nearest folder above it that has one."""
    if relative in rules:
        return relative
    parts = relative.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:depth]) + "/"
        if folder in rules:
            return folder
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    src = root / "src"
    rules = read_rules(root / "HACKING.md")
    findings = []

    for folder in sorted(p for p in src.rglob("*") if p.is_dir()):
        name = folder.relative_to(src).as_posix() + "/"
        if name not in rules:
            findings.append(
                f"src/{name}: no row in the table '{TABLE_TITLE}' of HACKING.md: add one that says "
                "what this folder may include"
            )

    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".in") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        folder = relative.rsplit("/", 1)[0] + "/" if "/" in relative else ""
        ruled = rule_for(relative, rules)
        rule = rules.get(ruled) if ruled else None
        if rule is None:
            continue  # reported above, once for the folder
        permitted, system = rule
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            where = f"src/{relative}:{number}"
            if quoted:
                target = name if "/" in name else folder + name
                if not allowed(target, permitted):
                    findings.append(f'{where}: includes "{name}", which src/{ruled} may not include')
            elif system != "any" and "." in name:
                findings.append(f"{where}: includes <{name}>: src/{ruled} takes the standard library only")

    for finding in findings:
        print(finding)
    if findings:
        print(f"includes: {len(findings)} finding(s) (the rules: '{TABLE_TITLE}' in HACKING.md)", file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
