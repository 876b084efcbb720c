#!/usr/bin/env python3
"""`wdlctl status --json` on a root of 2047 items, side by side with Python
reading the same result.dat through configparser (what a script would do
without the tool). Run: bench/tools/wdlctl_status_bench.py BUILD_BIN_DIR

Prints the median and best wall time of each over the runs; wdlctl does more
(it also loads and walks the tree and writes JSON), Python only parses the
result file."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ITEMS = 2047
RUNS = 25


def write_root(root):
    for d in ("server/cfg", "server/res", "server/db", "server/ctrl"):
        os.makedirs(os.path.join(root, d))
    first = 1000
    lines = ["[1]", "DisplayName=Root", "Type=1", f"Child={first}", "Next=0"]
    for i in range(ITEMS):
        node = first + i
        nxt = node + 1 if i + 1 < ITEMS else 0
        lines += [f"[{node}]", f"DisplayName=Item {i}", "Type=10", "ParamServer=127.0.0.1",
                  "Param1=1000", "Param2=4", "Interval=60", "Child=0", f"Next={nxt}"]
    with open(os.path.join(root, "server/cfg/config.wdf"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    res = ["[Results]"]
    for i in range(ITEMS):
        res.append(f"{first + i}=1||1797321800||0||||Reply from 127.0.0.1: < 10 msec")
    with open(os.path.join(root, "server/res/result.dat"), "w", newline="") as f:
        f.write("\r\n".join(res) + "\r\n")


def timed(cmd):
    samples = []
    for _ in range(RUNS):
        start = time.perf_counter()
        out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
        samples.append((time.perf_counter() - start) * 1000)
    return samples, out


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    with tempfile.TemporaryDirectory() as root:
        write_root(root)
        ctl, out = timed([os.path.join(bin_dir, "wdlctl"), "--root", root, "--json", "status"])
        import json
        assert len(json.loads(out)["items"]) == ITEMS
        reader = ("import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
                  "c.read(sys.argv[1]); print(len(c['Results']))")
        py, out = timed([sys.executable, "-c", reader,
                         os.path.join(root, "server/res/result.dat")])
        assert int(out) == ITEMS
    for name, s in (("wdlctl status --json", ctl), ("python3 configparser", py)):
        print(f"{name:24} median {statistics.median(s):7.1f} ms   best {min(s):7.1f} ms   ({RUNS} runs, {ITEMS} items)")


if __name__ == "__main__":
    main()
