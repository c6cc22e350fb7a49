#!/usr/bin/env python3
"""The cable command checked from outside: its JSON with Python's own parser, its
CSV with the csv module, and its workbook opened with nothing but zipfile and the
XML parser, against the model cable the traces were built from.

usage: checkCable.py TRACELUME_CLI TRACELUME_MAKE_CABLE
"""
import csv
import io
import json
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET
from pathlib import Path

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    return subprocess.run([str(a) for a in args], check=False, capture_output=True)


def column_index(ref):
    letters = "".join(c for c in ref if c.isalpha())
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - ord("A") + 1
    return n - 1


def read_workbook(path):
    """{sheet name: {(row, col): value}} with numbers as floats and texts as str."""
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, "the workbook's zip entries are damaged")
        strings = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(MAIN + "si"):
                strings.append("".join(t.text or "" for t in si.iter(MAIN + "t")))
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).iter(PKG + "Relationship")}
        sheets = {}
        for sheet in ET.fromstring(z.read("xl/workbook.xml")).iter(MAIN + "sheet"):
            target = rels[sheet.get(REL + "id")].lstrip("/")
            target = target if target.startswith("xl/") else "xl/" + target
            cells = {}
            for c in ET.fromstring(z.read(target)).iter(MAIN + "c"):
                ref = c.get("r")
                row = int("".join(ch for ch in ref if ch.isdigit())) - 1
                v = c.find(MAIN + "v")
                if v is None:
                    continue
                kind = c.get("t", "n")
                cells[(row, column_index(ref))] = strings[int(v.text)] if kind == "s" else float(v.text) if kind == "n" else v.text
            sheets[sheet.get("name")] = cells
        return sheets


def check_losses(doc, truth, label):
    joints = [j["Position"] for j in doc["Joints"]]
    check(len(joints) == len(truth["Joints"]), f"{label}: joints {joints}")
    for found, true in zip(joints, truth["Joints"]):
        check(abs(found - true) <= 10, f"{label}: joint at {found}, built at {true}")
    check(len(doc["Fibres"]) == len(truth["Losses"]), f"{label}: {len(doc['Fibres'])} fibres")
    for f, (fibre, losses) in enumerate(zip(doc["Fibres"], truth["Losses"])):
        check(set(fibre) >= {"File", "Fiber", "Wavelength", "Losses", "Extra"}, f"{label}: fibre keys {sorted(fibre)}")
        for j, (got, true) in enumerate(zip(fibre["Losses"], losses)):
            check(got["Loss"] is not None and abs(got["Loss"] - true) <= 0.05,
                  f"{label}: fibre {f} joint {j}: {got['Loss']} for {true}")
            if true < 0.04:
                check(got["Found"] is False, f"{label}: fibre {f} joint {j} under the threshold but found")
        own = [(e["Position"], e["Loss"]) for e in fibre["Extra"]]
        expected = [(o[1], o[2]) for o in truth["Own"] if o[0] == f]
        check(len(own) == len(expected) and all(abs(a[0] - b[0]) <= 10 and abs(a[1] - b[1]) <= 0.05
                                                for a, b in zip(own, expected)),
              f"{label}: fibre {f}'s own events {own}, built with {expected}")


def main():
    cli, make = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        folder = tmp / "cable"
        made = run(make, folder, "1310")
        truth = json.loads(made.stdout)

        # JSON, without and with a reference trace.
        plain = run(cli, "cable", folder, "--format", "json")
        check(plain.returncode == 0, f"cable --format json: {plain.returncode} {plain.stderr!r}")
        check_losses(json.loads(plain.stdout), truth, "json")
        ref = run(cli, "cable", folder, "--format", "json", "--reference", folder / "F12.sor")
        check(ref.returncode == 0, f"cable --reference: {ref.returncode} {ref.stderr!r}")
        check_losses(json.loads(ref.stdout), truth, "reference")

        # CSV: one row per fibre, one column per joint, numbers.
        rows = list(csv.reader(io.StringIO(run(cli, "cable", folder).stdout.decode())))
        joint_columns = [c for c in rows[0] if c.endswith(" m [dB]")]
        check(len(joint_columns) == 3 and len(rows) == 13, f"csv: header {rows[0]}, {len(rows)} rows")
        for f, row in enumerate(rows[1:]):
            for j in range(3):
                check(abs(float(row[3 + j]) - truth["Losses"][f][j]) <= 0.05, f"csv: fibre {f} joint {j}: {row[3 + j]}")

        # The workbook: the summary and the joints, numbers as numbers.
        book = tmp / "cable.xlsx"
        wrote = run(cli, "cable", folder, "--format", "xlsx", "-o", book)
        check(wrote.returncode == 0, f"cable --format xlsx: {wrote.returncode} {wrote.stderr!r}")
        sheets = read_workbook(book)
        check(list(sheets) == ["Summary", "Joints"], f"sheets {list(sheets)}")
        summary = sheets["Summary"]
        headers = [summary.get((0, c)) for c in range(7)]
        check(headers[:6] == ["File", "Fiber", "Wavelength [nm]", "Length [m]", "Loss [dB]", "Worst event [dB]"],
              f"summary headers {headers}")
        for r in range(1, 13):
            length = summary.get((r, 3))
            check(isinstance(length, float) and abs(length - 8000) <= 20, f"summary row {r}: length {length!r}")
            check(isinstance(summary.get((r, 4)), float), f"summary row {r}: loss {summary.get((r, 4))!r}")
            check(summary.get((r, 2)) == 1310.0, f"summary row {r}: wavelength {summary.get((r, 2))!r}")
        joints = sheets["Joints"]
        titles = [joints.get((0, c)) for c in range(2, 5)]
        check(all(isinstance(t, str) and t.endswith(" m [dB]") for t in titles), f"joint headers {titles}")
        for f in range(12):
            for j in range(3):
                v = joints.get((f + 1, 2 + j))
                check(isinstance(v, float) and abs(v - truth["Losses"][f][j]) <= 0.05,
                      f"workbook: fibre {f} joint {j}: {v!r}")
        labels = {v for (r, c), v in joints.items() if c == 1 and isinstance(v, str)}
        check({"Mean [dB]", "Worst [dB]", "Std dev [dB]"} <= labels, f"statistics rows {labels}")

        # Two wavelengths: a joints sheet for each.
        both = tmp / "both"
        run(make, both, "both")
        book2 = tmp / "both.xlsx"
        run(cli, "cable", both, "--format", "xlsx", "-o", book2)
        names = list(read_workbook(book2))
        check(names == ["Summary", "Joints 1310 nm", "Joints 1550 nm"], f"two wavelengths: sheets {names}")

        # A workbook is never written over a trace, and a missing reference is an error.
        refused = run(cli, "cable", folder, "--format", "xlsx", "-o", folder / "F01.sor")
        check(refused.returncode != 0 and (folder / "F01.sor").read_bytes()[:3] != b"PK\x03",
              "the workbook replaced a trace")
        missing = run(cli, "cable", folder, "--reference", tmp / "none.sor")
        check(missing.returncode == 1 and b"none.sor" in missing.stderr, f"missing reference: {missing.stderr!r}")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
