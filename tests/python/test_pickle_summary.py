"""Results pickle (for Dask, Spark, multiprocessing); tracelume.summary gives the rows
of `tracelume-cli summary --format json`."""
import json
import multiprocessing
import os
import pickle
import subprocess
import tempfile
import unittest

import numpy as np

import tracelume
from support import CLI, DEMO, EXFO, REAL, real_traces


def trace_values(t):
    return (t.path, t.wavelength_nm, t.pulse_width_ns, t.ior, t.cable_id, t.fiber_id, t.location_a, t.location_b,
            t.fiber_length_m, t.total_loss_db, t.orl_db, t.events, t.warnings, t.checksum_ok)


def fiber_lengths(paths):
    """Work as a cluster's worker does it: read and analyse in another process."""
    return [tracelume.analyse(tracelume.read(p)).fiber_length_m for p in paths]


class Pickling(unittest.TestCase):
    def test_traces_and_results_round_trip(self):
        for path in [EXFO, os.path.join(REAL, "iit-mtp6000-cyrillic.sor"), os.path.join(REAL, "hp-e6000-revision1.sor")]:
            with self.subTest(os.path.basename(path)):
                trace = tracelume.read(path)
                again = pickle.loads(pickle.dumps(trace))
                self.assertEqual(trace_values(again), trace_values(trace))
                np.testing.assert_array_equal(again.distances_m, trace.distances_m)
                np.testing.assert_array_equal(again.levels_db, trace.levels_db)
                found = tracelume.analyse(trace)
                self.assertEqual(pickle.loads(pickle.dumps(found)), found)
                self.assertEqual(tracelume.analyse(again), found)
        ab, ba = tracelume.read([os.path.join(REAL, "anritsu-mt9085.sor"),
                                 os.path.join(REAL, "viavi-smartotdr-1310.sor")])
        pair = tracelume.bidir(ab, ba)
        self.assertEqual(pickle.loads(pickle.dumps(pair)), pair)

    def test_an_unpickled_trace_writes(self):
        again = pickle.loads(pickle.dumps(tracelume.read(DEMO)))
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.sor")
            tracelume.write(again, out, fiber_id="F2")
            self.assertEqual(tracelume.read(out).fiber_id, "F2")

    def test_a_damaged_state_raises_trace_error(self):
        # What unpickling does, with bytes that are no trace.
        with self.assertRaisesRegex(tracelume.TraceError, "cut.sor"):
            tracelume.Trace.__new__(tracelume.Trace).__setstate__((b"cut.sor", b"not a trace"))

    def test_worker_processes(self):
        paths = real_traces()[:4]
        with multiprocessing.get_context("spawn").Pool(2) as pool:
            self.assertEqual(sum(pool.map(fiber_lengths, [paths[:2], paths[2:]]), []), fiber_lengths(paths))


class Summary(unittest.TestCase):
    def test_rows_as_the_command_prints_them(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "missing.sor")
            cases = {
                "plain": ([REAL], {}, []),
                "profile": ([REAL, missing], {"profile": "strict", "max_splice_loss": 0.3},
                            ["--profile", "strict", "--max-splice-loss", "0.3"]),
                "limits, analysed events": ([DEMO, EXFO, os.path.join(REAL, "iit-mtp6000-cyrillic.sor")],
                                            {"events": "analysed", "splice_threshold": 0.1, "max_total_loss": 2,
                                             "max_end_reflectance": -40, "fiber_no": 7,
                                             "text_encoding": "windows-1250"},
                                            ["--events", "analysed", "--splice-threshold", "0.1",
                                             "--max-total-loss", "2", "--max-end-reflectance", "-40",
                                             "--fiber-no", "7", "--text-encoding", "windows-1250"]),
                "from both ends": ([os.path.join(REAL, "anritsu-mt9085.sor")],
                                   {"other_end": os.path.join(REAL, "viavi-smartotdr-1310.sor")},
                                   ["--other-end", os.path.join(REAL, "viavi-smartotdr-1310.sor")]),
            }
            for name, (paths, given, options) in cases.items():
                with self.subTest(name):
                    rows = tracelume.summary(paths, **given)
                    self.assertEqual(rows, self.printed(paths, options))
            self.assertEqual(rows[0]["other_end"], os.path.join(REAL, "viavi-smartotdr-1310.sor"))

    def printed(self, paths, options):
        # The command's exit status is 1 when a row failed; its rows are still printed.
        run = subprocess.run([CLI, "summary", *paths, "--format", "json", *options], capture_output=True)
        return json.loads(run.stdout.decode("utf-8"))

    def test_every_real_trace_has_a_row(self):
        rows = tracelume.summary(REAL, profile="strict")
        self.assertEqual([r["file"] for r in rows], [os.path.basename(p) for p in real_traces()])
        self.assertTrue(all(r["result"] == "pass" or r["result"].startswith("fail") for r in rows))

    def test_bad_arguments_raise_value_error(self):
        for given in ({"profile": "no-such-profile"}, {"events": "all"}, {"match_tolerance": -1},
                      {"end_threshold": 0}, {"text_encoding": "klingon"}, {"fiber_no": -1}):
            with self.subTest(**given), self.assertRaises(ValueError):
                tracelume.summary([DEMO], **given)


if __name__ == "__main__":
    unittest.main()
