"""The engine of scripts/mutants.sh: reads the mutant lists, applies each
mutant in turn to a scratch copy of the tree, rebuilds the mutant's stage,
runs the tests that should notice, reverts, and prints a verdict per mutant.
See scripts/mutants.sh for the command line and the list format."""

import argparse
import glob
import os
import queue
import re
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRESETS = {"native": "native", "sanitize": "native-sanitize", "windows": "windows"}
SKIPPED = {".git", "build", "storyboard", "dist"}  # top-level entries never copied
KILLED, SURVIVED, NO_APPLY, NO_BUILD = "killed", "survived", "does not apply", "does not build"


class ListError(Exception):
    pass


class Mutant:
    def __init__(self, source, line, fields, fragment, replacement):
        self.source, self.line = source, line
        self.name = fields["name"]
        self.file = fields["file"]
        self.stage = fields["stage"]
        self.tests = fields["tests"]
        self.fragment, self.replacement = fragment, replacement

    def where(self):
        return f"{os.path.relpath(self.source, ROOT)}:{self.line}"


def parse_list(path):
    """Records separated by lines holding only %%: header lines "key: value",
    then <<<, the fragment, ===, the replacement, >>>. Blank lines and lines
    starting with # may stand between records and header lines."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    mutants, i, n = [], 0, len(lines)

    def skippable(text):
        return text.strip() in ("", "%%") or text.startswith("#")

    while True:
        while i < n and skippable(lines[i]):
            i += 1
        if i >= n:
            return mutants
        start, fields = i + 1, {}
        while i < n and lines[i] != "<<<":
            text = lines[i]
            i += 1
            if text.strip() == "" or text.startswith("#"):
                continue
            if text.strip() == "%%":
                raise ListError(f"{path}:{i}: record without <<< fragment")
            key, sep, value = text.partition(":")
            key = key.strip()
            if not sep or key not in ("name", "file", "stage", "tests"):
                raise ListError(f"{path}:{i}: expected 'name:', 'file:', 'stage:' or 'tests:', got {text!r}")
            if key in fields:
                raise ListError(f"{path}:{i}: '{key}' given twice")
            fields[key] = value.strip()
        missing = [k for k in ("name", "file", "stage", "tests") if not fields.get(k)]
        if i >= n:
            raise ListError(f"{path}:{start}: record without <<< fragment")
        if missing:
            raise ListError(f"{path}:{start}: record lacks {', '.join(missing)}")
        if fields["stage"] not in PRESETS:
            raise ListError(f"{path}:{start}: stage must be native, sanitize or windows")
        try:
            re.compile(fields["tests"])
        except re.error as error:
            raise ListError(f"{path}:{start}: tests is no regular expression: {error}")
        i += 1
        fragment, replacement = [], []
        while i < n and lines[i] != "===":
            fragment.append(lines[i])
            i += 1
        i += 1
        while i < n and lines[i] != ">>>":
            replacement.append(lines[i])
            i += 1
        if i >= n:
            raise ListError(f"{path}:{start}: record without === and >>>")
        if not fragment or not "".join(fragment).strip():
            raise ListError(f"{path}:{start}: empty fragment")
        i += 1
        while i < n and lines[i].strip() == "":
            i += 1
        if i < n and lines[i].strip() != "%%":
            raise ListError(f"{path}:{i + 1}: expected %% after >>>")
        mutants.append(Mutant(path, start, fields, "\n".join(fragment), "\n".join(replacement)))


def sync_tree(source, target):
    """Makes target a copy of source. Only files whose content differs are
    written, with a fresh time stamp, so the scratch builds stay incremental
    and never keep an object built from a mutated file."""
    wanted = set()
    for directory, subdirs, files in os.walk(source):
        relative = os.path.relpath(directory, source)
        if relative == ".":
            subdirs[:] = [d for d in subdirs if d not in SKIPPED]
            files = [f for f in files if f not in SKIPPED]
        else:
            subdirs[:] = [d for d in subdirs if d != "__pycache__"]
        for name in files:
            rel = os.path.normpath(os.path.join(relative, name))
            wanted.add(rel)
            src, dst = os.path.join(source, rel), os.path.join(target, rel)
            with open(src, "rb") as f:
                data = f.read()
            try:
                with open(dst, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                os.makedirs(os.path.dirname(dst), exist_ok=True)
                with open(dst, "wb") as f:
                    f.write(data)
                os.chmod(dst, os.stat(src).st_mode & 0o777)
    for directory, _, files in os.walk(target):
        for name in files:
            rel = os.path.normpath(os.path.relpath(os.path.join(directory, name), target))
            if rel not in wanted:
                os.remove(os.path.join(target, rel))


class Slot:
    """A scratch tree with its own build folders and Wine prefix."""

    def __init__(self, number, base, jobs, wine_prefix):
        self.number = number
        self.dir = os.path.join(base, f"slot{number}")
        self.tree = os.path.join(self.dir, "tree")
        self.logs = os.path.join(self.dir, "logs")
        self.jobs = jobs
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = f"{wine_prefix}-mutants{number}"
        self.env.pop("DISPLAY", None)  # each slot gets its own display from wine-env.sh
        # The tree's own desktops: as many as tests run at once in it.
        self.env.setdefault("FLASHMEND_DESKTOPS", str(max(1, jobs)))
        self.configured = set()
        os.makedirs(self.logs, exist_ok=True)

    def build_dir(self, stage):
        return os.path.join(self.dir, stage)

    def run(self, command, log, timeout=None):
        with open(log, "a") as out:
            out.write(f"$ {command}\n")
            out.flush()
            try:
                return subprocess.run(["bash", "-c", command], cwd=self.tree, env=self.env, stdout=out,
                                      stderr=subprocess.STDOUT, timeout=timeout).returncode == 0
            except subprocess.TimeoutExpired:
                out.write("timed out\n")
                return False

    def build(self, stage, log):
        directory = self.build_dir(stage)
        if stage not in self.configured:
            if not self.run(f"cmake --preset {PRESETS[stage]} -B '{directory}' >/dev/null", log):
                return False
            self.configured.add(stage)
        return self.run(f"cmake --build '{directory}' -j{self.jobs}", log)

    def test(self, stage, regex, log):
        wine = "source scripts/wine-env.sh && " if stage == "windows" else ""
        desktops = ' --resource-spec-file "$FLASHMEND_DESKTOP_RESOURCES"' if stage == "windows" else ""
        quoted = regex.replace("'", "'\\''")
        # ctest answers success when the regex selects nothing: that is no kill.
        command = (f"{wine}ctest --test-dir '{self.build_dir(stage)}' --output-on-failure -j{self.jobs}{desktops} "
                   f"--timeout 300 -R '{quoted}' > '{log}.ctest' 2>&1; status=$?; cat '{log}.ctest'; "
                   f"grep -q 'No tests were found' '{log}.ctest' && exit 99; exit $status")
        return self.run(command, log)


def apply(mutant, tree):
    """The mutated text and the original, or None when the fragment is not
    in the file exactly once."""
    path = os.path.join(tree, mutant.file)
    try:
        with open(path, encoding="utf-8", newline="") as f:
            original = f.read()
    except OSError:
        return None
    if original.count(mutant.fragment) != 1:
        return None
    return original.replace(mutant.fragment, mutant.replacement), original


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(prog="scripts/mutants.sh", add_help=False)
    parser.add_argument("-l", "--list", action="append", default=[])
    parser.add_argument("-n", "--name", default="")
    parser.add_argument("-j", "--parallel", type=int, default=1)
    parser.add_argument("--no-baseline", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--tree", default=ROOT)
    parser.add_argument("-h", "--help", action="store_true")
    args = parser.parse_args()
    if args.help:
        with open(os.path.join(ROOT, "scripts", "mutants.sh")) as f:
            for line in f.read().split("\n")[1:]:
                if not line.startswith("#"):
                    break
                print(line[2:])
        return 0

    lists = args.list or sorted(glob.glob(os.path.join(ROOT, "scripts", "mutants", "*.list")))
    mutants = []
    try:
        for path in lists:
            mutants += parse_list(path)
    except (ListError, OSError) as error:
        print(f"mutants: {error}", file=sys.stderr)
        return 2
    if args.name:
        mutants = [m for m in mutants if re.search(args.name, m.name)]
    names = {}
    for m in mutants:
        if m.name in names:
            print(f"mutants: {m.where()}: name also used at {names[m.name]}", file=sys.stderr)
            return 2
        names[m.name] = m.where()
    if not mutants:
        print("mutants: no mutant selected", file=sys.stderr)
        return 2

    if args.check:
        # Only whether each fragment occurs exactly once in the tree as it is.
        bad = [m for m in mutants if apply(m, args.tree) is None]
        for m in bad:
            print(f"{NO_APPLY:15} {m.name} ({m.where()}, {m.file})")
        print(f"{len(mutants)} mutants, {len(bad)} do not apply")
        return 1 if bad else 0

    started = time.time()
    base = os.path.join(os.environ.get("FLASHMEND_BUILD_ROOT", os.path.join(ROOT, "build")), "mutants")
    jobs = int(os.environ.get("JOBS", "4"))
    wine_prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.cache/flashmend/wine"))
    slots = [Slot(n, base, jobs, wine_prefix) for n in range(max(1, min(args.parallel, len(mutants))))]
    print(f"mutants: {len(mutants)} from {len(lists)} list(s), {len(slots)} scratch tree(s) under {base}")

    lock = threading.Lock()
    failures = []

    def prepare(slot):
        sync_tree(ROOT, slot.tree)
        stages = sorted({m.stage for m in mutants})
        log = os.path.join(slot.logs, "baseline.log")
        open(log, "w").close()
        for stage in stages:
            if not slot.build(stage, log):
                failures.append(f"slot {slot.number}: the unmutated {stage} stage does not build (log {log})")
                return
            if args.no_baseline:
                continue
            regex = "|".join(sorted({m.tests for m in mutants if m.stage == stage}))
            # Once more before giving up: a verdict needs a tree whose tests
            # pass, not one that failed by chance on a loaded machine.
            if not slot.test(stage, regex, log) and not slot.test(stage, regex, log):
                failures.append(f"slot {slot.number}: the unmutated tree fails its {stage} tests (log {log})")
                return

    threads = [threading.Thread(target=prepare, args=(s,)) for s in slots]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        for failure in failures:
            print(f"mutants: {failure}", file=sys.stderr)
        return 1
    print(f"mutants: scratch trees built and unmutated tests passed ({time.time() - started:.0f} s)")

    work = queue.Queue()
    for index, m in enumerate(mutants):
        work.put((index, m))
    verdicts = [None] * len(mutants)

    def worker(slot):
        while True:
            try:
                index, m = work.get_nowait()
            except queue.Empty:
                return
            t0 = time.time()
            log = os.path.join(slot.logs, f"{index + 1:03}.log")
            with open(log, "w") as out:
                out.write(f"{m.name}\n{m.where()}\n")
            applied = apply(m, slot.tree)
            if applied is None:
                verdict = NO_APPLY
            else:
                mutated, original = applied
                path = os.path.join(slot.tree, m.file)
                write(path, mutated)
                try:
                    if not slot.build(m.stage, log):
                        verdict = NO_BUILD
                    else:
                        verdict = SURVIVED if slot.test(m.stage, m.tests, log) else KILLED
                finally:
                    write(path, original)  # a fresh time stamp: the next build compiles it again
            verdicts[index] = verdict
            with lock:
                done = sum(v is not None for v in verdicts)
                note = "" if verdict == KILLED else f"  [{m.where()}; log {log}]"
                print(f"[{done:3}/{len(mutants)}] {verdict:15} {m.name} ({time.time() - t0:.0f} s){note}", flush=True)

    threads = [threading.Thread(target=worker, args=(s,)) for s in slots]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # Leave every scratch build as the tree is, so the next run starts from there.
    for slot in slots:
        for stage in sorted({m.stage for m in mutants}):
            slot.build(stage, os.path.join(slot.logs, "restore.log"))
        if "windows" in {m.stage for m in mutants}:
            # The tree's own wineserver and display; the prefix stays for the next run.
            slot.run("bash scripts/wine-env.sh stop", os.path.join(slot.logs, "restore.log"))

    counts = {v: verdicts.count(v) for v in (KILLED, SURVIVED, NO_APPLY, NO_BUILD)}
    elapsed = time.time() - started
    print()
    for index, m in enumerate(mutants):
        if verdicts[index] != KILLED:
            print(f"  {verdicts[index]}: {m.name} ({m.where()})")
    print(f"mutants: {len(mutants)} in all: {counts[KILLED]} killed, {counts[SURVIVED]} survived, "
          f"{counts[NO_APPLY]} do not apply, {counts[NO_BUILD]} do not build ({elapsed / 60:.1f} min)")
    return 0 if counts[KILLED] == len(mutants) else 1


if __name__ == "__main__":
    sys.exit(main())
