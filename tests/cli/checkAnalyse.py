"""Checks the JSON of `tracelume-cli analyse` with Python's own parser, on the demo
trace (made by the project's trace builder, so its events are known)."""
import json
import subprocess
import sys

cli, trace = sys.argv[1], sys.argv[2]


def analyse(*options):
    run = subprocess.run([cli, "analyse", trace, *options], capture_output=True, check=True)
    return json.loads(run.stdout.decode("utf-8"))


doc = analyse()
assert list(doc) == ["Events", "Sections", "FiberLength", "TotalLoss", "Span", "Thresholds"], list(doc)
events = doc["Events"]
members = ["Number", "Position", "Kind", "Loss", "Reflectance", "Saturated", "Ghost", "Method", "Attenuation", "InSpan"]
assert all(list(e) == members for e in events), events
assert [e["Number"] for e in events] == list(range(1, len(events) + 1))
positions = [e["Position"] for e in events]
assert positions == sorted(positions) and positions[0] == 0
assert events[0]["Kind"] == "launch" and events[-1]["Kind"] == "end", events
assert all(e["Kind"] in ("launch", "reflective", "non-reflective", "gainer", "end") for e in events)
assert all(e["Method"] in ("LS", "2P") and isinstance(e["Saturated"], bool) for e in events)
assert not any(e["Ghost"] for e in events), events
assert events[0]["Loss"] is None and events[-1]["Loss"] is None
# The demo's connector: 0.42 dB and -47.3 dB at 6800 m; its fibre ends at 10210 m
# (a 100 ns pulse is 10.2 m long) after 2.43 dB.
connector = [e for e in events if e["Kind"] == "reflective"]
assert len(connector) == 1 and abs(connector[0]["Position"] - 6800) <= 10.2, events
assert abs(connector[0]["Loss"] - 0.42) <= 0.05 and abs(connector[0]["Reflectance"] + 47.3) <= 2, connector
assert abs(doc["FiberLength"] - 10210) <= 10.2 and doc["FiberLength"] == events[-1]["Position"]
assert abs(doc["TotalLoss"] - 2.43) <= 0.1, doc["TotalLoss"]
sections = doc["Sections"]
assert len(sections) == len(events) - 1
assert all(list(s) == ["From", "To", "Length", "Loss", "Attenuation"] for s in sections)
assert all(s["From"] == a["Position"] and s["To"] == b["Position"] for s, a, b in zip(sections, events, events[1:]))
assert doc["Thresholds"] == {"SpliceLoss": 0.05, "Reflectance": -65, "EndOfFiber": 3}, doc["Thresholds"]

# Without cords the span runs from the launch to the end, and every event lies in it;
# its loss is the fibre's levels at both ends apart, its attenuation the fibre's own.
span = doc["Span"]
assert list(span) == ["Start", "End", "Length", "Loss", "Attenuation"], span
assert span["Start"] == 0 and span["End"] == doc["FiberLength"] and span["Length"] == span["End"], span
assert abs(span["Loss"] - doc["TotalLoss"]) <= 0.1 and 0.1 < span["Attenuation"] < 0.5, span
assert all(e["InSpan"] for e in events), events

# A 6.8 km launch cord: the link starts at the demo's connector, which stays in it
# (it is judged as the link's first connector); the launch is on the cord.
corded = analyse("--launch-cable", "6700")
assert abs(corded["Span"]["Start"] - connector[0]["Position"]) < 1e-6, corded["Span"]
assert [e["InSpan"] for e in corded["Events"]][0] is False
assert [e for e in corded["Events"] if e["Kind"] == "reflective"][0]["InSpan"] is True
assert corded["Span"]["Loss"] < span["Loss"], (corded["Span"], span)

# The user's thresholds are used and reported; a strict reflectance threshold turns
# the connector into a non-reflective event.
strict = analyse("--splice-threshold", "0.2", "--reflectance-threshold", "-40", "--end-threshold", "10")
assert strict["Thresholds"] == {"SpliceLoss": 0.2, "Reflectance": -40, "EndOfFiber": 10}, strict["Thresholds"]
assert not [e for e in strict["Events"] if e["Kind"] == "reflective"], strict["Events"]
print("analyse contract holds:", len(events), "events")
