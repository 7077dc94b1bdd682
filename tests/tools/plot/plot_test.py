#!/usr/bin/python3
"""rcheli-plot on a CSV flown by rcheli-fly and on a recording: the PNG has
the page's size and drawn lines; bad input is refused with its reason.

  plot_test.py RCHELI_PLOT RCHELI_FLY MAKE_SAMPLE_RECORDING
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

import matplotlib
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import numpy  # noqa: E402

PLOT, FLY, MAKE_RECORDING = sys.argv[1:4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run_plot(*args, env=None):
    return subprocess.run([PLOT, *args], capture_output=True, text=True,
                          timeout=120, env=env)


def check_png(path, what, state=True):
    if not os.path.exists(path):
        check(False, f"{what}: no PNG written")
        return
    image = matplotlib.image.imread(path)
    check(image.shape[0] == 1200 and image.shape[1] == 1000, f"{what}: size {image.shape}")
    rgb = (image[:, :, :3] * 255).round().astype(int)
    drawn = (rgb < 250).any(axis=2).mean()
    check(0.01 < drawn < 0.6, f"{what}: {drawn:.3f} of the page drawn")
    # Matplotlib's first line colour, #1f77b4: the curves are there.
    blue = (numpy.abs(rgb - [31, 119, 180]).sum(axis=2) < 30).sum()
    check(blue > 500, f"{what}: {blue} pixels of the first curve")
    # The height panel (top quarter) has its curve when the state is known.
    top = (numpy.abs(rgb[:300] - [31, 119, 180]).sum(axis=2) < 30).sum()
    check((top > 300) == state, f"{what}: {top} pixels of the height curve")


def frames(ticks):
    """A raw stream, three frames a tick: near the hover trim, climbing, then sinking."""
    out = bytearray()
    for i in range(ticks):
        counts = (549 + i % 7 - 3, 500, 554 if i < ticks // 2 else 534, 514)
        for _ in range(3):
            out += b"\x0d" + struct.pack(">4HB", *counts, 0)
    return bytes(out)


with tempfile.TemporaryDirectory() as tmp:
    stream = os.path.join(tmp, "stream.bin")
    with open(stream, "wb") as f:
        f.write(frames(300))
    csv_path = os.path.join(tmp, "flight.csv")
    with open(csv_path, "w") as f:
        subprocess.run([FLY, "--holds", "none", "--start-z", "-40", stream], stdout=f, check=True)

    # A rcheli-fly CSV, as it is today (no time column) and with one.
    r = run_plot(csv_path, "-o", os.path.join(tmp, "csv.png"))
    check(r.returncode == 0, f"CSV: exit {r.returncode}: {r.stderr}")
    check_png(os.path.join(tmp, "csv.png"), "CSV")
    with open(csv_path) as f:
        lines = f.read().splitlines()
    timed = os.path.join(tmp, "timed.csv")
    with open(timed, "w") as f:
        f.write(lines[0] + ",time\n")
        for i, line in enumerate(lines[1:], start=1):
            f.write(f"{line},{i * 0.055}\n")
    r = run_plot(timed, "-o", os.path.join(tmp, "timed.png"))
    check(r.returncode == 0, f"CSV with time: exit {r.returncode}: {r.stderr}")
    check_png(os.path.join(tmp, "timed.png"), "CSV with time")

    # A recording written by the recorder: sticks from the file, the state
    # from rcheli-fly flying it.
    recording = os.path.join(tmp, "flight.rcrec")
    subprocess.run([MAKE_RECORDING, recording, "300"], check=True)
    r = run_plot(recording, "-o", os.path.join(tmp, "rec.png"), "--fly", FLY)
    check(r.returncode == 0, f"recording: exit {r.returncode}: {r.stderr}")
    check("sticks only" not in r.stderr, f"recording: state not flown: {r.stderr}")
    check_png(os.path.join(tmp, "rec.png"), "recording")

    # The call made to an rcheli-fly that reads recordings: `rcheli-fly FILE`, CSV out.
    fake = os.path.join(tmp, "fake-fly")
    with open(fake, "w") as f:
        f.write(f"""#!/bin/sh
[ "$1" = --help ] && {{ echo "FILE: a raw byte stream or a flight recording"; exit 0; }}
[ "$1" = "{recording}" ] || {{ echo "called with $*" >&2; exit 3; }}
cat "{csv_path}"
""")
    os.chmod(fake, 0o755)
    env = dict(os.environ, RCHELI_FLY=fake)
    r = run_plot(recording, "-o", os.path.join(tmp, "flown.png"), env=env)
    check(r.returncode == 0, f"flown recording: exit {r.returncode}: {r.stderr}")
    check("sticks only" not in r.stderr, f"flown recording: state not used: {r.stderr}")
    check_png(os.path.join(tmp, "flown.png"), "flown recording")

    # A recording cut inside a record is plotted up to the cut, saying where.
    with open(recording, "rb") as f:
        data = f.read()
    cut = os.path.join(tmp, "cut.rcrec")
    with open(cut, "wb") as f:
        f.write(data[:-50])  # the end mark, record 299 and half of 298
    r = run_plot(cut, "-o", os.path.join(tmp, "cut.png"), "--fly", FLY)
    header = len(data) - 301 * 20  # 300 records and the end mark
    where = f"cut short inside record 298 at byte {header + 298 * 20}"
    check(r.returncode == 0 and where in r.stderr, f"cut recording: {r.returncode} {r.stderr}")
    check_png(os.path.join(tmp, "cut.png"), "cut recording")

    # Refused input: the reason, a failing status, no picture.
    def write(name, content):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    newer = bytearray(data)
    newer[8:10] = struct.pack("<H", 2)
    newer[header - 4:header] = struct.pack("<I", zlib.crc32(bytes(newer[:header - 4])))
    damaged = bytearray(data)
    damaged[30] ^= 1
    cases = [
        ("missing file", os.path.join(tmp, "absent.csv"), "cannot read"),
        ("other CSV", write("other.csv", b"a,b\n1,2\n"), "not a rcheli-fly CSV (no column tick"),
        ("bad number", write("bad.csv", (lines[0] + "\n" + lines[1].replace(",", ",x", 1) +
                                         "\n").encode()), "line 2: column"),
        ("header only", write("empty.csv", (lines[0] + "\n").encode()), "no rows"),
        ("binary", write("noise.bin", bytes(range(256))), "neither a recording nor"),
        ("newer major", write("v2.rcrec", bytes(newer)), "version 2."),
        ("damaged header", write("dmg.rcrec", bytes(damaged)), "damaged recording header"),
    ]
    for what, path, reason in cases:
        out = os.path.join(tmp, what.replace(" ", "_") + ".png")
        r = run_plot(path, "-o", out)
        check(r.returncode == 1, f"{what}: exit {r.returncode}")
        check(reason in r.stderr, f"{what}: message {r.stderr!r}")
        check(not os.path.exists(out), f"{what}: a picture was written")

    r = run_plot(csv_path)
    check(r.returncode == 2 and "-o" in r.stderr, f"no -o: exit {r.returncode}")

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("plot test passed")
