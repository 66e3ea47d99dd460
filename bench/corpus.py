#!/usr/bin/env python3
"""Writes the benchmark corpus: photo-like pictures (gradient, shapes, noise)
drawn with ImageMagick's convert, plus plain-text files.

Usage: corpus.py FOLDER [--convert PATH] [--jobs N]

Seeded, so every run writes the same pictures. The sets:
  photoNN.jpg  12 x 4000x3000 JPEG, quality 90
  screenNN.png 12 x 1920x1080 PNG
  scanNN.bmp    6 x 1600x1200 BMP, 24-bit
  clipNN.gif    6 x  800x600  GIF
  pageNN.png   12 x  480x360  PNG (already page-sized)
  textNN.txt    4 x  ~20 KB text
"""

import argparse
import os
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

PICTURE_SETS = [
    # (name, count, width, height, extension, extra output options, noise)
    ("photo", 12, 4000, 3000, "jpg", ["-quality", "90"], 0.35),
    ("screen", 12, 1920, 1080, "png", [], 0.25),
    ("scan", 6, 1600, 1200, "bmp", ["-type", "TrueColor"], 0.3),
    ("clip", 6, 800, 600, "gif", [], 0.2),
    ("page", 12, 480, 360, "png", [], 0.25),
]

WORDS = (
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
    "incididunt ut labore et dolore magna aliqua Ut enim ad minim veniam quis nostrud "
    "exercitation ullamco laboris nisi aliquip ex ea commodo consequat"
).split()


def colour(rng, alpha=None):
    red, green, blue = (rng.randrange(256) for _ in range(3))
    if alpha is None:
        return f"#{red:02x}{green:02x}{blue:02x}"
    return f"rgba({red},{green},{blue},{alpha:.2f})"


def shape_arguments(rng, width, height):
    """Fills and draw primitives for a few dozen overlapping shapes."""
    arguments = []
    for _ in range(40):
        arguments += ["-fill", colour(rng, rng.uniform(0.4, 1.0))]
        x, y = rng.randrange(width), rng.randrange(height)
        rx = rng.randrange(width // 40, width // 6)
        ry = rng.randrange(height // 40, height // 6)
        kind = rng.randrange(3)
        if kind == 0:
            arguments += ["-draw", f"ellipse {x},{y} {rx},{ry} 0,360"]
        elif kind == 1:
            arguments += ["-draw", f"rectangle {x},{y} {x + rx},{y + ry}"]
        else:
            points = " ".join(f"{x + rng.randrange(-rx, rx)},{y + rng.randrange(-ry, ry)}" for _ in range(5))
            arguments += ["-draw", f"polygon {points}"]
    return arguments


def picture_command(convert, path, width, height, seed, output_options, noise):
    rng = random.Random(seed)
    command = [convert, "-seed", str(seed), "-size", f"{width}x{height}"]
    command += ["-define", f"gradient:angle={rng.randrange(360)}", f"gradient:{colour(rng)}-{colour(rng)}"]
    command += shape_arguments(rng, width, height)
    command += ["-attenuate", str(noise), "+noise", "Gaussian"]
    command += ["-alpha", "off", "-depth", "8"] + output_options + [path]
    return command


def write_text(path, seed, size=20000):
    rng = random.Random(seed)
    lines, line = [], []
    length = 0
    while length < size:
        word = rng.choice(WORDS)
        line.append(word)
        length += len(word) + 1
        if rng.random() < 0.08:
            lines.append(" ".join(line))
            line = []
            if rng.random() < 0.2:
                lines.append("")
    lines.append(" ".join(line))
    with open(path, "w", encoding="ascii", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--convert", default="/usr/bin/convert")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()
    os.makedirs(options.folder, exist_ok=True)

    commands = []
    for set_index, (name, count, width, height, extension, output_options, noise) in enumerate(PICTURE_SETS):
        for index in range(count):
            path = os.path.join(options.folder, f"{name}{index:02d}.{extension}")
            if not os.path.exists(path):
                seed = 1000 * set_index + index + 1
                commands.append(picture_command(options.convert, path, width, height, seed, output_options, noise))
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        failures = [result for result in pool.map(lambda c: subprocess.run(c).returncode, commands) if result != 0]
    if failures:
        sys.exit(f"corpus.py: {len(failures)} pictures could not be written")

    for index in range(4):
        path = os.path.join(options.folder, f"text{index:02d}.txt")
        if not os.path.exists(path):
            write_text(path, 9000 + index)


if __name__ == "__main__":
    main()
