#!/usr/bin/python3
"""The legibility bench: synthetic scans with known text made into pages in
every configuration, each page enlarged 3x and read by tesseract, and the
character error rate against the known text, the pages' bytes, the pages
made per input, the build time and the peak memory printed as Markdown.

Run through bench/legibility.sh, which installs the tools; see
bench/README.md. The edit distance is Levenshtein's (python3-levenshtein);
without it a plain dynamic-programming version here stands in (slower).
"""

import argparse
import concurrent.futures
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = "/usr/bin/convert"
TESSERACT = "/usr/bin/tesseract"
GNU_TIME = "/usr/bin/time"
# Every page in the format of Quorvel's: 8-bit RGB, deflate level 6, Sub filter.
PNG_PAGE = ["-define", "png:color-type=2", "-define", "png:bit-depth=8", "-quality", "61"]
OLD_STEPS = ["--split", "--deskew", "--trim", "--fit-width"]

try:
    from Levenshtein import distance as edit_distance
except ImportError:
    def edit_distance(a, b):
        previous = list(range(len(b) + 1))
        for i, ca in enumerate(a, 1):
            current = [i]
            for j, cb in enumerate(b, 1):
                current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
            previous = current
        return previous[-1]

# What tesseract writes for what the print has.
LOOKALIKES = str.maketrans({"\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"', "\u2014": "-",
                            "\u2013": "-", "\ufb01": "fi", "\ufb02": "fl", "\u00a0": " "})


def normalised(text):
    return " ".join(text.translate(LOOKALIKES).split())


class Input:
    def __init__(self, line, folder):
        name, kind, pages, whole, halves = line.rstrip("\n").split("\t")
        self.name, self.kind, self.print_pages = name, kind, int(pages)
        self.whole, self.halves = float(whole), float(halves)
        self.scan = os.path.join(folder, "scans", name + ".jpg")
        self.clean = os.path.join(folder, "clean", name + ".png")
        with open(os.path.join(folder, "truth", name + ".txt"), encoding="utf-8") as f:
            self.truth = normalised(f.read())

    def split_verdict(self, height):
        """Whether pages of this total height (at 480 wide) come from the
        input split at its gutter: the nearer of the two heights, by ratio."""
        return height * height > self.whole * self.halves


class Config:
    def __init__(self, key, label, kind, binary=None, flags=()):
        self.key, self.label, self.kind, self.binary, self.flags = key, label, kind, binary, list(flags)
        self.results = {}  # input name -> Result
        self.wall = []  # build times of the whole set, wall clock
        self.cpu = []  # and CPU time (user and system), steadier on a busy machine


class Result:
    def __init__(self, pages, error=""):
        self.pages = pages  # page files in order
        self.error = error
        self.text = ""
        self.cer = None
        self.bytes = sum(os.path.getsize(p) for p in pages)
        self.height = 0.0
        self.split = None


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


def offered_flags(binary):
    """The flags of the new steps that this quorvel-cli offers."""
    out = run([binary, "--help"]).stdout
    # The options' own lines: "  --name <VALUE>  what it does".
    named = {m.group(1) for m in re.finditer(r"^\s+(?:-\w, )?(--[a-z][a-z-]*)", out, re.MULTILINE)}
    return named & {"--clean", "--prepare-scans"}


def quorvel_env(work):
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    # An empty data folder: Quorvel's default settings (deflate level 6), not the user's.
    env["XDG_DATA_HOME"] = os.path.join(work, "data")
    env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def quorvel_command(config, out, files):
    return [config.binary, "--pages-only", out] + config.flags + files


def make_pages(config, item, out, work):
    os.makedirs(out)
    if config.kind == "quorvel":
        done = run(quorvel_command(config, out, [item.scan]), env=quorvel_env(work), timeout=600)
        error = "" if done.returncode == 0 else "exit %d: %s" % (done.returncode, done.stderr.strip()[-300:])
    else:
        source = item.clean if config.kind == "limit" else item.scan
        split = ["-crop", "50%x100%", "+repage"] if item.kind == "spread" else []
        if config.kind == "limit":
            steps = ["-trim", "+repage", "-resize", "480x"]
        else:
            # A practised user's command: split in the middle, deskew, trim the
            # scanner's dark edge and then the paper, stretch the tones so the
            # paper is white and the ink black, sharpen after the reduction.
            steps = ["-deskew", "40%", "+repage", "-bordercolor", "black", "-border", "1",
                     "-fuzz", "35%", "-trim", "+repage", "-fuzz", "12%", "-trim", "+repage",
                     "-normalize", "-resize", "480x", "-sharpen", "0x1"]
        done = run([CONVERT, source] + split + steps + PNG_PAGE + ["PNG24:" + os.path.join(out, "page-%02d.png")],
                   timeout=600)
        error = "" if done.returncode == 0 else "exit %d: %s" % (done.returncode, done.stderr.strip()[-300:])
    pages = sorted(os.path.join(out, f) for f in os.listdir(out) if f.endswith(".png"))
    return Result(pages, error)


def page_height_at_480(path):
    """The height of a page's picture at 480 wide: black padding of the page
    rule left out."""
    from PIL import Image
    with Image.open(path) as page:
        box = page.convert("RGB").getbbox()  # the part that is not pure black
    if not box:
        return 0.0
    return 480.0 * (box[3] - box[1]) / max(1, box[2] - box[0])


def read_page(path, psm):
    enlarged = subprocess.run([CONVERT, path, "-resize", "300%", "png:-"], stdout=subprocess.PIPE, check=True).stdout
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    return subprocess.run([TESSERACT, "stdin", "stdout", "-l", "eng", "--psm", str(psm)], input=enlarged,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, check=True).stdout.decode(
                              "utf-8", "replace")


def timed_builds(configs, items, runs, work):
    """Builds the whole set with each Quorvel configuration, alternating, runs
    times; keeps each run's wall time."""
    files = [item.scan for item in items]
    for _ in range(runs):
        for config in configs:
            out = os.path.join(work, "timed")
            shutil.rmtree(out, ignore_errors=True)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            done = run(quorvel_command(config, out, files), env=quorvel_env(work), timeout=1800)
            config.wall.append(time.monotonic() - start)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            config.cpu.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
            if done.returncode != 0:
                config.wall[-1] = config.cpu[-1] = None
                print("  %s failed the timed build: %s" % (config.label, done.stderr.strip()[-300:]), file=sys.stderr)
    shutil.rmtree(os.path.join(work, "timed"), ignore_errors=True)


def peak_memory(config, picture, work):
    """GNU time's peak resident memory (KiB) of one build of picture, or None."""
    out = os.path.join(work, "memory")
    shutil.rmtree(out, ignore_errors=True)
    times = os.path.join(work, "memory.time")
    done = run([GNU_TIME, "-o", times, "-f", "%M %e"] + quorvel_command(config, out, [picture]),
               env=quorvel_env(work), timeout=1800)
    shutil.rmtree(out, ignore_errors=True)
    if done.returncode != 0:
        print("  %s failed on the large spread: %s" % (config.label, done.stderr.strip()[-300:]), file=sys.stderr)
        return None
    with open(times) as f:
        peak, wall = f.read().split()[-2:]
    return int(peak), float(wall)


def figure(path, items, quorvels):
    """Before and after: the left page of the set's first spread as scanned,
    at the page's width, beside the first page the most complete Quorvel
    configuration made of it."""
    from PIL import Image
    item = next(i for i in items if i.kind == "spread")
    config = quorvels[-1]
    pages = config.results[item.name].pages
    if not pages:
        print("  no page for the figure: %s made none of %s" % (config.label, item.name), file=sys.stderr)
        return
    with Image.open(item.scan) as scan:
        before = scan.crop((0, 0, scan.width // 2, scan.height)).convert("RGB")
    before = before.resize((480, round(before.height * 480 / before.width)), Image.LANCZOS)
    with Image.open(pages[0]) as page:
        after = page.convert("RGB")
    gap = 16
    picture = Image.new("RGB", (2 * 480 + gap, max(before.height, after.height)), (255, 255, 255))
    picture.paste(before, (0, 0))
    picture.paste(after, (480 + gap, 0))
    picture.save(path, quality=88, optimize=True)
    print("  figure: %s, made with %s" % (path, config.label), file=sys.stderr)


def percent(value):
    return "-" if value is None else "%.2f %%" % (100 * value)


def best(walls):
    walls = [w for w in walls if w is not None]
    return min(walls) if walls else None


def main():
    parser = argparse.ArgumentParser(description="The legibility bench (see bench/README.md).")
    parser.add_argument("--quorvel", required=True, help="quorvel-cli to measure")
    parser.add_argument("--before", help="a second quorvel-cli, e.g. a build of the main branch")
    parser.add_argument("--keep", help="folder for the scans and pages, kept (the scans are reused)")
    parser.add_argument("--runs", type=int, default=3, help="timed builds of the set per configuration")
    parser.add_argument("--psm", type=int, default=3, help="tesseract page segmentation mode")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="tesseract processes")
    parser.add_argument("--seed", type=int, default=32)
    parser.add_argument("--no-memory", action="store_true", help="skip the 48-megapixel spread")
    parser.add_argument("--figure", help="write the guide's before/after picture (JPEG) of the first spread here")
    args = parser.parse_args()

    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="quorvel-legibility.")
    os.makedirs(work, exist_ok=True)
    scans = os.path.join(work, "set-%d" % args.seed)
    big = os.path.join(scans, "spread-48mp.jpg")
    started = time.monotonic()
    try:
        if not os.path.exists(os.path.join(scans, "set.tsv")) or (not args.no_memory and not os.path.exists(big)):
            print("Writing the scans into %s ..." % scans, file=sys.stderr, flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "legibility_scans.py"), scans, "--seed", str(args.seed)]
                           + ([] if args.no_memory else ["--big", big]), check=True, stdout=sys.stderr)
        with open(os.path.join(scans, "set.tsv"), encoding="utf-8") as f:
            items = [Input(line, scans) for line in f if line.strip()]

        configs = [Config("limit", "clean print, trimmed, 480 wide (the limit)", "limit"),
                   Config("peer", "ImageMagick one-liner (the peer)", "peer")]
        if args.before:
            configs.append(Config("before", "before: " + " ".join(OLD_STEPS), "quorvel", args.before, OLD_STEPS))
        configs.append(Config("quorvel", " ".join(OLD_STEPS), "quorvel", args.quorvel, OLD_STEPS))
        offered = offered_flags(args.quorvel)
        if "--clean" in offered:
            configs.append(Config("clean", " ".join(OLD_STEPS + ["--clean"]), "quorvel", args.quorvel,
                                  OLD_STEPS + ["--clean"]))
        if "--prepare-scans" in offered:
            configs.append(Config("scans", "--prepare-scans", "quorvel", args.quorvel, ["--prepare-scans"]))
        quorvels = [c for c in configs if c.kind == "quorvel"]

        print("Making pages ...", file=sys.stderr, flush=True)
        pages_root = os.path.join(work, "pages")
        shutil.rmtree(pages_root, ignore_errors=True)
        for config in configs:
            for item in items:
                result = make_pages(config, item, os.path.join(pages_root, config.key, item.name), work)
                result.height = sum(page_height_at_480(p) for p in result.pages)
                result.split = item.split_verdict(result.height) if result.pages else None
                config.results[item.name] = result
                if result.error:
                    print("  %s, %s: %s" % (config.label, item.name, result.error), file=sys.stderr)

        jobs = [(c, i) for c in configs for i in items]
        print("Reading %d pages with tesseract (%d at a time) ..."
              % (sum(len(c.results[i.name].pages) for c, i in jobs), args.jobs), file=sys.stderr, flush=True)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            texts = {(c.key, i.name, p): pool.submit(read_page, p, args.psm)
                     for c, i in jobs for p in c.results[i.name].pages}
            for config, item in jobs:
                result = config.results[item.name]
                result.text = normalised(" ".join(texts[(config.key, item.name, p)].result() for p in result.pages))
                result.cer = edit_distance(result.text, item.truth) / max(1, len(item.truth))

        print("Timing the builds of the whole set (%d runs, alternating) ..." % args.runs, file=sys.stderr, flush=True)
        timed_builds(quorvels, items, args.runs, work)
        memory = {}
        if not args.no_memory:
            print("Peak memory on the 48-megapixel spread ...", file=sys.stderr, flush=True)
            for config in quorvels:
                memory[config.key] = peak_memory(config, big, work)

        if args.figure:
            figure(args.figure, items, quorvels)
        report(args, configs, items, memory, big, time.monotonic() - started, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def report(args, configs, items, memory, big, elapsed, work):
    limit = next(c for c in configs if c.key == "limit")
    peer = next(c for c in configs if c.key == "peer")
    limit_bytes = sum(r.bytes for r in limit.results.values())
    peer_cer = statistics.mean(r.cer for r in peer.results.values())
    base = next((c for c in configs if c.key == "quorvel"), None)
    print("## Legibility: %d scans (%d spreads, %d single pages), tesseract --psm %d on pages enlarged 3x"
          % (len(items), sum(i.kind == "spread" for i in items), sum(i.kind == "single" for i in items), args.psm))
    print()
    print("| configuration | CER mean | CER worst | pages | bytes | bytes / limit | split wrong | build s |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for config in configs:
        results = list(config.results.values())
        worst_name, worst = max(((n, r) for n, r in config.results.items()), key=lambda nr: nr[1].cer)
        wrong = sum(1 for i in items if config.results[i.name].split != (i.kind == "spread"))
        wall = best(config.wall)
        print("| %s | %s | %s (%s) | %d | %d | %.2f | %d | %s |" % (
            config.label, percent(statistics.mean(r.cer for r in results)), percent(worst.cer), worst_name,
            sum(len(r.pages) for r in results), sum(r.bytes for r in results),
            sum(r.bytes for r in results) / max(1, limit_bytes), wrong, "-" if wall is None else "%.2f" % wall))
    print()
    print("Per input: CER, and pages made (S: split, W: left whole; ! where a single page was split or a spread "
          "left whole):")
    print()
    print("| input | " + " | ".join(c.key for c in configs) + " |")
    print("| --- |" + " ---: |" * len(configs))
    for item in items:
        cells = []
        for config in configs:
            r = config.results[item.name]
            mark = "-" if r.split is None else ("S" if r.split else "W")
            wrong = "!" if r.split is not None and r.split != (item.kind == "spread") else ""
            cells.append("%s, %d %s%s%s" % (percent(r.cer), len(r.pages), mark, wrong,
                                           " (failed)" if r.error else ""))
        print("| %s (%s) | %s |" % (item.name, item.kind, " | ".join(cells)))
    print()

    quorvels = [c for c in configs if c.kind == "quorvel"]
    print("Whole set in one command per configuration, fastest of %d alternating runs; peak memory (GNU time) "
          "of one build of the %s:" % (args.runs, os.path.basename(big)))
    print()
    print("| configuration | build s (runs) | CPU s | peak MiB on the large spread | its wall s |")
    print("| --- | ---: | ---: | ---: | ---: |")
    for config in quorvels:
        walls = ", ".join("-" if w is None else "%.2f" % w for w in config.wall)
        mem = memory.get(config.key)
        print("| %s | %s (%s) | %s | %s | %s |" % (
            config.label, "-" if best(config.wall) is None else "%.2f" % best(config.wall), walls,
            "-" if best(config.cpu) is None else "%.2f" % best(config.cpu),
            "-" if not mem else "%.1f" % (mem[0] / 1024), "-" if not mem else "%.2f" % mem[1]))
    print()

    # The goals, each beside what this run measured.
    candidates = [c for c in quorvels if c.key in ("clean", "scans")] or [c for c in quorvels if c.key == "quorvel"]
    print("Goals (measured on: %s):" % ", ".join(c.label for c in candidates))
    print()
    print("| goal | measured | met |")
    print("| --- | --- | --- |")
    for config in candidates:
        cer = statistics.mean(r.cer for r in config.results.values())
        print("| CER at most 0.5 %% (%s) | %s | %s |" % (config.key, percent(cer), "yes" if cer <= 0.005 else "no"))
        print("| CER at most a third of the peer's, %s (%s) | %s | %s |" % (
            percent(peer_cer / 3), config.key, percent(cer), "yes" if cer <= peer_cer / 3 else "no"))
        ratio = sum(r.bytes for r in config.results.values()) / max(1, limit_bytes)
        print("| bytes at most 1.5 x the limit's (%s) | %.2f x | %s |" % (config.key, ratio,
                                                                           "yes" if ratio <= 1.5 else "no"))
        wrong = sum(1 for i in items if config.results[i.name].split != (i.kind == "spread"))
        print("| no single page split, no spread left whole (%s) | %d wrong | %s |" % (
            config.key, wrong, "yes" if wrong == 0 else "no"))
        mem = memory.get(config.key)
        if mem:
            print("| large spread under 100 MB (%s) | %.1f MB | %s |" % (
                config.key, mem[0] * 1024 / 1e6, "yes" if mem[0] * 1024 < 100e6 else "no"))
    clean = next((c for c in quorvels if c.key == "clean"), None)
    if clean and base and best(clean.wall) and best(base.wall):
        share = best(clean.wall) / best(base.wall) - 1
        cpu_share = best(clean.cpu) / best(base.cpu) - 1
        print("| clean-up adds at most 30 %% to the build (wall clock; CPU time) | %+.0f %%; %+.0f %% | %s |" % (
            100 * share, 100 * cpu_share, "yes" if share <= 0.30 else "no"))
    print()
    print("Load average at the end: %s; bench took %.0f s.%s" % (
        " ".join(open("/proc/loadavg").read().split()[:3]), elapsed,
        (" Pages and scans kept in %s." % work) if args.keep else ""))


if __name__ == "__main__":
    main()
