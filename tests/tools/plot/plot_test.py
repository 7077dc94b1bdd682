#!/usr/bin/python3
"""rcheli-plot draws what the flight did: its curves (as --data gives the
points handed to matplotlib) are rcheli-fly's columns on one time axis, the
step of a stick and the climb it causes at the same time after paused and
NO SIGNAL ticks, the events marked where they happened; refused input gets
its reason and rcheli-fly's status; hostile names and values get no
traceback.

  plot_test.py RCHELI_PLOT RCHELI_FLY MAKE_SAMPLE_RECORDING
"""

import csv
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import matplotlib
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402

PLOT, FLY, MAKE_RECORDING = (os.path.abspath(p) for p in sys.argv[1:4])
DEADLINE = 120 * float(os.environ.get("RCHELI_TEST_TIMEOUT_SCALE", "1"))  # s a run
TICKS = 600  # of the sample: 60 paused and 60 without signal before the climb at 180
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


def run(*args, env=None, cwd=None):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=DEADLINE, env=env,
                          cwd=cwd, stdin=subprocess.DEVNULL)


def plot(tmp, name, *args, **kwargs):
    """rcheli-plot with --data; (result, page data or None, PNG path)."""
    png = os.path.join(tmp, name + ".png")
    data = os.path.join(tmp, name + ".json")
    r = run(PLOT, *args, "-o", png, "--data", data, **kwargs)
    page = None
    if os.path.exists(data):
        with open(data) as f:
            page = json.load(f)
    return r, page, png


def rows_of(text):
    reader = csv.DictReader(text.splitlines())
    return [{k: float(v) for k, v in row.items()} for row in reader]


def line(page, panel, label):
    return page["panels"][panel]["lines"][label]


def same(xs, ys):
    return len(xs) == len(ys) and all(
        (math.isnan(a) and math.isnan(b)) or a == b for a, b in zip(xs, ys))


def first(xs, ys, test):
    """The first x whose y passes the test, else None."""
    return next((x for x, y in zip(xs, ys) if test(y)), None)


def write(tmp, name, content):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(content)
    return path


with tempfile.TemporaryDirectory() as tmp:
    recording = os.path.join(tmp, "flight.rcrec")
    subprocess.run([MAKE_RECORDING, recording, str(TICKS)], check=True, timeout=DEADLINE)
    flown = run(FLY, recording)
    check(flown.returncode == 0, f"rcheli-fly on the sample: {flown.returncode} {flown.stderr}")
    rows = rows_of(flown.stdout)
    times = [r["time"] for r in rows]
    dt = times[0]

    # 1. A recording: every curve is the CSV's columns at the CSV's times.
    r, page, png = plot(tmp, "rec", recording, "--fly", FLY)
    if check(r.returncode == 0 and page is not None, f"recording: exit {r.returncode}: {r.stderr}"):
        image = matplotlib.image.imread(png)
        check(image.shape[:2] == (1400, 1000), f"page size {image.shape}")
        ink = (image[:, :, :3] < 0.98).any(axis=2).mean()
        check(0.03 < ink < 0.5, f"{ink:.3f} of the page drawn")
        height = line(page, "height", "height")
        check(same(height["x"], times), "the height is drawn at the CSV's model times")
        check(same(height["y"], [max(0.0, -r["render_z"]) for r in rows]),
              "the height is the drawn pose's, above the ground")
        check(page["panels"]["height"]["ylim"][0] == 0.0 and page["panels"]["height"]["ylim"][1]
              > max(height["y"]), f"height axis {page['panels']['height']['ylim']}")
        up = line(page, "sticks", "up (collective)")
        check(same(up["x"], times), "the sticks are drawn at the same times as the state")
        check(same(up["y"], [100.0 * r["collective_deflection"] for r in rows]),
              "the collective in per cent of its throw, tick by tick")
        right = line(page, "sticks", "right")
        check(same(right["y"], [100.0 * r["lateral_deflection"] for r in rows]),
              "the lateral stick in per cent, right positive")
        climb = line(page, "speed", "climb")
        check(same(climb["y"], [0.0 if r["crashed"] else -r["z_dot"] for r in rows]),
              "the climb rate is -z_dot (0 where the wreck lies)")
        speeds = [(r["x_dot"] * math.cos(r["psi"]) + r["y_dot"] * math.sin(r["psi"]),
                   -r["x_dot"] * math.sin(r["psi"]) + r["y_dot"] * math.cos(r["psi"]))
                  for r in rows]
        forward, sideways = line(page, "speed", "forward"), line(page, "speed", "sideways (right +)")
        check(all(abs(y - (0.0 if r["crashed"] else f)) < 1e-9
                  for y, (f, _), r in zip(forward["y"], speeds, rows)) and
              len(forward["y"]) == len(rows) and max(map(abs, forward["y"])) > 1.0,
              "the forward speed is the earth velocity along the heading")
        check(all(abs(y - (0.0 if r["crashed"] else v)) < 1e-9
                  for y, (_, v), r in zip(sideways["y"], speeds, rows)) and
              len(sideways["y"]) == len(rows), "the sideways speed is across it, right positive")
        bank = line(page, "attitude", "bank (right +)")
        check(same(bank["y"], [math.degrees(r["phi"]) for r in rows]), "the bank in degrees")
        track = line(page, "track", "track")
        check(all(a == r["y"] or math.isnan(a) for a, r in zip(track["x"], rows)) and
              all(b == r["x"] or math.isnan(b) for b, r in zip(track["y"], rows)),
              "the ground track has right across and ahead up")

        # The collective's step and the climb it causes, on one time axis,
        # though 120 ticks that did not step come before them.
        step = first(up["x"], up["y"], lambda y: y > 50)
        rise = first(climb["x"], climb["y"], lambda y: y > 0.05)
        check(step is not None and rise is not None and 0 <= rise - step <= 2.5 * dt,
              f"the step at {step} s and the climb from {rise} s")
        check(step is not None and abs(step - (TICKS * 3 // 10 + 1 - TICKS // 5) * dt) < dt / 2,
              f"the step at {step} s is at the model time of its tick")

        kinds = [(m["kind"], m["label"]) for m in page["marks"]]
        crash_tick = next(int(r["tick"]) for r in rows if r["crashed"])
        expected = [("reset", "reset"), ("paused", "paused 60 ticks"),
                    ("no signal", "NO SIGNAL 60 ticks"), ("aids", "self-level on"),
                    ("crash", "crash")]
        check(kinds == expected, f"marks {kinds}")
        at = {m["kind"]: m["time"] for m in page["marks"]}
        check(at.get("paused") == at.get("no signal") == times[TICKS // 10],
              f"pause and NO SIGNAL at the model time they stood at: {at}")
        check(at.get("aids") == times[TICKS * 6 // 10], f"the aid switch at {at.get('aids')}")
        check(at.get("crash") == times[crash_tick - 1], f"the crash at {at.get('crash')}")
        check("1 crash: touched down at" in page["summary"], f"summary {page['summary']!r}")
        check(page["heading"] == "flight.rcrec", f"title {page['heading']!r}")
        check("flight recorded until" in page["details"] and "mode=free-flight" in
              page["details"], f"small print {page['details']!r}")

    # 2. A CSV that rcheli-fly wrote, read as it is.
    csv_path = write(tmp, "flight.csv", flown.stdout.encode())
    r, page, _ = plot(tmp, "csv", csv_path)
    if check(r.returncode == 0 and page is not None, f"CSV: exit {r.returncode}: {r.stderr}"):
        check(same(line(page, "height", "height")["y"], [max(0.0, -r["render_z"]) for r in rows]),
              "CSV: the same height")
        check(page["details"].startswith("CSV written"), f"CSV: {page['details']!r}")

    # 3. rcheli-fly is asked for the row bound, with the file after "--" as an
    # absolute path; its status is followed.
    calls = os.path.join(tmp, "calls")
    fake = write(tmp, "fake-fly", f"""#!/bin/sh
echo "$@" >>"{calls}"
[ "$1" = --info ] && {{ echo "kind: recording"; echo "options: mode=free-flight"; exit 0; }}
cat "{csv_path}"
echo "rcheli-fly: flight.rcrec: damaged record (check failed) (record 600 at byte 1); flown up to there" >&2
exit 1
""".encode())
    os.chmod(fake, 0o755)
    r, page, png = plot(tmp, "fake", "flight.rcrec", cwd=tmp, env=dict(os.environ, RCHELI_FLY=fake))
    with open(calls) as f:
        said = f.read().splitlines()
    check(said == [f"--info -- {recording}", f"--ticks 1000001 -- {recording}"],
          f"rcheli-fly called as {said}")
    check(r.returncode == 1 and os.path.exists(png) and "damaged record" in r.stderr,
          f"a damaged flight is drawn up to there with rcheli-fly's status: {r.returncode} "
          f"{r.stderr}")

    # 4. Damage in the file: each reader's one verdict.
    with open(recording, "rb") as f:
        data = f.read()
    header = len(data) - (TICKS + 1) * 20  # the ticks and the end mark
    damaged_record = bytearray(data)
    damaged_record[header + 300 * 20 + 6] ^= 0xFF
    r, page, png = plot(tmp, "damaged", write(tmp, "damaged.rcrec", damaged_record))
    check(r.returncode == 1 and page is not None and
          len(line(page, "height", "height")["x"]) == 300 and "record 300" in r.stderr,
          f"damaged record: flown up to it, status 1: {r.returncode} {r.stderr}")
    r, page, _ = plot(tmp, "cut", write(tmp, "cut.rcrec", data[:-30]))
    check(r.returncode == 0 and "cut short inside a record" in r.stderr and page is not None and
          "cut short" in page["details"], f"cut recording: {r.returncode} {r.stderr}")

    newer = bytearray(data)
    newer[8:10] = struct.pack("<H", 2)
    newer[header - 4:header] = struct.pack("<I", zlib.crc32(bytes(newer[:header - 4])))
    broken_header, broken_magic = bytearray(data), bytearray(data)
    broken_header[30] ^= 1
    broken_magic[2] = ord("X")
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    stream = b"".join(b"\x0d" + struct.pack(">4HB", 549, 500, 450, 514, 0) for _ in range(30))
    bad_rows = flown.stdout.split("\n")[:3]
    bad = bad_rows[2].split(",")
    bad[bad_rows[0].split(",").index("render_z")] = "x"
    bad_rows[2] = ",".join(bad)
    # A clean close with no tick: the header, then the end mark (tick 0, end and paused).
    end_mark = struct.pack("<I4HBBBB", 0, 0, 0, 0, 0, 0, 0x08 | 0x02, 0, 0)
    end_mark += struct.pack("<I", zlib.crc32(end_mark))
    cases = [  # what, path, exit status, message
        ("missing file", os.path.join(tmp, "absent.csv"), 1, "cannot read"),
        ("other CSV", write(tmp, "other.csv", b"tick,b\n1,2\n"), 1, "not a CSV of this rcheli-fly"),
        ("bad number", write(tmp, "bad.csv", "\n".join(bad_rows).encode()), 1, "line 3: a column"),
        ("header only CSV", write(tmp, "empty.csv", flown.stdout.split("\n")[0].encode() + b"\n"),
         1, "no rows"),
        ("raw stream", write(tmp, "lift.bin", stream), 1, "rcheli-fly --free-flight"),
        ("noise", write(tmp, "noise.bin", bytes(range(256))), 1, "neither a flight recording"),
        ("newer major", write(tmp, "v2.rcrec", newer), 2, "version 2."),
        ("damaged header", write(tmp, "dmg.rcrec", broken_header), 2, "damaged recording header"),
        ("damaged magic", write(tmp, "magic.rcrec", broken_magic), 2, "a damaged flight recording"),
        ("header only", write(tmp, "none.rcrec", data[:header] + end_mark), 1,
         "no ticks, its header only"),
        ("a pipe", fifo, 1, "not a regular file"),
        ("a device", "/dev/zero", 1, "not a regular file"),
    ]
    for what, path, status, reason in cases:
        r, _, png = plot(tmp, what.replace(" ", "_"), path)
        check(r.returncode == status and reason in r.stderr,
              f"{what}: exit {r.returncode}, message {r.stderr!r}")
        check("Traceback" not in r.stderr, f"{what}: a traceback")
        check(not os.path.exists(png), f"{what}: a picture was written")
    # A wrong command line: one line in plain words and "try --help", as
    # every rcheli program words it, status 2 and nothing drawn.
    picture = os.path.join(tmp, "never.png")
    for args, said in (
        ([csv_path], "-o PICTURE.png is missing"),
        ([], "FILE and -o PICTURE.png are missing"),
        (["--bogus", csv_path, "-o", picture], "unknown option --bogus"),
        (["-z", csv_path], "unknown option -z"),
        ([csv_path, "-o"], "-o/--output needs PICTURE.png"),
        ([csv_path, "-o", picture, "extra"], "unexpected argument 'extra'"),
        (["--version=3"], "--version takes no value"),
        (["-o", picture, "--fly"], "--fly needs PROGRAM"),
        (["--x\x1b]0;T\x07"], "unknown option --x\\x1b]0;T\\x07"),
    ):
        r = run(PLOT, *args)
        check(r.returncode == 2 and r.stderr == f"rcheli-plot: {said}; try --help\n" and
              not r.stdout and not os.path.exists(picture),
              f"{args}: exit {r.returncode}, {r.stderr!r}")

    # 5. Hostile names and text: a name that begins with '-' (and one that
    # is '-'), mathtext and terminal codes in the name and the options.
    odd = os.path.join(tmp, "-$\\x$\x1b[2J.rcrec")
    subprocess.run([MAKE_RECORDING, odd, "100", "note=$\\x$"], check=True, timeout=DEADLINE)
    os.link(odd, os.path.join(tmp, "-"))
    for what, name in (("odd name", os.path.basename(odd)), ("a file named -", "-")):
        png = os.path.join(tmp, "odd.png")
        r = run(PLOT, "--data", os.path.join(tmp, "odd.json"), "-o", png, "--", name, cwd=tmp)
        check(r.returncode == 0 and os.path.exists(png), f"{what}: exit {r.returncode} {r.stderr}")
        check("\x1b" not in r.stderr and "Traceback" not in r.stderr, f"{what}: {r.stderr!r}")
        os.remove(png)
    with open(os.path.join(tmp, "odd.json")) as f:
        check("note=$\\\\x$" in json.load(f)["details"], "the options text escaped as printed")
    r = run(PLOT, "-o", os.path.join(tmp, "x.png"), os.path.join(tmp, "absent-\x1b]0;T\x07"))
    check(r.returncode == 1 and "\x1b" not in r.stderr and "\\x1b]0;T\\x07" in r.stderr,
          f"a missing file's name escaped: {r.stderr!r}")

    # Values near the largest double (a tumbling model's) are no traceback.
    head, *body = flown.stdout.splitlines()
    columns = head.split(",")
    huge = []
    for k, row in enumerate(body):
        fields = row.split(",")
        if k % 50 == 7:
            for c in ("render_z", "phi", "x", "x_dot", "z_dot", "psi"):
                fields[columns.index(c)] = "-1.7e308" if k % 100 == 7 else "1.7976931348623157e308"
        huge.append(",".join(fields))
    r, page, png = plot(tmp, "huge", write(tmp, "huge.csv", ("\n".join([head] + huge) +
                                                             "\n").encode()))
    check(r.returncode == 0 and os.path.exists(png) and "Traceback" not in r.stderr,
          f"values near 1e308: exit {r.returncode} {r.stderr[-300:]}")

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("plot test passed")
