"""Checks the JSON contract of `tracelume-cli dump` with Python's own parser."""
import json
import subprocess
import sys

cli, trace = sys.argv[1], sys.argv[2]
run = subprocess.run([cli, "dump", trace], capture_output=True, check=True)
doc = json.loads(run.stdout.decode("utf-8"))

members = ["FileName", "Blocks", "FixedParams", "TotalLoss", "FiberLength", "GeneralParams",
           "SupplierParams", "Events", "BellCoreVersion", "DataPoints", "MiscField1", "MiscField2", "TextEncoding"]
assert list(doc) == members, list(doc)
assert len(doc["Blocks"]) == 23 and all(isinstance(v, list) for v in doc["Blocks"].values())
fixed = doc["FixedParams"]
assert isinstance(fixed["DateTime"], int) and fixed["DateTimeLocal"][4] == "-", fixed
assert fixed["PulseWidth"] == [100] and fixed["IOR"] == 1.4682
numbers = [e["EventNumber"] for e in doc["Events"]]
assert numbers == sorted(numbers) and len(doc["Events"][0]) == 13
assert all(len(p) == 2 for p in doc["DataPoints"])
assert doc["GeneralParams"]["OTDRWavelength"] == "1550"
assert doc["TextEncoding"] == "windows-1252", doc["TextEncoding"]
print("dump contract holds:", len(doc["DataPoints"]), "points,", len(numbers), "events")
