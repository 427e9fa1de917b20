#!/usr/bin/env python3
"""Reads every outcome history that the history runs left, with a real JSON
parser: each line UTF-8 and one JSON object, each record with the fields an
administrator relies on, and no run id started twice.

    check_history.py WORKDIR...

Like the tests' wrapper, FLASHMEND_E2E_WORK_ROOT moves each WORKDIR under
that folder. Lines of the tests' own padding ({"filler": ...}) are skipped.
Exit 0 when
all is well, 1 with a line per fault, 2 when no history was found at all.
"""
import json
import os
import pathlib
import re
import sys

UTC = re.compile(r"^20\d\d-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d:[0-5]\d\.\d{3}Z$")
OFFSET = re.compile(r"^[-+][01]\d:[0-5]\d$")
RUN = re.compile(r"^\d{8}T\d{9}Z-[0-9A-F]{8}$")
OUTCOMES = {"finished", "error", "cancelled", "gave up", "not run", "aborted"}
FAILURES = {"image", "recovery attempt", "error report", "note", "left out"}


def check_record(record, where, faults):
    def need(condition, what):
        if not condition:
            faults.append(f"{where}: {what}: {json.dumps(record, ensure_ascii=False)[:300]}")

    need(record.get("format") == 2, "format is not 2")
    kind = record.get("record")
    need(kind in ("started", "ended"), "record is neither started nor ended")
    need(isinstance(record.get("run"), str) and RUN.match(record["run"]), "run id")
    need(isinstance(record.get("start"), str) and UTC.match(record["start"]), "start is not UTC")
    need(isinstance(record.get("utcOffset"), str) and OFFSET.match(record["utcOffset"]), "utcOffset")
    need(isinstance(record.get("machine"), str) and record["machine"], "machine")
    need(isinstance(record.get("mode"), str), "mode")
    versions = record.get("versions")
    need(isinstance(versions, dict) and set(versions) == {"Flashmend", "KOB", "UI"}, "versions")
    need(isinstance(record.get("platform"), str), "platform")
    if kind != "ended":
        return
    need(isinstance(record.get("end"), str) and UTC.match(record["end"]), "end is not UTC")
    need(record.get("end", "") >= record.get("start", ""), "ends before it starts")
    need(isinstance(record.get("durationMs"), int) and record["durationMs"] >= 0, "durationMs")
    failures = record.get("failures")
    need(isinstance(failures, list) and all(f.get("failure") in FAILURES for f in failures), "failures")
    need(record.get("outcome") in OUTCOMES, "outcome")
    if record.get("outcome") == "error":
        need(isinstance(record.get("code"), int) and isinstance(record.get("cbText"), str), "error fields")
    device = record.get("device")
    if device is not None:
        need(len(device.get("modelIds", [])) == 4 and len(device.get("customerIds", [])) == 4
             and len(device.get("infoTexts", [])) == 6, "device fields")


def main(folders):
    faults = []
    files = 0
    records = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("history*.jsonl")):
            if not path.is_file():
                continue
            files += 1
            started = set()
            try:
                text = path.read_bytes().decode("utf-8")
            except UnicodeDecodeError as error:
                faults.append(f"{path}: not UTF-8: {error}")
                continue
            for number, line in enumerate(text.split("\n")[:-1], 1):
                where = f"{path}:{number}"
                try:
                    record = json.loads(line)
                except ValueError as error:
                    faults.append(f"{where}: not JSON: {error}")
                    continue
                if not isinstance(record, dict):
                    faults.append(f"{where}: not an object")
                    continue
                if "filler" in record:
                    continue
                records += 1
                check_record(record, where, faults)
                if record.get("record") == "started":
                    if record.get("run") in started:
                        faults.append(f"{where}: run {record.get('run')} started twice")
                    started.add(record.get("run"))
    for fault in faults[:20]:
        print(fault)
    if len(faults) > 20:
        print(f"... and {len(faults) - 20} more")
    if faults:
        print(f"check_history: {records} records in {files} files, {len(faults)} faults")
        return 1
    if records == 0:
        print("no history found under " + " ".join(folders))
        return 2
    print(f"check_history: {records} records in {files} files, no faults")
    return 0


if __name__ == "__main__":
    moved = os.environ.get("FLASHMEND_E2E_WORK_ROOT")
    folders = sys.argv[1:]
    if moved:
        folders = [os.path.join(moved, os.path.basename(f.rstrip("/"))) for f in folders]
    sys.exit(main(folders))
