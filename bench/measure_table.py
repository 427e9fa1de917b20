#!/usr/bin/env python3
"""Measures KobEnc's speed and memory table in one run, every figure as a
ratio to its yardstick measured in the same run:

- the kernels (CalcCrc against zlib's crc32, the chain operations against
  memcpy) through build/native/bench/kobenc_kernel_bench;
- MyEncryptFile and MyDecryptFile on a file in the page cache against cp of
  the same file, and the kobenc command against the two calls when
  build/native/tools/kobenc is there;
- the peak memory (/usr/bin/time -v, "Maximum resident set size") of each,
  also on a larger file.

Whole-file commands run in pairs, A then B, and each ratio is the median of
the pairs' ratios, so a machine whose speed drifts during the run still gives
a fair figure. The ratio of processor time (user + system, the kernel's own
accounting of each finished run) is the one to quote on a shared machine;
wall time is printed beside it.

    bench/measure_table.py [--build build/native] [--size-mib 256]
                           [--large-mib 2048] [--runs 10] [--work DIR]

Needs python3, /usr/bin/time and cp; about three times the large size free in
the work folder (default: the build folder).
"""
import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LABEL = "firmware image"  # 14 bytes: header length 4 * ceil(22 / 3) = 32
HEADER_LENGTH = 32


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            info = f.read()
    except OSError:
        return platform.processor() or "unknown"
    name = next((line.split(":", 1)[1].strip() for line in info.splitlines() if line.startswith("model name")),
                "unknown")
    flags = next((line.split(":", 1)[1].split() for line in info.splitlines() if line.startswith("flags")), [])
    wanted = [f for f in ("avx2", "avx512f", "pclmulqdq", "vpclmulqdq") if f in flags]
    return f"{name}, {os.cpu_count()} logical processors, {' '.join(wanted)}"


def run_quiet(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def timed(command):
    """Wall seconds and processor seconds (user + system) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command} failed")
    return wall, usage.ru_utime + usage.ru_stime


def peak_mib(command):
    """Maximum resident set size of the command, from /usr/bin/time -v."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, check=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.rsplit(":", 1)[1]) / 1024
    raise RuntimeError("no peak from /usr/bin/time")


def paired(a, b, runs):
    """Medians over runs of A-then-B pairs: A's and B's processor seconds, and
    the pairs' ratios of processor time and of wall time. On a shared machine
    wall time also counts waiting for a processor; processor time does not."""
    run_quiet(a)
    run_quiet(b)  # warm-up
    cpu_a, cpu_b, cpu_ratios, wall_ratios = [], [], [], []
    for _ in range(runs):
        wa, ca = timed(a)
        wb, cb = timed(b)
        cpu_a.append(ca)
        cpu_b.append(cb)
        cpu_ratios.append(ca / cb)
        wall_ratios.append(wa / wb)
    return (statistics.median(cpu_a), statistics.median(cpu_b), statistics.median(cpu_ratios), min(cpu_ratios),
            max(cpu_ratios), statistics.median(wall_ratios))


def kernel_table(build):
    bench = os.path.join(build, "bench", "kobenc_kernel_bench")
    out = subprocess.run([bench, "--benchmark_min_time=0.3", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median" and "bytes_per_second" in b:
            rates[b["run_name"]] = b["bytes_per_second"] / 1e9
    rows = [
        ("`CalcCrc` (the kernel chosen on this processor)", "CalcCrc", "ZlibCrc32", "zlib `crc32`"),
        ("512-bit folding (VPCLMULQDQ, AVX-512)", "CalcCrcFolding512", "ZlibCrc32", "zlib `crc32`"),
        ("256-bit folding (VPCLMULQDQ, AVX2)", "CalcCrcFolding256", "ZlibCrc32", "zlib `crc32`"),
        ("128-bit folding (PCLMULQDQ)", "CalcCrcFolding128", "ZlibCrc32", "zlib `crc32`"),
        ("slice-by-8", "CalcCrcSliceBy8", "ZlibCrc32", "zlib `crc32`"),
        ("`EncryptWords`", "EncryptWords", "Memcpy", "`memcpy`"),
        ("`DecryptWords`", "DecryptWords", "Memcpy", "`memcpy`"),
    ]
    lines = ["| kernel | 256 KiB | 64 MiB | yardstick at 256 KiB / 64 MiB | ratio at 256 KiB | ratio at 64 MiB |",
             "|---|---|---|---|---|---|"]
    for title, name, yard, yard_title in rows:
        cells = []
        for size in (262144, 67108864):
            kernel = rates.get(f"{name}/{size}")
            base = rates.get(f"{yard}/{size}")
            cells.append((kernel, base))
        if cells[0][0] is None:
            lines.append(f"| {title} | not on this processor | | | | |")
            continue
        lines.append(f"| {title} | {cells[0][0]:.2f} GB/s | {cells[1][0]:.2f} GB/s | "
                     f"{yard_title} {cells[0][1]:.2f} / {cells[1][1]:.2f} GB/s | "
                     f"**{cells[0][0] / cells[0][1]:.2f}×** | **{cells[1][0] / cells[1][1]:.2f}×** |")
    return lines


def make_file(path, mib, seed_path=None):
    """mib MiB of random bytes; a larger file repeats seed_path's bytes."""
    if seed_path is None:
        with open(path, "wb") as out:
            for _ in range(mib):
                out.write(os.urandom(1 << 20))
        return
    seed_mib = os.path.getsize(seed_path) >> 20
    with open(path, "wb") as out, open(seed_path, "rb") as seed:
        data = seed.read()
        for _ in range(mib // seed_mib):
            out.write(data)
        out.write(data[:(mib % seed_mib) << 20])


def cache(*paths):
    for path in paths:
        with open(path, "rb") as f:
            while f.read(16 << 20):
                pass


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(root, "build", "native"))
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--large-mib", type=int, default=2048)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()

    runner = os.path.join(args.build, "bench", "kobenc_file_run")
    kobenc = os.path.join(args.build, "tools", "kobenc")
    for needed in (runner, os.path.join(args.build, "bench", "kobenc_kernel_bench"), "/usr/bin/time"):
        if not os.access(needed, os.X_OK):
            sys.exit(f"missing {needed}: build the benchmarks first (cmake --build {args.build})")
    have_command = os.access(kobenc, os.X_OK)

    print(f"CPU: {cpu_name()}")
    print(f"Linux {platform.release()}, transparent huge pages: "
          f"{open('/sys/kernel/mm/transparent_hugepage/enabled').read().strip()}")
    print()
    print("\n".join(kernel_table(args.build)))
    print()

    work = tempfile.mkdtemp(prefix="kobenc-measure-", dir=args.work or args.build)
    try:
        w = lambda name: os.path.join(work, name)
        make_file(w("source"), args.size_mib)
        run_quiet([runner, "encrypt", LABEL, w("source"), w("container")])
        cache(w("source"), w("container"))

        encrypt = [runner, "encrypt", LABEL, w("source"), w("out-container")]
        decrypt = [runner, "decrypt", str(HEADER_LENGTH), w("container"), w("header"), w("data")]
        cp = ["cp", w("source"), w("copy")]
        rows = [("MyEncryptFile", "cp", encrypt, cp), ("MyDecryptFile", "cp", decrypt, cp)]
        if have_command:
            rows += [
                ("`kobenc encrypt`", "MyEncryptFile",
                 [kobenc, "encrypt", LABEL, w("source"), w("cmd-container")], encrypt),
                ("`kobenc decrypt --header-length 32`", "MyDecryptFile",
                 [kobenc, "decrypt", w("container"), w("cmd-header"), w("cmd-data"), "--header-length",
                  str(HEADER_LENGTH)], decrypt),
                ("`kobenc decrypt` (length found)", "MyDecryptFile",
                 [kobenc, "decrypt", w("container"), w("cmd-header"), w("cmd-data")], decrypt),
                ("`kobenc verify`", "cp", [kobenc, "verify", w("container")], cp),
            ]
        print(f"| {args.size_mib} MiB in the page cache | processor time | yardstick | yardstick's time | "
              f"ratio of processor time (median of {args.runs} pairs, min–max) | ratio of wall time | peak RSS |")
        print("|---|---|---|---|---|---|---|")
        for name, yard, a, b in rows:
            ta, tb, ratio, low, high, wall = paired(a, b, args.runs)
            print(f"| {name} | {ta * 1000:.0f} ms | {yard} | {tb * 1000:.0f} ms | **{ratio:.2f}×** "
                  f"({low:.2f}–{high:.2f}) | {wall:.2f}× | {peak_mib(a):.1f} MiB |", flush=True)
        print(f"| cp | | | | | | {peak_mib(cp):.1f} MiB |")
        print()

        # The page cache holds a file in pieces as large as the writes that
        # made it allowed; a file written 4 KiB at a time costs every reader
        # more per byte, the two calls' two and one reads as much as cp's.
        with open(w("source"), "rb") as whole, open(w("source-4k"), "wb") as out:
            while True:
                piece = whole.read(4096)
                if not piece:
                    break
                out.write(piece)
                out.flush()
        run_quiet([runner, "encrypt", LABEL, w("source-4k"), w("container-4k")])
        cache(w("source-4k"), w("container-4k"))
        cp4k = ["cp", w("source-4k"), w("copy")]
        print(f"| the same file written 4 KiB at a time | processor time | yardstick | yardstick's time | "
              f"ratio of processor time (median of {args.runs} pairs, min–max) | ratio of wall time |")
        print("|---|---|---|---|---|---|")
        for name, a in [("MyEncryptFile", [runner, "encrypt", LABEL, w("source-4k"), w("out-container")]),
                        ("MyDecryptFile", [runner, "decrypt", str(HEADER_LENGTH), w("container-4k"), w("header"),
                                           w("data")])]:
            ta, tb, ratio, low, high, wall = paired(a, cp4k, args.runs)
            print(f"| {name} | {ta * 1000:.0f} ms | cp | {tb * 1000:.0f} ms | **{ratio:.2f}×** ({low:.2f}–{high:.2f}) "
                  f"| {wall:.2f}× |", flush=True)
        for name in ("source-4k", "container-4k"):
            os.remove(w(name))
        print()

        if args.large_mib > 0:
            for name in ("out-container", "copy", "data", "cmd-container", "cmd-data"):
                if os.path.exists(w(name)):
                    os.remove(w(name))
            make_file(w("large"), args.large_mib, w("source"))
            os.remove(w("source"))
            run_quiet([runner, "encrypt", LABEL, w("large"), w("large-container")])
            peaks = [
                ("MyEncryptFile", [runner, "encrypt", LABEL, w("large"), w("large-out")]),
                ("MyDecryptFile", [runner, "decrypt", str(HEADER_LENGTH), w("large-container"), w("header"),
                                   w("large-data")]),
            ]
            if have_command:
                peaks += [
                    ("`kobenc encrypt`", [kobenc, "encrypt", LABEL, w("large"), w("large-out")]),
                    ("`kobenc decrypt`", [kobenc, "decrypt", w("large-container"), w("header"), w("large-data")]),
                ]
            print(f"| {args.large_mib} MiB file | peak RSS (/usr/bin/time -v) |")
            print("|---|---|")
            for name, command in peaks:
                print(f"| {name} | {peak_mib(command):.1f} MiB |", flush=True)
                for name in ("large-out", "large-data"):
                    if os.path.exists(w(name)):
                        os.remove(w(name))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
