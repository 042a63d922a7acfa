#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns a terminal screen captured with its colours (tmux capture-pane -e -p) into an SVG picture.

Reads the capture on stdin and writes the SVG to stdout; the screen is 80x25, or 80 columns by the
number of rows given as the only argument (for a window taller than the program's screen). Each character cell becomes a run of text in
its foreground colour over a rectangle of its background colour, in the VGA text-mode palette the
program's colours come from. Blinking cells are drawn as they look when lit.
"""
import html
import re
import sys

COLUMNS, ROWS = 80, 25
CELL_W, CELL_H = 9, 18

# ANSI colour index -> VGA palette (ANSI 1 is red, 4 is blue, 3 is brown/yellow, 6 cyan).
PALETTE = [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
]
DEFAULT_FG, DEFAULT_BG = 7, 0

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-ln-z]|[()][0-9A-Za-z]|[=>])")


def colour_256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (levels[n // 36], levels[(n // 6) % 6], levels[n % 6])
    grey = 8 + 10 * (n - 232)
    return "#%02x%02x%02x" % (grey, grey, grey)


def parse(text):
    """The screen as rows of (character, foreground, background) cells."""
    screen = [[(" ", PALETTE[DEFAULT_FG], PALETTE[DEFAULT_BG])] * COLUMNS for _ in range(ROWS)]
    lines = text.split("\n")[:ROWS]
    # The capture sends only changes of colour, so a colour carries over from one row to the next.
    fg, bg, bold = DEFAULT_FG, DEFAULT_BG, False
    fg_rgb = bg_rgb = None
    for row, line in enumerate(lines):
        column = 0
        pos = 0
        line = OTHER_ESCAPE.sub("", line)
        while pos < len(line) and column < COLUMNS:
            match = SGR.match(line, pos)
            if match:
                params = [int(p) if p else 0 for p in re.split("[;:]", match.group(1))] or [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, bold, fg_rgb, bg_rgb = DEFAULT_FG, DEFAULT_BG, False, None, None
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif 30 <= p <= 37:
                        fg, fg_rgb = p - 30, None
                    elif 90 <= p <= 97:
                        fg, fg_rgb = p - 90 + 8, None
                    elif p == 39:
                        fg, fg_rgb = DEFAULT_FG, None
                    elif 40 <= p <= 47:
                        bg, bg_rgb = p - 40, None
                    elif 100 <= p <= 107:
                        bg, bg_rgb = p - 100 + 8, None
                    elif p == 49:
                        bg, bg_rgb = DEFAULT_BG, None
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                        if p == 38:
                            fg_rgb = colour_256(params[i + 2])
                        else:
                            bg_rgb = colour_256(params[i + 2])
                        i += 2
                    i += 1
                pos = match.end()
                continue
            ch = line[pos]
            pos += 1
            if ch == "\x1b":
                continue
            shade = fg + 8 if bold and fg < 8 else fg
            screen[row][column] = (ch, fg_rgb or PALETTE[shade], bg_rgb or PALETTE[bg])
            column += 1
    return screen


def to_svg(screen):
    width, height = COLUMNS * CELL_W, ROWS * CELL_H
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (width, height, width, height),
        '<rect width="100%%" height="100%%" fill="%s"/>' % PALETTE[DEFAULT_BG],
        '<g font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-size="15" '
        'xml:space="preserve">',
    ]
    for row, cells in enumerate(screen):
        y = row * CELL_H
        for column, (_, _, bg) in enumerate(cells):
            if bg != PALETTE[DEFAULT_BG]:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (column * CELL_W, y, CELL_W, CELL_H, bg))
        # Block and line characters are drawn as rectangles so that they join up whatever the font.
        column = 0
        while column < COLUMNS:
            ch, fg, _ = cells[column]
            x = column * CELL_W
            shapes = {
                "█": [(0, 0, 1, 1)], "▀": [(0, 0, 1, 0.5)], "▄": [(0, 0.5, 1, 0.5)],
                "▌": [(0, 0, 0.5, 1)], "▐": [(0.5, 0, 0.5, 1)], "─": [(0, 0.45, 1, 0.1)],
            }
            if ch in shapes:
                for sx, sy, sw, sh in shapes[ch]:
                    out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                               % (x + sx * CELL_W, y + sy * CELL_H, sw * CELL_W, sh * CELL_H, fg))
                column += 1
                continue
            if ch == " ":
                column += 1
                continue
            # A run of ordinary characters in one colour becomes one text element.
            start, run = column, []
            while column < COLUMNS and cells[column][1] == fg and cells[column][0] not in shapes:
                run.append(cells[column][0])
                column += 1
            text = "".join(run).rstrip()
            if text:
                out.append('<text x="%d" y="%d" fill="%s" textLength="%d">%s</text>'
                           % (start * CELL_W, y + CELL_H - 5, fg, len(text) * CELL_W,
                              html.escape(text)))
    out.append("</g></svg>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROWS = int(sys.argv[1])
    sys.stdout.write(to_svg(parse(sys.stdin.read())))
