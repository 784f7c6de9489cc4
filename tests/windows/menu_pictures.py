#!/usr/bin/env python3
"""Checks that a popup menu's pictures sit on the menu's own background.

usage: menu_pictures.py SCREEN.ppm X Y W H [highlighted]

X Y W H is the menu's window. The pictures stand in one column, 16 pixels wide, left of the
items' text, starting where the leftmost ink of any item row starts; each picture is a run of
rows with ink in that column. A row's background is the colour most common in it right of the
pictures. A picture drawn with its transparent parts shows that background inside its own box;
one drawn opaque is a square of another colour (black, or white when highlighted) without a
single background pixel in it.

Prints one line per picture: its top row, its size, and the share of background pixels inside
it. Exits 0 when the pictures of the menu's eight fixed items at least were found and every
picture shows its row's background in at least 15% of its box (the least of ours shows a third;
an opaque one none); with "highlighted", only the picture on the highlighted row (the one whose
background differs from the menu's) counts, and there must be one.
"""
import os
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from which_icon import read_ppm  # noqa: E402  (beside this file)

SIDE = 16  # the pictures' size at 96 dots per inch, as Wine reports
# New, Open, Save, Add Song, Remove Song, Shuffle, About, Exit: each has its picture.
FIXED_ITEMS = 8
TEXT_FROM = 60  # the items' pictures and check marks are left of this; their text goes on past it


def main():
    path, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
    highlighted_only = len(sys.argv) > 6 and sys.argv[6] == "highlighted"
    width, _, pixels = read_ppm(path)

    def at(px, py):
        return pixels[(y + py) * width + (x + px)]

    menu_colour = Counter(at(px, py) for py in range(h) for px in range(w)).most_common(1)[0][0]
    # Each row's own background (the highlight's on a highlighted row, the menu's elsewhere): its
    # most common colour right of the pictures, where text is sparse.
    row_colour = [Counter(at(px, py) for px in range(TEXT_FROM, w - 2)).most_common(1)[0][0]
                  for py in range(h)]

    def inked(px, py):
        return at(px, py) != row_colour[py]

    # Separators and the frame run across the menu; every other row's ink on the left starts with
    # its picture (a check mark sits further left, in the first dozen pixels).
    separator = [sum(inked(px, py) for px in range(2, w - 2)) > (w - 4) * 0.8 for py in range(h)]
    starts = [next((px for px in range(14, TEXT_FROM) if inked(px, py)), None) for py in range(h)]
    starts = [sx for py, sx in enumerate(starts) if sx is not None and not separator[py]]
    if not starts:
        print("no picture found")
        return 1
    left = min(starts)
    columns = range(left, left + SIDE)

    pictures, py = [], 0
    while py < h:
        if separator[py] or not any(inked(px, py) for px in columns):
            py += 1
            continue
        top = py
        while py < h and not separator[py] and row_colour[py] == row_colour[top] and \
                any(inked(px, py) for px in columns):
            py += 1
        rows = range(top, py)
        if not 6 <= len(rows) <= SIDE + 4:
            continue  # not a picture: a line of text alone is shorter, nothing else is taller
        box = [(px, r) for r in rows for px in columns]
        share = sum(not inked(px, r) for px, r in box) / len(box)
        pictures.append((top, SIDE, len(rows), share, row_colour[top] != menu_colour))

    counted = [p for p in pictures if p[4]] if highlighted_only else pictures
    for top, pw, ph, share, lit in pictures:
        print(f"picture at row {top}: {pw}x{ph}, {share:.0%} background{' (highlighted)' if lit else ''}")
    if not counted:
        print("no picture found" + (" on a highlighted row" if highlighted_only else ""))
        return 1
    if not highlighted_only and len(counted) < FIXED_ITEMS:
        print(f"only {len(counted)} pictures found; the menu's fixed items alone have {FIXED_ITEMS}")
        return 1
    return 0 if all(share >= 0.15 for _, _, _, share, _ in counted) else 1


if __name__ == "__main__":
    sys.exit(main())
