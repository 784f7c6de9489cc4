#!/usr/bin/env python3
"""Tells which of the tray pictures each docked icon shows.

usage: which_icon.py SCREEN.ppm REFS_FOLDER X,Y,W,H...

For every rectangle (an icon's window in the tray) prints the number of the reference picture
(ref-N.ppm, 0 = Previous ... 4 = Next) that matches best anywhere inside it, or "?" when none
matches at least nine pixels in ten. Magenta pixels of a reference are transparent and not
compared; a pixel matches when each channel is within a small tolerance (the tray may blend the
picture's edges).
"""
import os
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", path
    w, h = int(fields[1]), int(fields[2])
    px = data[pos : pos + 3 * w * h]
    return w, h, [tuple(px[i : i + 3]) for i in range(0, len(px), 3)]


def score(screen, ref, ox, oy):
    sw, _, sp = screen
    rw, rh, rp = ref
    hits = total = 0
    for y in range(rh):
        for x in range(rw):
            r = rp[y * rw + x]
            if r == (255, 0, 255):
                continue
            total += 1
            s = sp[(oy + y) * sw + ox + x]
            if all(abs(a - b) <= 24 for a, b in zip(r, s)):
                hits += 1
    return hits / total if total else 0.0


def main():
    screen = read_ppm(sys.argv[1])
    refs = []
    k = 0
    while os.path.exists(os.path.join(sys.argv[2], f"ref-{k}.ppm")):
        refs.append(read_ppm(os.path.join(sys.argv[2], f"ref-{k}.ppm")))
        k += 1
    sw, sh, _ = screen
    out = []
    for rect in sys.argv[3:]:
        x0, y0, w, h = (int(v) for v in rect.split(","))
        best, best_score = "?", 0.9
        for k, ref in enumerate(refs):
            for oy in range(y0, min(y0 + h, sh) - ref[1] + 1):
                for ox in range(x0, min(x0 + w, sw) - ref[0] + 1):
                    s = score(screen, ref, ox, oy)
                    if s > best_score:
                        best, best_score = str(k), s
        out.append(best)
    print(" ".join(out))


if __name__ == "__main__":
    main()
