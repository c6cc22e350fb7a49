"""tracelume.read: the trace's values, its samples as arrays, its stored events, and
every failure a TraceError."""
import gc
import os
import tempfile
import unittest

import numpy as np

import tracelume
from support import DEMO, EXFO, REAL, cli_json, real_traces


class ExfoTrace(unittest.TestCase):
    """The EXFO sample: 31,343 samples at 1310 nm with a 10 ns pulse, 6 stored events."""

    @classmethod
    def setUpClass(cls):
        cls.trace = tracelume.read(EXFO)
        cls.dump = cli_json("dump", EXFO)

    def test_values(self):
        t = self.trace
        self.assertEqual(t.wavelength_nm, 1310)
        self.assertEqual(t.pulse_width_ns, 10)
        self.assertAlmostEqual(t.ior, 1.4677)
        self.assertEqual(t.fiber_id, "Fiber8")
        self.assertEqual(t.path, EXFO)
        # The dump's values, in metres: the end event's position, the stored totals.
        self.assertAlmostEqual(t.fiber_length_m, self.dump["FiberLength"] / 1e5, places=6)
        self.assertEqual(t.total_loss_db, self.dump["TotalLoss"])
        self.assertEqual(t.orl_db, self.dump["ORL"])

    def test_samples_are_float64_arrays_of_the_dump(self):
        t = self.trace
        points = np.array(self.dump["DataPoints"])
        self.assertEqual(len(t), 31343)
        for array in (t.distances_m, t.levels_db):
            self.assertEqual(array.dtype, np.float64)
            self.assertEqual(array.shape, (31343,))
        np.testing.assert_allclose(t.distances_m, points[:, 0] / 1e5, rtol=0, atol=1e-9)
        np.testing.assert_array_equal(t.levels_db, points[:, 1])
        self.assertTrue(np.all(np.diff(t.distances_m) > 0))

    def test_samples_are_the_traces_memory_read_only(self):
        t = tracelume.read(EXFO)
        levels = t.levels_db
        self.assertEqual(levels.ctypes.data, t.levels_db.ctypes.data)  # no copy per access
        self.assertFalse(levels.flags.writeable)
        with self.assertRaises(ValueError):
            levels[0] = 0
        expected = levels.copy()
        del t
        gc.collect()
        np.testing.assert_array_equal(levels, expected)  # the array keeps its trace alive

    def test_six_stored_events(self):
        events = self.trace.events
        self.assertEqual([e.number for e in events], [1, 2, 3, 4, 5, 6])
        # The launch at 0 m, a connector at 150 m, the end at 3739 m (saturated: "2E"),
        # and three reflections of nothing after it.
        self.assertEqual([e.kind for e in events],
                         ["launch", "reflective", "end", "reflective", "reflective", "reflective"])
        self.assertEqual(events[2].code, "2E9999LS")
        for event, stored in zip(events, self.dump["Events"]):
            self.assertAlmostEqual(event.position_m, stored["EventLocM"] / 1e5, places=6)
            self.assertEqual(event.loss_db, stored["SpliceLoss"])
            self.assertEqual(event.reflectance_db, stored["RefLoss"])
        self.assertEqual(self.trace.fiber_length_m, events[2].position_m)

    def test_warnings_are_values(self):
        # The file's stored checksum does not match its bytes.
        self.assertEqual([(w.block, w.kind) for w in self.trace.warnings], [("Cksum", "checksum_mismatch")])
        self.assertIn("checksum", self.trace.warnings[0].text)
        self.assertFalse(self.trace.checksum_ok)


class EveryRealTrace(unittest.TestCase):
    def test_each_reads_as_the_dump_says(self):
        paths = real_traces()
        traces = tracelume.read(paths, jobs=3)  # on the pool, in the order given
        self.assertEqual([t.path for t in traces], paths)
        for path, trace in zip(paths, traces):
            with self.subTest(os.path.basename(path)):
                dump = cli_json("dump", path)
                self.assertEqual(len(trace.levels_db), len(dump["DataPoints"]))
                self.assertEqual(len(trace.events), len(dump["Events"]))
                self.assertEqual(trace.wavelength_nm, float(dump["GeneralParams"]["OTDRWavelength"]))
                np.testing.assert_array_equal(trace.levels_db, [y for _, y in dump["DataPoints"]])
                self.assertTrue(trace.events[-1].kind in ("end", "reflective", "non-reflective", "gainer"))

    def test_texts_in_the_traces_code_page(self):
        t = tracelume.read(os.path.join(REAL, "iit-mtp6000-cyrillic.sor"))
        self.assertEqual(t.operator, "Карпенко А.В.")
        self.assertEqual(t.location_a, "АТС Карпеки")

    def test_demo_has_no_warnings(self):
        t = tracelume.read(DEMO)
        self.assertEqual(t.warnings, [])
        self.assertEqual([e.kind for e in t.events][-1], "end")


class Failures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def file(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_unreadable_files_raise_trace_error_naming_them(self):
        with open(EXFO, "rb") as f:
            exfo = f.read()
        cases = {
            "missing": os.path.join(self.folder.name, "missing.sor"),
            "a folder": self.folder.name,
            "empty": self.file("empty.sor", b""),
            "text": self.file("text.sor", b"not a trace at all\n" * 10),
            "map only": self.file("cut.sor", exfo[:40]),
        }
        for name, path in cases.items():
            with self.subTest(name), self.assertRaises(tracelume.TraceError) as raised:
                tracelume.read(path)
            self.assertIn(path, str(raised.exception))

    def test_a_bad_file_in_a_list_raises(self):
        bad = self.file("bad.sor", b"\0" * 100)
        with self.assertRaises(tracelume.TraceError) as raised:
            tracelume.read([DEMO, bad, EXFO])
        self.assertIn(bad, str(raised.exception))

    def test_bad_arguments_raise_value_or_type_error(self):
        with self.assertRaises(ValueError):
            tracelume.read([DEMO], jobs=0)
        with self.assertRaises(TypeError):
            tracelume.read(42)


if __name__ == "__main__":
    unittest.main()
