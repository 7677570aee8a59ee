#!/usr/bin/env python3
"""The commands and recipes of README.md, as the tests run them.

Every fenced block of README.md whose language is sh or python must stand
right after a line "<!-- test: NAME -->", NAME unique; blocks of other
languages (text) are examples of file contents and need no name.

    readme_blocks.py README.md names          the names, in order; exits 1 and
                                              says why when a block has no name
                                              or a name is used twice
    readme_blocks.py README.md show NAME      the block's text, exactly
    readme_blocks.py README.md lang NAME      its language (sh or python)
"""

import re
import sys

MARK = re.compile(r"<!-- test: ([a-z0-9-]+) -->$")
RUN = ("sh", "python")


def blocks(path):
    """[(name or None, language, text, line number)] of every fenced block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        m = re.match(r"```(\S*)", lines[i])
        if not m:
            i += 1
            continue
        lang, start = m.group(1), i
        j = i + 1
        while j < len(lines) and lines[j] != "```":
            j += 1
        mark = MARK.match(lines[start - 1]) if start > 0 else None
        out.append((mark.group(1) if mark else None, lang, "\n".join(lines[start + 1:j]) + "\n", start + 1))
        i = j + 1
    return out


def main():
    path, what = sys.argv[1], sys.argv[2]
    found = blocks(path)
    if what == "names":
        problems, seen = [], set()
        for name, lang, _, line in found:
            if lang in RUN and name is None:
                problems.append("line %d: a %s block without <!-- test: NAME --> before it" % (line, lang))
            if name is not None:
                if name in seen:
                    problems.append("line %d: the name %s is used twice" % (line, name))
                seen.add(name)
        for p in problems:
            print(p, file=sys.stderr)
        print("\n".join(name for name, _, _, _ in found if name))
        sys.exit(1 if problems else 0)
    name = sys.argv[3]
    for n, lang, body, _ in found:
        if n == name:
            sys.stdout.write(body if what == "show" else lang + "\n")
            return
    sys.exit("README.md has no block named %s" % name)


if __name__ == "__main__":
    main()
