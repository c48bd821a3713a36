#!/usr/bin/python3
"""Names the tray icon state a picture of the embedded icon shows (a binary PPM, as x_window_grab
writes for a .ppm name): app, good, fair, poor or not-connected, by the colour that marks each
icon; "unknown" when none of them is there.

usage: desktop_tray_icon.py ICON.ppm"""
import sys

# The one colour each icon has and the others lack.
MARKS = {
    "app": (0x1F, 0x5F, 0xA8),
    "good": (0x3D, 0xDC, 0x5A),
    "fair": (0xF2, 0xC1, 0x2E),
    "poor": (0xFF, 0x6B, 0x3D),
    "not-connected": (0xE0, 0x31, 0x2B),
}
NEAR = 30 * 30  # squared distance within which a pixel counts as the mark (antialiasing aside)
MIN_PIXELS = 4


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + 3 * width * height]
    return [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]


def classify(pixels):
    counts = dict.fromkeys(MARKS, 0)
    for pixel in pixels:
        for name, mark in MARKS.items():
            if sum((a - b) ** 2 for a, b in zip(pixel, mark)) <= NEAR:
                counts[name] += 1
                break
    name, count = max(counts.items(), key=lambda item: item[1])
    return name if count >= MIN_PIXELS else "unknown"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    print(classify(read_ppm(sys.argv[1])))
