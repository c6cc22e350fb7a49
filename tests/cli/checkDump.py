"""Checks the JSON contract of `tracelume-cli dump` with Python's own parser."""
import json
import subprocess
import sys

cli, trace = sys.argv[1], sys.argv[2]
run = subprocess.run([cli, "dump", trace], capture_output=True, check=True)
doc = json.loads(run.stdout.decode("utf-8"))

members = ["FileName", "Blocks", "BlockSpans", "FixedParams", "TotalLoss", "ORL", "FiberLength", "GeneralParams",
           "SupplierParams", "Events", "BellCoreVersion", "ChecksumOk", "DataPoints", "MiscField1", "MiscField2",
           "TextEncoding"]
assert list(doc) == members, list(doc)
assert len(doc["Blocks"]) == 23 and all(isinstance(v, list) for v in doc["Blocks"].values())
spans = doc["BlockSpans"]
assert all(len(s) == 2 and s[0] < s[1] for s in spans.values()), spans
assert spans["Map"][0] == 0 and spans["DataPts"][1] == spans["Cksum"][0], spans
assert doc["ChecksumOk"] is True and doc["TotalLoss"] == 2.43 and doc["ORL"] is None
fixed = doc["FixedParams"]
assert isinstance(fixed["DateTime"], int) and fixed["DateTimeLocal"][4] == "-", fixed
assert fixed["PulseWidth"] == [100] and fixed["IOR"] == 1.4682
numbers = [e["EventNumber"] for e in doc["Events"]]
assert numbers == sorted(numbers) and len(doc["Events"][0]) == 13
assert all(len(p) == 2 for p in doc["DataPoints"])
assert doc["GeneralParams"]["OTDRWavelength"] == "1550"
assert doc["TextEncoding"] == "windows-1252", doc["TextEncoding"]
print("dump contract holds:", len(doc["DataPoints"]), "points,", len(numbers), "events")
