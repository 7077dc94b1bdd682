#!/usr/bin/env python3
"""What the pilot sees, and when: stick-to-pixels latency of rcheli --free-flight.

A transmitter on a pseudo-terminal plays frames at the line rate (96 a
second). With the helicopter resting on the ground it steps the collective
from 450 to 700, holds it a third of a second (it lifts off), resets the
flight with the switch and rests again, a random number of frames each time
so that the steps fall anywhere in the model's 55 ms step; STEPS times. A
probe (rcheli_bench_pixels) watches two regions of the window's pixels: the
middle of the scene, where the helicopter is drawn (the camera follows it),
and the HUD's stick box. A step's latency is the time from the last byte of
its first frame on the line to the first change of each region's pixels,
and to the first buffer swap whose drawn pose differs from the one before
(RCHELI_SWAP_LOG, flushed by the simulator at each swap). Prints the median,
99th percentile and maximum of each; fails when a step is never seen.

  free_flight_latency.py RCHELI RCHELI_BENCH_PIXELS [STEPS]
      (under an X display of 1024 x 768 or more: tests/support/with_display.sh
       with RCHELI_SCREEN=1024x768)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

RATE = 96.0                  # frames a second, the line rate
HOLD = 0.35                  # s the collective is held up: the longest latency counted
SCENE = "360x300+220+120"    # the helicopter at 800 x 600, clear of the HUD and the inset
MARKER = "150x75+645+515"    # the HUD's two stick boxes, bottom right


def frame(channels, switches=0):
    out = bytearray([0x0D])
    for c in channels:
        out += bytes([(c >> 8) & 0xFF, c & 0xFF])
    out.append(switches)
    return bytes(out)


def find_window(name, deadline):
    while time.monotonic() < deadline:
        out = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if "Window id:" in line:
                return line.split()[3]
        time.sleep(0.1)
    return None


def stats(values):
    v = sorted(values)
    return v[len(v) // 2], v[min(len(v) - 1, int(0.99 * len(v)))], v[-1]


def main():
    if len(sys.argv) < 3:
        print("usage: free_flight_latency.py RCHELI RCHELI_BENCH_PIXELS [STEPS]", file=sys.stderr)
        return 2
    sim, probe = sys.argv[1], sys.argv[2]
    steps = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    tmp = tempfile.mkdtemp()
    ports = os.path.join(tmp, "rcheli", "ports")
    os.makedirs(ports)
    master, slave = os.openpty()
    os.symlink(os.ttyname(slave), os.path.join(ports, "COM91"))
    os.close(slave)
    log = os.path.join(tmp, "swaps")
    env = dict(os.environ, XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, RCHELI_SWAP_LOG=log)
    # Invoked as "rcheli", whatever the path: the window is found by that title.
    proc = subprocess.Popen(["rcheli", "--free-flight", "--port", "91", "--no-record"],
                            executable=sim, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    watcher = None
    events = []  # (ns, region) from the probe
    sent = []    # ns of each step's first frame's last byte
    period = 1.0 / RATE
    rest, up = frame([549, 500, 450, 514]), frame([549, 500, 700, 514])
    reset = frame([549, 500, 450, 514], 1)
    try:
        start = time.monotonic()
        index = 0

        def play(data, count, mark=False):
            nonlocal index
            for i in range(count):
                due = start + index * period
                now = time.monotonic()
                if due > now:
                    time.sleep(due - now)
                os.write(master, data)
                if mark and i == 0:
                    sent.append(time.monotonic_ns())
                index += 1

        play(rest, 192)  # two seconds for the window and the first frames
        window = find_window("rcheli", time.monotonic() + 60)
        if window is None:
            print("no window named rcheli", file=sys.stderr)
            return 1
        seconds = 10 + steps * 1.5
        watcher = subprocess.Popen([probe, window, str(seconds), SCENE, MARKER],
                                   stdout=subprocess.PIPE, text=True)

        def read_events():
            for line in watcher.stdout:
                ns, region = line.split()
                events.append((int(ns), int(region)))

        reader = threading.Thread(target=read_events, daemon=True)
        reader.start()
        start, index = time.monotonic(), 0
        play(rest, 96)
        rng = random.Random(1)
        for _ in range(steps):
            play(up, int(HOLD * RATE), mark=True)
            play(reset, 12)                     # two steps or more with the switch
            play(rest, rng.randint(29, 40))     # at rest again, 0.30 to 0.42 s
        time.sleep(0.3)
    finally:
        if watcher is not None:
            watcher.terminate()
            watcher.wait()
        proc.terminate()
        proc.wait()
        os.close(master)
    swaps = []
    with open(log) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 7:
                swaps.append((int(fields[0]), tuple(fields[1:])))
    shutil.rmtree(tmp, ignore_errors=True)

    hold_ns = int(HOLD * 1e9)
    first = {0: [], 1: [], "swap": []}
    missing = {0: 0, 1: 0, "swap": 0}
    for t in sent:
        for region in (0, 1):
            seen = [e for e, r in events if r == region and t < e < t + hold_ns]
            if seen:
                first[region].append((seen[0] - t) / 1e6)
            else:
                missing[region] += 1
        moved = [s for (s, pose), (_, before) in zip(swaps[1:], swaps) if pose != before
                 and t < s < t + hold_ns]
        if moved:
            first["swap"].append((moved[0] - t) / 1e6)
        else:
            missing["swap"] += 1
    status = 0
    for key, name in ((0, "helicopter pixels"), (1, "HUD stick marker"),
                      ("swap", "first swap with a new pose")):
        if missing[key]:
            print("%s: %d of %d steps not seen within %.0f ms" % (name, missing[key], len(sent),
                                                                  HOLD * 1000))
            status = 1
        if first[key]:
            median, p99, worst = stats(first[key])
            print("%-27s over %d steps: median %5.1f ms, 99th percentile %5.1f ms, max %5.1f ms"
                  % (name, len(first[key]), median, p99, worst), flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
