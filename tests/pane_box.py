"""Whether a tmux pane shows the whole error box, as drawn for the pane's
present size. Exit 0 when it does; else 1, with the reason on stdout.

    pane_box.py WIDTHxHEIGHT TEXT SELECTED OTHER < capture

The capture is `tmux capture-pane -p -e` (one snapshot, with attributes).
The box is a frame of line-drawing characters (captured as l q k x m j)
centred in the pane's first 80 columns and its rows, with TEXT inside; its
last row inside holds the buttons " SELECTED " in reverse video and
" OTHER " not. A box left on the pane from another size is cut or off
centre, so a yes means the program drew the box again after the resize.
"""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")
OTHER_ESCAPE = re.compile(r"\x1b[^\x1b]*?[@-~]")


def cells(line):
    """The characters of a captured line and, for each, whether it is
    shown in reverse video."""
    text, rev, reverse, i = [], [], False, 0
    while i < len(line):
        m = SGR.match(line, i)
        if m:
            for p in (m.group(1) or "0").split(";"):
                if p in ("", "0", "27"):
                    reverse = False
                elif p == "7":
                    reverse = True
            i = m.end()
            continue
        m = OTHER_ESCAPE.match(line, i) if line[i] == "\x1b" else None
        if m:
            i = m.end()
            continue
        if line[i] not in "\x0e\x0f":  # the shifts to line drawing and back
            text.append(line[i])
            rev.append(reverse)
        i += 1
    return "".join(text), rev


def check(size, want, selected, other, capture):
    width, height = (int(n) for n in size.split("x"))
    cols = min(width, 80)
    rows = [cells(line) for line in capture.split("\n")]
    texts = [t for t, _ in rows]
    top = next((i for i, t in enumerate(texts) if re.search(r"lq{8,}k", t)), None)
    if top is None:
        return "no top of a frame"
    m = re.search(r"lq{8,}k", texts[top])
    left, right = m.start(), m.end() - 1
    bottom = next((i for i in range(top + 1, len(texts))
                   if texts[i][left:right + 1] == "m" + "q" * (right - left - 1) + "j"), None)
    if bottom is None:
        return "no bottom of the frame"
    if abs(left - (cols - 1 - right)) > 1:
        return "frame at columns %d-%d, not centred in %d" % (left, right, cols)
    if abs(top - (height - 1 - bottom)) > 1:
        return "frame at rows %d-%d, not centred in %d" % (top, bottom, height)
    inside = texts[top + 1:bottom]
    for t in inside:
        if t[left:left + 1] != "x" or t[right:right + 1] != "x":
            return "frame side missing"
    if not any(want in t[left:right + 1] for t in inside):
        return "no %r in the box" % want
    text, rev = rows[bottom - 1]
    for label, on in ((selected, True), (other, False)):
        at = text.find(" %s " % label, left, right + 1)
        if at < 0:
            return "no button %r" % label
        if any(r != on for r in rev[at:at + len(label) + 2]):
            return "button %r %s" % (label, "not selected" if on else "selected")
    return None


def main():
    size, want, selected, other = sys.argv[1:5]
    why = check(size, want, selected, other, sys.stdin.read())
    if why:
        print(why)
        sys.exit(1)


if __name__ == "__main__":
    main()
