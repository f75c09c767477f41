#!/usr/bin/env python3
"""The source folders by level: their includes checked against the table, and their picture.

    layout.py check [ROOT]   derives the include graph from the sources under ROOT (default:
                             the repository) and fails, naming each file and line, on an
                             include that runs from a folder to one that is not below it, or
                             to one that the folder's row does not name; also on a folder of
                             sources that the table does not know. It also fails on a source
                             file that declares names in a namespace other than its folder's
                             (tevrano::<folder>, or one nested in it), and on a test named
                             after a source file (FooTest.cpp, foo_test.cpp for Foo.cpp,
                             foo.h) that is not under tests/<folder of that file>/
    layout.py dot [ROOT]     the layout picture in Graphviz's language, on standard output:
                             the folders as boxes by level, the wizard and the converter at
                             the top, support/ at the bottom, each arrow an include (the ones
                             that follow from others left out) with what flows along it

docs/layout.sh draws docs/layout.svg and docs/layout.png from `dot`.
"""

import os
import re
import sys
from collections import namedtuple

Folder = namedtuple("Folder", "name level kind uses")

# Level 0 at the bottom. A folder includes only folders of lower levels, and of those only the
# ones in its row. (Edit this table and the README's layout table together.)
TABLE = [
    Folder("app", 5, "the wizard", ["convert", "preview", "picker", "ui", "office", "platform", "support"]),
    Folder("cli", 5, "the converter tevrano-convert",
           ["convert", "video", "preview", "office", "platform", "support"]),
    Folder("convert", 4, "the conversion and its phases",
           ["video", "preview", "office", "pictures", "platform", "script", "support"]),
    Folder("video", 3, "frames into a video, and the video's page", ["player", "swf", "support"]),
    Folder("preview", 3, "the preview server and the pages it adds Ruffle to", ["support"]),
    Folder("picker", 3, "the folder picker", ["ui", "platform", "support"]),
    Folder("player", 2, "a movie played into frames", ["swf"]),
    Folder("ui", 2, "widget layers: dialogs, skin, window helpers", ["support"]),
    Folder("office", 2, "LibreOffice over UNO, the typed slide export", ["pictures", "platform", "support"]),
    Folder("pictures", 1, "PDF pages drawn as pictures, written as JPEG", ["support"]),
    Folder("platform", 1, "the system's services", ["support"]),
    Folder("phpext", 1, "the interpreter's movie extension ming.so", ["swf"]),
    Folder("support", 0, "files, replacement by rename, temporary folders, text", []),
    Folder("swf", 0, "the movie library", []),
    Folder("script", 0, "the slideshow script", []),
]

# Folders of sources that stand outside the levels: they may include any folder.
OUTSIDE = {"tests", "bench", "assets"}

SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

# Every folder is its own namespace, tevrano::<folder>; namespaces nested in it are the
# folder's too (tevrano::player::detail, tevrano::picker::mBrowseForFolder). A file may open
# tevrano itself only to hold such namespaces, and another namespace (another folder's, a
# library's) only to declare a class of it ahead (class FileReplacement;). The anonymous namespace belongs to the one
# around it; a namespace alias (namespace fs = std::filesystem;) opens none.
NAMESPACE_ROOT = "tevrano"
# Exceptions, each a file (or a folder, ending in "/") and the namespaces it may fill.
NAMESPACE_EXCEPTIONS = []
# Tests named after a source file that lie outside its folder's suite.
TEST_EXCEPTIONS = set()

TEST_NAME = re.compile(r"^(\w+?)(?:Test|_test)\.(?:c|cc|cpp)$")
FORWARD = re.compile(r"^(?:\s*(?:class|struct)\s+\w+\s*;)*\s*$")

# What flows along an arrow of the picture.
FLOWS = {
    ("app", "convert"): "a conversion's request",
    ("cli", "convert"): "a conversion's request",
    ("convert", "office"): "the slide pictures",
    ("office", "pictures"): "PDF pages, into pictures",
    ("convert", "script"): "the script",
    ("convert", "video"): "the movie, into video",
    ("video", "player"): "the movie's frames",
    ("phpext", "swf"): "the movie",
}
# Not an include: the conversion runs the script in PHP, which loads ming.so.
RUNS = [("convert", "phpext", "the script, run by php")]


def table_problems():
    """Rows that break the rule themselves: a use of an unknown folder or of a higher one."""
    level = {f.name: f.level for f in TABLE}
    problems = []
    for f in TABLE:
        for used in f.uses:
            if used not in level:
                problems.append(f"table: {f.name}/ uses {used}/, which has no row")
            elif level[used] >= f.level:
                problems.append(f"table: {f.name}/ (level {f.level}) uses {used}/ (level {level[used]})")
    return problems


def sources(root):
    """(top-level folder, path) of every C++ source under root, build trees left out."""
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        build_tree = top == "build" or top.startswith("build-")  # build/, build-release/, ...
        if top.startswith(".") or build_tree or not os.path.isdir(path):
            continue
        for folder, dirs, files in os.walk(path):
            dirs[:] = sorted(d for d in dirs if d != "node_modules" and not d.startswith("."))
            for name in sorted(files):
                if SOURCE.search(name):
                    yield top, os.path.join(folder, name)


def includes(root):
    """(file, line number, including folder, included folder) for every include whose first
    component is a top-level folder of root."""
    found = []
    for top, file in sources(root):
        with open(file, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue
                first = m.group(1).split("/", 1)[0]
                if os.path.isdir(os.path.join(root, first)):
                    found.append((os.path.relpath(file, root), number, top, first))
    return found


def code_of(text):
    """The text with comments, string and character literals and the preprocessor's lines
    blanked, the line breaks kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i) or (c == "#" and text[text.rfind("\n", 0, i) + 1:i].strip() == ""):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text.startswith('R"', i) and not (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
        elif c == '"' or (c == "'" and not (i and text[i - 1].isdigit())):  # not 1'000
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


OPEN = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{|[{}]")


def namespaces(text):
    """(full name, line, what the block holds besides the named namespaces in it) for every
    named namespace that the file opens."""
    code = code_of(text)
    blocks, stack = [], []  # block: [name (None for others), start, end, parent]
    for m in OPEN.finditer(code):
        if m.group(0) == "}":
            if stack:
                blocks[stack.pop()][2] = m.start()
            continue
        name = m.group(1) if m.group(0).startswith("namespace") else None
        blocks.append([name, m.end(), len(code), stack[-1] if stack else None])
        stack.append(len(blocks) - 1)

    def named_parent(i):
        p = blocks[i][3]
        while p is not None and blocks[p][0] is None:
            p = blocks[p][3]
        return p

    full = {}
    for i, (name, _, _, _) in enumerate(blocks):
        if name:
            p = named_parent(i)
            full[i] = (full[p] + "::" if p is not None else "") + name
    found = []
    for i, name in full.items():
        start, end = blocks[i][1], blocks[i][2]
        inner = sorted((blocks[j][1], blocks[j][2]) for j in full if named_parent(j) == i)
        body, at = [], start
        for a, b in inner:
            body.append(code[at:code.rfind("namespace", at, a)])
            at = b + 1
        body.append(code[at:end])
        found.append((full[i], code.count("\n", 0, start) + 1, "".join(body)))
    return found


def namespace_problems(root):
    problems = []
    for top, file in sources(root):
        if top in OUTSIDE:
            continue
        rel = os.path.relpath(file, root)
        own = f"{NAMESPACE_ROOT}::{top}"
        allowed = set()
        for where, names in NAMESPACE_EXCEPTIONS:
            if rel == where or (where.endswith("/") and rel.startswith(where)):
                allowed |= names
        with open(file, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for full, line, body in namespaces(text):
            if full == own or full.startswith(own + "::") or full in allowed:
                continue
            # tevrano itself around the folder's namespaces, or another folder's namespace
            # declaring its classes ahead.
            holds_nothing = body.strip() == ""
            ahead = FORWARD.match(body)
            if (full == NAMESPACE_ROOT and holds_nothing) or (full != NAMESPACE_ROOT and ahead):
                continue
            problems.append(f"{rel}:{line}: declares names in {full}, not in {own}, the "
                            f"namespace of {top}/")
    return problems


def test_problems(root):
    """Tests named after a source file that lie outside tests/<that file's folder>/."""
    folders_of = {}
    for top, file in sources(root):
        if top not in OUTSIDE:
            stem = os.path.splitext(os.path.basename(file))[0]
            folders_of.setdefault(stem, {}).setdefault(top, os.path.relpath(file, root))
    problems = []
    tests = os.path.join(root, "tests")
    for top, file in sources(root):
        rel = os.path.relpath(file, root)
        m = TEST_NAME.match(os.path.basename(file))
        if top != "tests" or not m or rel in TEST_EXCEPTIONS or m.group(1) not in folders_of:
            continue
        tested = folders_of[m.group(1)]
        suite = os.path.relpath(file, tests).split(os.sep)[0]
        if suite not in tested:
            folder = sorted(tested)[0]
            problems.append(f"{rel}: tests {tested[folder]}, so it belongs under tests/{folder}/")
    return problems


def check(root):
    rows = {f.name: f for f in TABLE}
    problems = table_problems()
    for file, number, source, target in includes(root):
        if source in OUTSIDE or source == target or source not in rows:
            continue
        if target not in rows:
            problems.append(f"{file}:{number}: includes {target}/, which has no row in the table")
        elif rows[target].level >= rows[source].level:
            problems.append(f"{file}:{number}: {source}/ (level {rows[source].level}) includes "
                            f"{target}/ (level {rows[target].level}), which is not below it")
        elif target not in rows[source].uses:
            problems.append(f"{file}:{number}: {source}/ includes {target}/, which its row "
                            f"does not name")
    for top in sorted({top for top, _ in sources(root)} - set(rows) - OUTSIDE):
        problems.append(f"{top}/: a folder of sources without a row in the table")
    problems += namespace_problems(root)
    problems += test_problems(root)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


def dot(root):
    rows = {f.name: f for f in TABLE if os.path.isdir(os.path.join(root, f.name))}
    edges = {(s, t) for _, _, s, t in includes(root) if s in rows and t in rows and s != t}
    # The arrows that follow from others are left out: the picture shows the levels.
    def reaches(a, b, skip):
        seen, todo = set(), [a]
        while todo:
            n = todo.pop()
            for s, t in edges:
                if s == n and (s, t) != skip and t not in seen:
                    if t == b:
                        return True
                    seen.add(t)
                    todo.append(t)
        return False
    shown = sorted(e for e in edges if not reaches(e[0], e[1], e))
    out = ["digraph layout {",
           '  graph [rankdir=TB, nodesep=0.35, ranksep=0.55, fontname="DejaVu Sans", fontsize=10,'
           ' labelloc=b, label="An arrow: the folder above includes the one below (arrows that'
           ' follow from others left out), labelled with what flows along it.\\nDashed: no include;'
           ' the conversion runs the script in PHP, which loads ming.so."];',
           '  node [shape=box, style="rounded,filled", fillcolor="#f4f4f4", color="#555555",'
           ' fontname="DejaVu Sans", fontsize=11, margin="0.15,0.06"];',
           '  edge [color="#555555", fontname="DejaVu Sans", fontsize=9, fontcolor="#8a2b06"];']
    for level in sorted({f.level for f in rows.values()}, reverse=True):
        names = [f for f in TABLE if f.name in rows and f.level == level]
        out.append("  { rank=same; " + " ".join(
            f'"{f.name}" [label=<<b>{f.name}/</b><br/><font point-size="9">{f.kind}</font>>];'
            for f in names) + " }")
    for s, t in shown:
        label = FLOWS.get((s, t))
        out.append(f'  "{s}" -> "{t}"' + (f' [label="  {label}"]' if label else "") + ";")
    for s, t, label in RUNS:
        if s in rows and t in rows:
            out.append(f'  "{s}" -> "{t}" [style=dashed, label="  {label}"];')
    out.append("}")
    print("\n".join(out))
    return 0


def main(argv):
    if len(argv) < 2 or argv[1] not in ("check", "dot"):
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    return check(root) if argv[1] == "check" else dot(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
