#!/usr/bin/python3
"""Writes the legibility bench's synthetic scans, each with its clean print
and its known text.

For every input NAME of the set it writes into FOLDER:
  scans/NAME.jpg   the scan: tinted paper, light falling off towards the spine
                   and a corner, dust specks and hairs, a dark scanner edge,
                   about a degree of skew, a scanner's blur and noise (JPEG 90)
  clean/NAME.png   the clean print: the same layout on white paper in black
                   ink, straight, without any of those faults
  truth/NAME.txt   the text drawn, pages in reading order
and set.tsv, a line per input: name, kind (spread or single), pages of the
print, and the heights its ink would have at 480 wide whole and split at the
middle (the bench tells from its pages' heights whether an input was split).

Usage: legibility_scans.py FOLDER [--seed N] [--big FILE]
  --big FILE  also write a 48-megapixel spread (8485 x 5657) to FILE, for the
              memory figure

Drawn with Pillow and numpy (Debian's python3-pil, python3-numpy), seeded:
the same seed gives the same files.
"""

import argparse
import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONTS = {
    "serif": ["/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
              "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"],
    "sans": ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"],
}

# Common words of a game manual: tesseract reads real words as it reads a
# booklet, and the letters i and j, full stops and commas are frequent.
WORDS = """the of and to in is you it that for on are with as this be at by your
game press button start select menu screen player level stage item items map save
load memory card option options sound music volume control controls move jump run
attack defend magic power life energy points score bonus time enemy enemies boss
door key keys gold coins shop weapon weapons armor shield sword potion health
world area zone city castle forest river mountain village temple tower bridge
quickly slowly carefully left right up down forward back around through into
character characters hero team friend friends guide story journey quest secret
hidden special extra rare new old first last next each every other many few some
when while after before during until unless if then also only just even still
can will may must should could would need use find take give open close hold
keep change choose return continue begin finish win lose reach collect defeat
objects jewel jewels juice jacket jungle join judge quiet quite inside island
ice ink invite light night bright high high kind mind find sign design field
""".split()


def font_file(family, index):
    files = [f for f in FONTS[family] if os.path.exists(f)]
    if not files:
        sys.exit("legibility_scans.py: no %s font installed (fonts-dejavu-core, fonts-liberation)" % family)
    return files[index % len(files)]


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(5, 14))]
    if rng.random() < 0.3:
        words.insert(rng.randint(1, len(words) - 1), str(rng.randint(2, 999)))
    if len(words) > 6 and rng.random() < 0.5:
        at = rng.randint(2, len(words) - 3)
        words[at] += ","
    words[0] = words[0].capitalize()
    return " ".join(words) + rng.choice([".", ".", ".", ":", ";"])


def paragraphs(rng, count):
    return [" ".join(sentence(rng) for _ in range(rng.randint(2, 5))) for _ in range(count)]


class Page:
    """One printed page of an input: its place in the input's picture and
    what is drawn on it."""

    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.text = []  # the words drawn, in reading order


def draw_column(draw, rng, page, box, font, para_count):
    """Fills box (left, top, right, bottom) with ragged-right paragraphs;
    stops at the bottom. Returns the bottom of the last line."""
    left, top, right, bottom = box
    ascent, descent = font.getmetrics()
    line_height = int(round((ascent + descent) * 1.18))
    y = top
    for paragraph in paragraphs(rng, para_count):
        words = paragraph.split()
        line = []
        while words:
            trial = line + [words[0]]
            if line and draw.textlength(" ".join(trial), font=font) > right - left:
                if y + line_height > bottom:
                    return y
                draw.text((left, y), " ".join(line), font=font, fill=255)
                page.text.extend(line)
                y += line_height
                line = []
            else:
                line = trial
                words.pop(0)
        if line:
            if y + line_height > bottom:
                return y
            draw.text((left, y), " ".join(line), font=font, fill=255)
            page.text.extend(line)
            y += line_height
        y += line_height // 2
    return y


def photo(rng, width, height):
    """A photo-like picture: a two-colour gradient, soft blobs and fine grain."""
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    angle = rng.uniform(0, math.pi)
    t = (xx * math.cos(angle) + yy * math.sin(angle))
    t = (t - t.min()) / max(1.0, float(t.max() - t.min()))
    c0 = np.array([rng.randint(20, 120), rng.randint(40, 160), rng.randint(80, 220)], np.float32)
    c1 = np.array([rng.randint(160, 250), rng.randint(100, 220), rng.randint(30, 140)], np.float32)
    img = c0 * (1 - t[..., None]) + c1 * t[..., None]
    for _ in range(12):
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(0.05, 0.3) * min(width, height)
        colour = np.array([rng.randint(0, 255) for _ in range(3)], np.float32)
        weight = np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * r * r))[..., None] * rng.uniform(0.3, 0.8)
        img = img * (1 - weight) + colour * weight
    nprng = np.random.default_rng(rng.randint(0, 2**31))
    img += nprng.normal(0, 6, img.shape).astype(np.float32)
    return Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB")


class Layout:
    """An input's print: the ink mask, the photos and the pages."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.mask = Image.new("L", (width, height), 0)
        self.draw = ImageDraw.Draw(self.mask)
        self.photos = []  # (x, y, picture)
        self.pages = []


def text_page(layout, rng, page, mm, font, columns=1, gap_mm=0.0, photo_band=None):
    """Lays text (and a photo) out on page. photo_band: (top, bottom) as
    fractions of the text area that a photo spans across the full width."""
    margin = int(round(mm * rng.uniform(0.85, 1.15)))
    left, top = page.x + margin, page.y + margin
    right, bottom = page.x + page.width - margin, page.y + page.height - int(margin * rng.uniform(1.0, 1.6))
    def fill(box):
        if columns == 1:
            draw_column(layout.draw, rng, page, box, font, 40)
            return
        gap = int(round(gap_mm))
        width = (box[2] - box[0] - gap) // 2
        draw_column(layout.draw, rng, page, (box[0], box[1], box[0] + width, box[3]), font, 40)
        draw_column(layout.draw, rng, page, (box[2] - width, box[1], box[2], box[3]), font, 40)
    if photo_band is None:
        fill((left, top, right, bottom))
    else:
        p_top = top + int((bottom - top) * photo_band[0])
        p_bottom = top + int((bottom - top) * photo_band[1])
        if p_top - top > font.size * 2:
            fill((left, top, right, p_top - font.size))
        layout.photos.append((left, p_top, photo(rng, right - left, p_bottom - p_top)))
        if bottom - p_bottom > font.size * 2:
            fill((left, p_bottom + font.size, right, bottom))


def ink_height_at_480(mask, box=None):
    region = mask if box is None else mask.crop(box)
    bbox = region.getbbox()
    if not bbox:
        return 0.0
    return 480.0 * (bbox[3] - bbox[1]) / (bbox[2] - bbox[0])


def clean_print(layout):
    """White paper, black ink, the photos as they are."""
    ink = np.asarray(layout.mask, dtype=np.uint16)
    grey = (255 - ink).astype(np.uint8)
    clean = Image.merge("RGB", [Image.fromarray(grey)] * 3)
    for x, y, picture in layout.photos:
        clean.paste(picture, (x, y))
    return clean


def scan(layout, rng, spread, dark_edge=True):
    """The print as a flatbed scanner gives it (see the file's comment)."""
    width, height = layout.width, layout.height
    nprng = np.random.default_rng(rng.randint(0, 2**31))
    tint = np.array([rng.uniform(232, 246), rng.uniform(222, 236), rng.uniform(188, 210)], np.float32) / 255
    ink_colour = np.array([rng.uniform(25, 45)] * 3, np.float32) / 255
    # Light: falling off towards the spine (the middle of a spread, the inner
    # edge of a single page) and towards one corner.
    spine_x = width / 2 if spread else (0 if rng.random() < 0.5 else width)
    shadow_depth = rng.uniform(0.45, 0.6) if spread else rng.uniform(0.25, 0.4)
    shadow_width = width * rng.uniform(0.025, 0.04)
    corner = (rng.choice([0, width]), rng.choice([0, height]))
    corner_depth = rng.uniform(0.08, 0.18)
    diagonal = math.hypot(width, height)

    # Specks and hairs on their own mask.
    specks = Image.new("L", (width, height), 0)
    speck_draw = ImageDraw.Draw(specks)
    scale = width / (2834 if spread else 1417)
    for _ in range(int(rng.randint(40, 70) * (2 if spread else 1))):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(0.8, 4.5) * max(1.0, scale * 0.8)
        speck_draw.ellipse((x - r, y - r * rng.uniform(0.6, 1.4), x + r, y + r), fill=rng.randint(150, 240))
    for _ in range(rng.randint(1, 4)):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        points = [(x, y)]
        for _ in range(4):
            x += rng.uniform(-15, 15) * scale
            y += rng.uniform(-15, 15) * scale
            points.append((x, y))
        speck_draw.line(points, fill=rng.randint(120, 200), width=max(1, int(round(1.5 * scale))))

    out = np.empty((height, width, 3), np.uint8)
    mask = np.asarray(layout.mask)
    speck = np.asarray(specks)
    photos = [(x, y, np.asarray(picture)) for x, y, picture in layout.photos]
    xs = np.arange(width, dtype=np.float32)
    spine = 1 - shadow_depth * np.exp(-((xs - spine_x) / shadow_width) ** 2)
    spine *= 1 - 0.15 * np.exp(-np.abs(xs - spine_x) / (shadow_width * 6))
    band = 256
    for top in range(0, height, band):
        rows = slice(top, min(height, top + band))
        ys = np.arange(rows.start, rows.stop, dtype=np.float32)[:, None]
        light = spine[None, :] * (1 - corner_depth * (1 - np.hypot(xs[None, :] - corner[0], ys - corner[1]) / diagonal) ** 3)
        a = (mask[rows].astype(np.float32) / 255)[..., None]
        reflect = tint * (1 - a) + ink_colour * a
        for x, y, pixels in photos:
            # A printed photo: its colours on the tinted paper.
            top_row, bottom_row = max(y, rows.start), min(y + pixels.shape[0], rows.stop)
            if top_row < bottom_row:
                reflect[top_row - rows.start:bottom_row - rows.start, x:x + pixels.shape[1]] = \
                    pixels[top_row - y:bottom_row - y].astype(np.float32) / 255 * tint
        s = (speck[rows].astype(np.float32) / 255)[..., None]
        reflect = reflect * (1 - s) + 0.12 * s
        out[rows] = np.clip(reflect * light[..., None] * 255, 0, 255).astype(np.uint8)
    picture = Image.fromarray(out, "RGB").filter(ImageFilter.GaussianBlur(rng.uniform(0.8, 1.1) * max(1.0, scale * 0.7)))
    del out

    bed = tuple([rng.randint(18, 40)] * 3)
    angle = rng.uniform(0.6, 1.2) * rng.choice([-1, 1])
    picture = picture.rotate(angle, resample=Image.BICUBIC, fillcolor=bed)
    if dark_edge:
        # The lid's shadow beyond the booklet: a dark band on one long and
        # one short side.
        edge_x, edge_y = int(rng.uniform(18, 45) * scale), int(rng.uniform(18, 45) * scale)
        canvas = Image.new("RGB", (width + edge_x, height + edge_y), bed)
        canvas.paste(picture, (edge_x if rng.random() < 0.5 else 0, edge_y if rng.random() < 0.5 else 0))
        picture = canvas
    pixels = np.asarray(picture).copy()
    del picture
    for top in range(0, pixels.shape[0], band):
        rows = slice(top, top + band)
        noise = nprng.normal(0, rng.uniform(3, 5), pixels[rows].shape).astype(np.int16)
        pixels[rows] = np.clip(pixels[rows].astype(np.int16) + noise, 0, 255).astype(np.uint8)
    return Image.fromarray(pixels, "RGB")


def booklet_input(rng, dpi, spread, family, point, variant=None):
    page_px = int(round(120 / 25.4 * dpi))
    width = page_px * (2 if spread else 1)
    layout = Layout(width, page_px)
    size = int(round(point * dpi / 72))
    font = ImageFont.truetype(font_file(family, rng.randint(0, 1)), size)
    margin = 10 / 25.4 * dpi
    for index in range(2 if spread else 1):
        page = Page(index * page_px, 0, page_px, page_px)
        if variant == "photo" and index == 0:
            text_page(layout, rng, page, margin, font, photo_band=(0.0, 0.45))
        elif variant == "picture-middle":
            text_page(layout, rng, page, margin, font, photo_band=(0.3, 0.7))
        elif variant == "gap-middle":
            text_page(layout, rng, page, margin, font, columns=2, gap_mm=14 / 25.4 * dpi)
        else:
            text_page(layout, rng, page, margin, font)
        layout.pages.append(page)
    return layout


def a5_input(rng, dpi, family, point, variant=None, spread=False, width_px=None, height_px=None):
    page_w = width_px or int(round(148 / 25.4 * dpi))
    page_h = height_px or int(round(210 / 25.4 * dpi))
    layout = Layout(page_w * (2 if spread else 1), page_h)
    font = ImageFont.truetype(font_file(family, rng.randint(0, 1)), int(round(point * dpi / 72)))
    for index in range(2 if spread else 1):
        page = Page(index * page_w, 0, page_w, page_h)
        text_page(layout, rng, page, 15 / 25.4 * dpi, font,
                  photo_band=(0.05, 0.45) if variant == "photo" else None)
        layout.pages.append(page)
    return layout


def the_set():
    """(name, kind, maker): 6 spreads, 4 A5 pages, 2 photo pages, 2 single
    booklet pages that look a little like spreads."""
    entries = []
    for n, (family, point) in enumerate([("serif", 8), ("sans", 8), ("serif", 7), ("sans", 7.5), ("serif", 9), ("sans", 9)]):
        entries.append(("spread-%d-%s-%gpt" % (n + 1, family, point), "spread",
                        lambda rng, f=family, p=point: booklet_input(rng, 300, True, f, p)))
    for n, (family, point) in enumerate([("serif", 9), ("sans", 9), ("serif", 8.5), ("sans", 8.5)]):
        entries.append(("a5-%d-%s-%gpt" % (n + 1, family, point), "single",
                        lambda rng, f=family, p=point: a5_input(rng, 300, f, p)))
    entries.append(("photo-spread-serif-8pt", "spread", lambda rng: booklet_input(rng, 300, True, "serif", 8, "photo")))
    entries.append(("photo-a5-sans-9pt", "single", lambda rng: a5_input(rng, 300, "sans", 9, "photo")))
    entries.append(("single-picture-middle-serif-8pt", "single",
                    lambda rng: booklet_input(rng, 300, False, "serif", 8, "picture-middle")))
    entries.append(("single-gap-middle-sans-8pt", "single",
                    lambda rng: booklet_input(rng, 300, False, "sans", 8, "gap-middle")))
    return entries


def main():
    parser = argparse.ArgumentParser(description="Writes the legibility bench's scans.")
    parser.add_argument("folder")
    parser.add_argument("--seed", type=int, default=32)
    parser.add_argument("--big", help="also write a 48-megapixel spread to this file")
    args = parser.parse_args()
    for sub in ("scans", "clean", "truth"):
        os.makedirs(os.path.join(args.folder, sub), exist_ok=True)
    lines = []
    for index, (name, kind, maker) in enumerate(the_set()):
        rng = random.Random("%d-%d" % (args.seed, index))
        layout = maker(rng)
        spread = kind == "spread"
        clean = clean_print(layout)
        clean.save(os.path.join(args.folder, "clean", name + ".png"))
        mid = layout.width // 2
        ink = clean_ink(clean)
        whole = ink_height_at_480(ink)
        halves = ink_height_at_480(ink, (0, 0, mid, layout.height)) \
            + ink_height_at_480(ink, (mid, 0, layout.width, layout.height))
        with open(os.path.join(args.folder, "truth", name + ".txt"), "w", encoding="utf-8") as out:
            out.write(" ".join(" ".join(page.text) for page in layout.pages) + "\n")
        scan(layout, rng, spread).save(os.path.join(args.folder, "scans", name + ".jpg"), quality=90)
        lines.append("%s\t%s\t%d\t%.0f\t%.0f\n" % (name, kind, len(layout.pages), whole, halves))
        print("  %s" % name, flush=True)
    with open(os.path.join(args.folder, "set.tsv"), "w", encoding="utf-8") as out:
        out.writelines(lines)
    if args.big:
        rng = random.Random("%d-big" % args.seed)
        layout = a5_input(rng, 728, "serif", 8, spread=True, width_px=4242, height_px=5657)
        big = scan(layout, rng, True, dark_edge=False)
        big = big.resize((8485, 5657)) if big.size != (8485, 5657) else big
        big.save(args.big, quality=90)
        print("  %s (%dx%d)" % (os.path.basename(args.big), big.width, big.height), flush=True)


def clean_ink(clean):
    """Where the clean print is not white: its text and photos."""
    return clean.convert("L").point(lambda v: 255 if v < 200 else 0)


if __name__ == "__main__":
    main()
