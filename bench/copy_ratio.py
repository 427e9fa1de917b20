#!/usr/bin/env python3
"""kobenc encrypt and kobenc decrypt against cp of the same file, in one run.

    bench/copy_ratio.py [--build build/native] [--mib 256] [--runs 21] [--also BUILD_DIR]

A random file of MIB MiB is made in $TMPDIR (default /tmp) and kept in the page
cache. Each round runs cp, kobenc encrypt, cp, kobenc decrypt (and the library
calls through kobenc_file_run, when it is built), one after the other, with
every output removed before its run, and takes the processor time (user +
system, from the kernel's accounting of the finished child) of each. A ratio
is taken within its round, against the cp run just before it, so that both
sides of a ratio meet the same load; the figure printed is the median of the
rounds' ratios, with their spread. The processor and the load average are
printed before and after, for the notes that quote the figures. --also adds
the two commands of another build (an older tree, say) to the same rounds.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile


def processor():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def timed(argv):
    """Processor time and wall time of one run of argv, in seconds."""
    start = os.times()
    pid = os.posix_spawn(argv[0], argv, os.environ)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with status {status}")
    wall = os.times().elapsed - start.elapsed
    return usage.ru_utime + usage.ru_stime, wall


def remove(*paths):
    for path in paths:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--build", default=os.path.join(root, "build", "native"))
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--also", help="another build folder whose kobenc is measured in the same rounds")
    args = parser.parse_args()

    kobenc = os.path.join(args.build, "tools", "kobenc")
    runner = os.path.join(args.build, "bench", "kobenc_file_run")
    cp = "/bin/cp"
    if not os.access(kobenc, os.X_OK):
        sys.exit(f"build {kobenc} first")
    have_runner = os.access(runner, os.X_OK)
    label = "firmware-image"  # 14 bytes: header length 32
    header_length = "32"

    print(f"processor: {processor()}, {os.cpu_count()} logical processors")
    print(f"load average before: {load()}")
    with tempfile.TemporaryDirectory(prefix="kobenc-ratio-") as work:
        source = os.path.join(work, "source")
        with open(source, "wb") as f:
            for _ in range(args.mib):
                f.write(os.urandom(1 << 20))
        container = os.path.join(work, "c")
        subprocess.run([kobenc, "encrypt", label, source, container], check=True)
        copy, out_c, out_h, out_d = (os.path.join(work, n) for n in ("copy", "out-c", "out-h", "out-d"))

        measures = {
            "kobenc encrypt": [kobenc, "encrypt", label, source, out_c],
            "kobenc decrypt": [kobenc, "decrypt", container, out_h, out_d],
        }
        if args.also:
            other = os.path.join(args.also, "tools", "kobenc")
            measures["other kobenc encrypt"] = [other, "encrypt", label, source, out_c]
            measures["other kobenc decrypt"] = [other, "decrypt", container, out_h, out_d]
            other_runner = os.path.join(args.also, "bench", "kobenc_file_run")
            if os.access(other_runner, os.X_OK):
                measures["other MyEncryptFile"] = [other_runner, "encrypt", label, source, out_c]
                measures["other MyDecryptFile"] = [other_runner, "decrypt", header_length, container, out_h, out_d]
        if have_runner:
            measures["MyEncryptFile"] = [runner, "encrypt", label, source, out_c]
            measures["MyDecryptFile"] = [runner, "decrypt", header_length, container, out_h, out_d]
        ratios = {name: [] for name in measures}
        times = {name: [] for name in measures}
        cp_times = []
        # One warm-up round, not counted: it brings every file into the cache.
        for round_number in range(args.runs + 1):
            for name, argv in measures.items():
                remove(copy)
                cp_time, _ = timed([cp, source, copy])
                remove(copy, out_c, out_h, out_d)
                own, _ = timed(argv)
                remove(out_c, out_h, out_d)
                if round_number > 0:
                    cp_times.append(cp_time)
                    times[name].append(own)
                    ratios[name].append(own / cp_time)

        subprocess.run([kobenc, "decrypt", container, out_h, out_d], check=True)
        with open(out_d, "rb") as a, open(source, "rb") as b:
            if a.read() != b.read():
                sys.exit("the round trip changed the data")

    print(f"load average after: {load()}")
    print(f"{args.mib} MiB in the page cache, {args.runs} rounds, processor time (user + system)")
    if args.also:
        print(f"other: {args.also}")
    print(f"cp: median {statistics.median(cp_times) * 1000:.0f} ms")
    print("| measure | median time | ratio to cp (median of rounds) | min-max |")
    print("|---|---|---|---|")
    for name in measures:
        r = ratios[name]
        print(f"| {name} | {statistics.median(times[name]) * 1000:.0f} ms | **{statistics.median(r):.2f}x** "
              f"| {min(r):.2f}-{max(r):.2f} |")


if __name__ == "__main__":
    main()
