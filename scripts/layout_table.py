#!/usr/bin/env python3
"""Prints the README's table of the engine's libraries, lowest first, from the DEPS lines.

Each src/ folder's CMakeLists.txt declares its library and what it links. A library's level is
one more than the highest level among the libraries it links (0 for one that links none of
ours), so every row links only rows above it. A row's text is the first phrase of the comment
that opens each folder's CMakeLists.txt (up to its first colon or full stop). Exits 1,
naming them, when the links form a cycle or a folder has no opening comment.

    python3 scripts/layout_table.py            # the table, for README.md's "Layout"
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
# The executable the runner folder adds, shown in its row in place of its library.
EXECUTABLES = {"src/runner": "the `tarnwick` executable"}


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def opening_comment(text):
    lines = []
    for line in text.splitlines():
        if not line.startswith("#"):
            break
        lines.append(line.lstrip("#").strip())
    return " ".join(lines)


def first_phrase(comment):
    phrase = re.split(r":|\.(?:\s|$)", comment, maxsplit=1)[0].strip()
    if phrase[:1].isupper() and not phrase[1:2].isupper():
        phrase = phrase[0].lower() + phrase[1:]
    return phrase


def libraries():
    """{library: (folder, links, text)} for every library declared under src/."""
    found = {}
    for cmake in sorted((ROOT / "src").glob("**/CMakeLists.txt")):
        folder = cmake.parent.relative_to(ROOT).as_posix()
        raw = cmake.read_text()
        text = strip_comments(raw)
        declared = []
        for m in re.finditer(r"engine_module\(\s*(\w+)([^)]*)\)", text):
            words = m.group(2).split()
            links = words[words.index("DEPS") + 1:] if "DEPS" in words else []
            declared.append((m.group(1), links))
        for m in re.finditer(r"add_library\(\s*(\w+)", text):
            links = []
            for t in re.finditer(r"target_link_libraries\(\s*%s\s+([^)]*)\)" % m.group(1), text):
                links += [w for w in t.group(1).split() if w not in ("PUBLIC", "PRIVATE")]
            declared.append((m.group(1), links))
        for name, links in declared:
            found[name] = (folder, links, opening_comment(raw))
    return found


def levels(libs):
    level, visiting = {}, []

    def visit(name):
        if name in level:
            return level[name]
        if name in visiting:
            sys.exit("layout_table: the links form a cycle: " + " -> ".join(visiting + [name]))
        visiting.append(name)
        inner = [visit(d) for d in libs[name][1] if d in libs]
        visiting.pop()
        level[name] = 1 + max(inner) if inner else 0
        return level[name]

    for name in libs:
        visit(name)
    return level


def main():
    libs = libraries()
    level = levels(libs)
    silent = sorted({f for f, _, c in libs.values() if not c})
    if silent:
        sys.exit("layout_table: no opening comment in " + ", ".join(silent))
    rows = {}
    for name in sorted(libs, key=lambda n: (level[n], libs[n][0])):
        folder, _, comment = libs[name]
        row = rows.setdefault(level[name], {})
        if folder not in row:
            row[folder] = EXECUTABLES.get(folder, first_phrase(comment))
    print("| level | folders | what they hold |")
    print("| --- | --- | --- |")
    for n in sorted(rows):
        folders = ", ".join(rows[n])
        print("| %d | %s | %s |" % (n, folders, "; ".join(rows[n].values())))


if __name__ == "__main__":
    main()
