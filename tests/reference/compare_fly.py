#!/usr/bin/env python3
"""Flies rcheli-fly and the independent Python reference over the same random
transmitter byte streams and compares every CSV value bit for bit.

    compare_fly.py RCHELI_FLY [--seed N] [--strict-nan] [--keep DIR] [--stream FILE]...

Finite values and infinities must match in all 64 bits. Of the columns
after render_z, the time, the frame's channel counts, the tick's flags, the
earth velocities, the aid columns and the lesson's (all 0 in the exact mode)
are checked too; the sticks' deflections are the stick range's own, which
its tests check. The CSV prints a NaN
as "nan" or "-nan", so of a NaN only its sign is visible: both sides must be
NaN, and a sign that differs is counted and reported (an error only with
--strict-nan, since the sign of a NaN is not fixed by the arithmetic: x86
passes on the first operand's NaN, and a compiler may swap the operands of a
commutative operation).

Prints one line per run and a closing "N passed, N failed"; exits 1 on any
mismatch.
"""

import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heli_reference as ref  # noqa: E402

SYNC = 0x0D


def bits(x):
    return struct.pack("<d", x)


def hex_bits(x):
    return "0x%016x" % struct.unpack("<Q", bits(x))[0]


# ----------------------------------------------------------------- streams


def frame(channel, switches):
    out = bytearray([SYNC])
    for c in channel:
        out += bytes([(c >> 8) & 0xFF, c & 0xFF])
    out.append(switches & 0xFF)
    return bytes(out)


def garbage(rng, n):
    """Bytes without a sync byte: a stream joined in the middle of a frame."""
    return bytes(rng.choice([b for b in range(256) if b != SYNC]) for _ in range(n))


def walk(rng, value, centre, spread, lo=0, hi=65535):
    value += rng.randint(-spread, spread) + (centre - value) // 16
    return max(lo, min(hi, value))


def make_stream(rng, ticks, collective_centre, resets, tumble_from=None):
    """About `ticks` ticks of frames: sticks as random walks about their
    centres, with odd frames mixed in (extreme counts, channel bytes that
    are 0x0D, a frame cut short), a few reset requests and an incomplete
    last tick.

    From tick `tumble_from` on the collective is held high and no reset
    comes, so that a free flight can run away."""
    data = bytearray(garbage(rng, rng.randint(1, 17)))
    ch = [550, 500, collective_centre, 500]
    # Reset requests alternate between the flown (third) frame of a tick,
    # which resets, and one of its first two frames, which is read and ignored.
    picked = sorted(rng.sample(range(5, ticks - 5), resets)) if resets else []
    reset_frame = {t: 2 if i % 2 == 0 else rng.randrange(2) for i, t in enumerate(picked)}
    for t in range(ticks):
        for k in range(3):
            ch[0] = walk(rng, ch[0], 550, 12)
            ch[1] = walk(rng, ch[1], 500, 12)
            ch[2] = walk(rng, ch[2], collective_centre, 10)
            ch[3] = walk(rng, ch[3], 500, 15)
            channel = list(ch)
            roll = rng.random()
            if roll < 0.04:
                # A count whose bytes are sync bytes: data, not a frame start.
                i = rng.randrange(4)
                channel[i] = rng.choice([0x0D0D, 0x010D, 0x0D01, 0x020D, 0x0D])
            elif roll < 0.06:
                channel[rng.randrange(4)] = rng.choice([0, 65535, 1023, 0xFF00])
            if tumble_from is not None and t >= tumble_from:
                channel[2] = 900
            switches = rng.randrange(0, 256, 2)  # bit 0 clear
            if reset_frame.get(t) == k and (tumble_from is None or t < tumble_from):
                switches |= 1
            data += frame(channel, switches)
        if rng.random() < 0.01:
            # A frame cut short: the decoder takes the next frame's first
            # bytes as its remainder, then hunts afresh.
            cut = frame(ch, 0)[: rng.randint(2, 9)]
            data += cut + garbage(rng, rng.randint(0, 3))
    # An incomplete last tick: two whole frames and part of a third.
    data += frame(ch, 0) + frame(ch, 0) + frame(ch, 0)[: rng.randint(1, 9)]
    return bytes(data)


def make_sweep(rng, ticks):
    """Each channel steps through the counts 0 to 1100 at its own pace, so
    that the stick mapping meets every rounding case of its range; a few
    frames carry extreme counts, and one tick resets."""
    data = bytearray(garbage(rng, 3))
    steps, offsets = (7, 2, 1, 5), (0, 250, 0, 600)  # each step prime to 1101
    reset_tick = ticks // 2
    for t in range(ticks):
        channel = [(t * s + o) % 1101 for s, o in zip(steps, offsets)]
        if t % 50 == 49:
            channel[t // 50 % 4] = 65535
        for k in range(3):
            data += frame(channel, 1 if (t == reset_tick and k == 2) else 0)
    data += frame(channel, 0)[: rng.randint(1, 9)]
    return bytes(data)


def streams(seed):
    """(name, bytes) pairs; the same seed gives the same streams."""
    out = []
    rng = random.Random(seed)
    out.append(("hover", make_stream(rng, 320, 760, resets=6)))
    rng = random.Random(seed + 1)
    out.append(("low", make_stream(rng, 280, 450, resets=2)))
    rng = random.Random(seed + 2)
    out.append(("tumble", make_stream(rng, 360, 800, resets=2, tumble_from=40)))
    rng = random.Random(seed + 3)
    out.append(("mixed", make_stream(rng, 300, 650, resets=6)))
    rng = random.Random(seed + 4)
    out.append(("sweep", make_sweep(rng, 1101)))
    return out


# Option sets: (name, rcheli-fly arguments, reference keyword arguments).
OPTION_SETS = [
    ("default", [], dict(holds=ref.BUILT_IN_HOLDS)),
    ("free-40", ["--holds", "none", "--start-z", "-40"],
     dict(holds=(False,) * 6, start_z=-40.0)),
    ("hold-uw-40", ["--holds", "u,w", "--start-z", "-40"],
     dict(holds=(True, False, True, False, False, False), start_z=-40.0)),
    ("free-200", ["--holds", "none", "--ticks", "200"], dict(holds=(False,) * 6, ticks=200)),
]


# ------------------------------------------------------------- comparison


class Counts:
    def __init__(self):
        self.rows = 0
        self.values = 0
        self.nan_values = 0
        self.nan_sign_differences = 0
        self.non_finite_runs = 0


# The columns rcheli-fly writes after render_z, in order; the lesson's last.
LESSON_COLUMNS = ("lesson", "attempt", "lesson_result", "inside", "stretch", "longest",
                  "mean_distance")
TICK_COLUMNS = ("time,channel_0,channel_1,channel_2,channel_3,flags,lateral_deflection,"
                "longitudinal_deflection,collective_deflection,tail_deflection,x_dot,y_dot,"
                "z_dot,crashed,self_level,altitude_hold,gyro").split(",") + list(LESSON_COLUMNS)
HEADER = list(ref.CSV_COLUMNS) + TICK_COLUMNS


def same_value(text, x):
    """None when the CSV text is the reference's value: the same 64 bits,
    or both NaN (whose sign is returned as "sign" when it differs); else a
    description of the difference."""
    y = float(text)
    if math.isnan(x) or math.isnan(y):
        if not (math.isnan(x) and math.isnan(y)):
            return "rcheli-fly %s (%s), reference %s (%s)" % (text, hex_bits(y), repr(x), hex_bits(x))
        return "sign" if math.copysign(1.0, x) != math.copysign(1.0, y) else None
    if bits(x) != bits(y):
        return "rcheli-fly %s (%s), reference %r (%s)" % (text, hex_bits(y), x, hex_bits(x))
    return None


def first_non_finite(rows):
    for k, values in enumerate(rows):
        if not all(math.isfinite(x) for x in values):
            return k + 1
    return None


def compare_run(fly, path, args, kwargs, data, counts, strict_nan):
    """Returns None when the run agrees, else a one-line reason."""
    proc = subprocess.run([fly] + args + [path], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False)
    if proc.returncode != 0:
        return "rcheli-fly exited %d: %s" % (proc.returncode, proc.stderr.strip())
    lines = proc.stdout.splitlines()
    if not lines or lines[0].split(",") != HEADER:
        return "unexpected header: %r" % (lines[0] if lines else "")
    flown = []
    expected = ref.fly(data, flown=flown, **kwargs)
    tick = first_non_finite(expected)
    if tick is not None:
        counts.non_finite_runs += 1
    got = lines[1:]
    if len(got) != len(expected):
        return "%d rows, the reference has %d" % (len(got), len(expected))
    sign_note = None
    at = {c: i for i, c in enumerate(HEADER)}
    for k, (line, want, tick_flown) in enumerate(zip(got, expected, flown)):
        fields = line.split(",")
        if len(fields) != len(HEADER) or fields[0] != str(k + 1):
            return "row %d is malformed: %r" % (k + 1, line)
        channel, switches, x_dot, y_dot, z_dot = tick_flown
        flown_values = [("time", (k + 1) * ref.DT), ("flags", float(switches & 1)),
                        ("x_dot", x_dot), ("y_dot", y_dot), ("z_dot", z_dot)]
        flown_values += [("channel_%d" % c, float(channel[c])) for c in range(4)]
        flown_values += [(c, 0.0) for c in ("crashed", "self_level", "altitude_hold", "gyro")]
        flown_values += [(c, 0.0) for c in LESSON_COLUMNS]
        for col, x in flown_values:
            differs = same_value(fields[at[col]], x)
            if differs and differs != "sign":
                return "tick %d %s: %s" % (k + 1, col, differs)
        for col, text, x in zip(ref.CSV_COLUMNS[1:], fields[1:len(ref.CSV_COLUMNS)], want):
            y = float(text)
            counts.values += 1
            if math.isnan(x) or math.isnan(y):
                if not (math.isnan(x) and math.isnan(y)):
                    return "tick %d %s: rcheli-fly %s (%s), reference %s (%s)" % (
                        k + 1, col, text, hex_bits(y), repr(x), hex_bits(x))
                counts.nan_values += 1
                if math.copysign(1.0, x) != math.copysign(1.0, y):
                    counts.nan_sign_differences += 1
                    if sign_note is None:
                        sign_note = "first NaN sign difference at tick %d %s: rcheli-fly %s, reference %s" % (
                            k + 1, col, text, "-nan" if math.copysign(1.0, x) < 0 else "nan")
                    if strict_nan:
                        return sign_note
                continue
            if bits(x) != bits(y):
                return "tick %d %s: rcheli-fly %s (%s), reference %r (%s)" % (
                    k + 1, col, text, hex_bits(y), x, hex_bits(x))
        counts.rows += 1
    # The runner names the first row with a non-finite value; so must we.
    said = None
    for line in proc.stderr.splitlines():
        if "non-finite at tick" in line:
            said = int(line.rsplit(" ", 1)[1])
    if said != tick:
        return "rcheli-fly reports the first non-finite tick as %s, the reference %s" % (said, tick)
    return sign_note and ("ok; " + sign_note)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fly", help="path of rcheli-fly")
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--strict-nan", action="store_true",
                        help="also fail when the sign of a NaN differs")
    parser.add_argument("--keep", help="write the streams into this directory")
    parser.add_argument("--stream", action="append", default=[],
                        help="compare on this recorded stream (e.g. rcheli-tx --record) "
                             "instead of the generated ones; may be repeated")
    opts = parser.parse_args()

    started = time.monotonic()
    counts = Counts()
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        where = opts.keep or tmp
        os.makedirs(where, exist_ok=True)
        if opts.stream:
            chosen = []
            for path in opts.stream:
                with open(path, "rb") as f:
                    chosen.append((os.path.basename(path), f.read()))
        else:
            chosen = streams(opts.seed)
        for name, data in chosen:
            path = os.path.join(where, name + ".bin")
            with open(path, "wb") as f:
                f.write(data)
            for set_name, args, kwargs in OPTION_SETS:
                reason = compare_run(opts.fly, path, args, kwargs, data, counts, opts.strict_nan)
                label = "%s %s" % (name, set_name)
                if reason is None or reason.startswith("ok"):
                    passed += 1
                    print("PASS %s%s" % (label, "" if reason is None else " (" + reason[4:] + ")"))
                else:
                    failed += 1
                    print("FAIL %s: %s" % (label, reason))
    if counts.non_finite_runs == 0 and not opts.stream:
        failed += 1
        print("FAIL no run became non-finite: the streams no longer reach a runaway flight")
    print("%d rows, %d values compared (%d NaN, %d NaN sign differences); "
          "%d runs reached non-finite values; %.1f s" % (
              counts.rows, counts.values, counts.nan_values, counts.nan_sign_differences,
              counts.non_finite_runs, time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
