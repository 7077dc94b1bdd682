#!/usr/bin/env python3
"""Stick-to-screen latency of rcheli --free-flight.

Plays a transmitter on a pseudo-terminal at the line rate (96 frames a
second), changing the tail channel to a new count every quarter second, and
notes when each changed frame's last byte went onto the line. The simulator
logs every buffer swap with the frame its drawn pose was flown on
(RCHELI_SWAP_LOG); the latency of a change is the time from its last byte
to the first swap drawn from it. Prints the median and 99th percentile.

  free_flight_latency.py RCHELI [CHANGES]   (needs an X display)
"""
import os
import subprocess
import sys
import tempfile
import time


def frame(channels, switches=0):
    out = bytearray([0x0D])
    for c in channels:
        out += bytes([(c >> 8) & 0xFF, c & 0xFF])
    out.append(switches)
    return bytes(out)


def main():
    sim = sys.argv[1]
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 240
    tmp = tempfile.mkdtemp()
    ports = os.path.join(tmp, "rcheli", "ports")
    os.makedirs(ports)
    master, slave = os.openpty()
    os.symlink(os.ttyname(slave), os.path.join(ports, "COM91"))
    os.close(slave)
    log = os.path.join(tmp, "swaps")
    env = dict(os.environ, XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, RCHELI_SWAP_LOG=log)
    proc = subprocess.Popen([sim, "--free-flight", "--port", "91"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sent = {}  # tail count -> monotonic ns of its first frame's last byte
    period = 1.0 / 96
    start = time.monotonic()
    index = 0
    try:
        # Two seconds of neutral sticks to start, then the changes.
        warm = 192
        total = warm + changes * 24
        while index < total:
            due = start + index * period
            now = time.monotonic()
            if due > now:
                time.sleep(due - now)
            tail = 514 if index < warm else 600 + (index - warm) // 24
            os.write(master, frame([549, 500, 450, tail]))
            if index >= warm and (index - warm) % 24 == 0:
                sent[tail] = time.monotonic_ns()
            index += 1
        time.sleep(0.3)
    finally:
        proc.terminate()
        proc.wait()
    first_swap = {}
    with open(log) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 5:
                continue  # the last line, cut short when the simulator ended
            t, _, _, _, tail = (int(x) for x in fields)
            if tail in sent and tail not in first_swap and t >= sent[tail]:
                first_swap[tail] = t
    lat = sorted((first_swap[k] - sent[k]) / 1e6 for k in sent if k in first_swap)
    if len(lat) < changes:
        print("only %d of %d changes reached the screen" % (len(lat), changes))
        return 1
    median = lat[len(lat) // 2]
    p99 = lat[min(len(lat) - 1, int(0.99 * len(lat)))]
    print("latency over %d changes: median %.1f ms, 99th percentile %.1f ms, max %.1f ms"
          % (len(lat), median, p99, lat[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
