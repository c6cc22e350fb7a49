#!/usr/bin/env python3
"""Reading the largest real trace (the emulator's 418 KB, 200,000 samples) from Python:
tracelume.read against the C++ reader alone (sor_bench's emulator_418KB case) and
against a plain pure-Python reader of the same blocks (below, struct-based: no
pure-Python trace parser could be installed on the build machines, which reach no
Python package index). Goals: within 1.5 times the C++ reader's time, and at least 10
times faster than the pure-Python one.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/pythonRead.py [--build build/default]
"""
import argparse
import json
import os
import statistics
import struct
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRACE = os.path.join(ROOT, "tests", "data", "real", "emulator-200k-points.sor")
LIGHT_M_PER_S = 299792458.0


# --- the pure-Python reference ---------------------------------------------------
# What a straightforward reader does: the map, then each standard block found through
# it, its fields with struct, the samples converted one by one into Python floats.

def zstr(data, pos, end):
    stop = data.index(b"\0", pos, end)
    return data[pos:stop].decode("latin-1"), stop + 1


def read_map(data):
    revision2 = data[:4] == b"Map\0"
    pos = 4 if revision2 else 0
    _version, map_size, count = struct.unpack_from("<HIH", data, pos)
    pos += 8
    blocks, offset = {}, map_size
    for _ in range(count - 1):
        name, pos = zstr(data, pos, map_size)
        _rev, size = struct.unpack_from("<HI", data, pos)
        pos += 6
        body = offset + (len(name) + 1 if revision2 and size > 0 else 0)
        blocks[name] = (body, offset + size)
        offset += size
    return blocks


def read_texts(data, span, count):
    pos, end = span
    texts = []
    for _ in range(count):
        text, pos = zstr(data, pos, end)
        texts.append(text)
    return texts


def read_general(data, span):
    pos, end = span
    language = data[pos:pos + 2].decode("latin-1")
    cable, pos = zstr(data, pos + 2, end)
    fiber, pos = zstr(data, pos, end)
    fiber_type, wavelength = struct.unpack_from("<HH", data, pos)
    location_a, pos = zstr(data, pos + 4, end)
    location_b, pos = zstr(data, pos, end)
    cable_code, pos = zstr(data, pos, end)
    condition = data[pos:pos + 2].decode("latin-1")
    user_offset, user_offset_distance = struct.unpack_from("<ii", data, pos + 2)
    operator, pos = zstr(data, pos + 10, end)
    comment, pos = zstr(data, pos, end)
    return dict(language=language, cable=cable, fiber=fiber, fiber_type=fiber_type, wavelength=wavelength,
                location_a=location_a, location_b=location_b, cable_code=cable_code, condition=condition,
                user_offset=user_offset, user_offset_distance=user_offset_distance, operator=operator,
                comment=comment)


def read_fixed(data, span):
    pos = span[0]
    (date, unit, actual_wl, ao, aod, n, pulse, spacing, points, index, backscatter, averages, averaging_time,
     acq_range, acq_range_distance, front_panel, noise, noise_scale, power_offset, loss_thr, refl_thr,
     end_thr, trace_type) = struct.unpack_from("<I2sHiiHHIIIHIHIiiHhHHHH2s", data, pos)
    return dict(date=date, unit=unit, actual_wl=actual_wl / 10, ao=ao, aod=aod, n=n, pulse=pulse, spacing=spacing,
                points=points, index=index / 100000, backscatter=-backscatter / 10, averages=averages,
                averaging_time=averaging_time, range=acq_range, front_panel=front_panel,
                loss_threshold=loss_thr / 1000, reflectance_threshold=-refl_thr / 1000,
                end_threshold=end_thr / 1000, trace_type=trace_type)


def read_events(data, span, metres_per_time):
    pos, end = span
    (count,) = struct.unpack_from("<H", data, pos)
    pos += 2
    events = []
    for _ in range(count):
        number, time_, slope, loss, reflectance, code = struct.unpack_from("<HIhhi8s", data, pos)
        markers = struct.unpack_from("<5I", data, pos + 22)
        comment, pos = zstr(data, pos + 42, end)
        events.append(dict(number=number, position_m=time_ * metres_per_time, slope=slope / 1000,
                           loss=loss / 1000, reflectance=reflectance / 1000, code=code.decode("latin-1"),
                           markers=markers, comment=comment))
    total_loss, _, _, orl = struct.unpack_from("<iiIH", data, pos)
    return events, total_loss / 1000, orl / 1000


def read_samples(data, span, spacing_m, origin_m):
    pos = span[0]
    _total, _groups, count, factor = struct.unpack_from("<IHIH", data, pos)
    raw = struct.unpack_from("<%dH" % count, data, pos + 12)
    scale = factor / 1000 / 1000
    levels = [-r * scale for r in raw]
    distances = [origin_m + i * spacing_m for i in range(count)]
    return distances, levels


def crc16_ccitt_false(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def read_pure(path):
    with open(path, "rb") as f:
        data = f.read()
    blocks = read_map(data)
    general = read_general(data, blocks["GenParams"])
    supplier = read_texts(data, blocks["SupParams"], 7)
    fixed = read_fixed(data, blocks["FxdParams"])
    metres_per_time = 1e-10 * LIGHT_M_PER_S / fixed["index"]
    spacing_m = fixed["spacing"] * 1e-4 * metres_per_time
    origin_m = -fixed["front_panel"] * metres_per_time if fixed["front_panel"] else 0.0
    events, total_loss, orl = read_events(data, blocks["KeyEvents"], metres_per_time)
    distances, levels = read_samples(data, blocks["DataPts"], spacing_m, origin_m)
    body, end = blocks["Cksum"]
    (stored,) = struct.unpack_from("<H", data, end - 2)
    checksum_ok = None if stored == 0 else crc16_ccitt_false(data[:end - 2]) == stored
    return dict(general=general, supplier=supplier, fixed=fixed, events=events, total_loss=total_loss, orl=orl,
                distances=distances, levels=levels, checksum_ok=checksum_ok)


# --- timing ----------------------------------------------------------------------

def per_call(function, seconds=1.0):
    """The median time of one call, in microseconds, over runs of about `seconds`."""
    function()
    runs = []
    deadline = time.perf_counter() + seconds
    while time.perf_counter() < deadline or len(runs) < 5:
        start = time.perf_counter()
        function()
        runs.append((time.perf_counter() - start) * 1e6)
    return statistics.median(runs)


def cpp_reader(build):
    bench = os.path.join(build, "bench", "sor_bench")
    out = subprocess.run([bench, "--benchmark_filter=emulator_418KB", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, check=True, text=True).stdout
    for case in json.loads(out)["benchmarks"]:
        if case.get("aggregate_name") == "median":
            return case["real_time"] * {"us": 1, "ms": 1000, "ns": 0.001}[case["time_unit"]]
    raise SystemExit("sor_bench printed no median")


def check_same_work(tracelume):
    """The reference reads what the module reads: every sample, in the same units."""
    trace = tracelume.read(TRACE)
    reference = read_pure(TRACE)
    assert len(reference["levels"]) == len(trace.levels_db) == 200000
    assert max(abs(a - b) for a, b in zip(reference["levels"], trace.levels_db)) < 1e-9
    step = trace.distances_m[1] - trace.distances_m[0]
    assert abs((reference["distances"][1] - reference["distances"][0]) / step - 1) < 1e-5  # c rounded otherwise
    assert len(reference["events"]) == len(trace.events)
    return len(trace)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    args = parser.parse_args()
    import tracelume

    samples = check_same_work(tracelume)

    def read_with_arrays():
        t = tracelume.read(TRACE)
        return t.distances_m, t.levels_db

    # Each result is let go before the next read, as sor_bench lets its record go.
    cpp = cpp_reader(args.build)
    module = per_call(lambda: tracelume.read(TRACE))
    arrays = per_call(read_with_arrays)
    pure = per_call(lambda: read_pure(TRACE), seconds=3.0)
    print(f"trace: {os.path.basename(TRACE)}, {os.path.getsize(TRACE)} bytes, {samples} samples")
    print(f"C++ reader (sor_bench, median):                {cpp:7.0f} us")
    print(f"tracelume.read (median):                       {module:7.0f} us  = {module / cpp:.2f} x C++")
    print(f"tracelume.read and both arrays (median):       {arrays:7.0f} us  = {arrays / cpp:.2f} x C++ (goal <= 1.5)")
    print(f"pure-Python struct reader, lists (median):     {pure:7.0f} us  = {pure / arrays:.1f} x tracelume "
          "(goal >= 10)")
    return 0 if arrays / cpp <= 1.5 and pure / arrays >= 10 else 1


if __name__ == "__main__":
    sys.exit(main())
