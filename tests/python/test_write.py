"""tracelume.write saves by the rules of `tracelume-cli edit`: the same bytes, the
same refusals; a trace written and read again keeps its samples."""
import os
import shutil
import subprocess
import tempfile
import unittest
import warnings

import numpy as np

import tracelume
from support import CLI, DEMO, EXFO, REAL


class Write(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def edited_by_cli(self, source, *options):
        out = self.path("cli-" + os.path.basename(source))
        subprocess.run([CLI, "edit", source, "-o", out, *options], capture_output=True, check=True)
        with open(out, "rb") as f:
            return f.read()

    def test_new_identifiers_keep_the_samples(self):
        trace = tracelume.read(DEMO)
        out = self.path("out.sor")
        said = tracelume.write(trace, out, fiber_id="F7", cable_id="C1", comment="spliced again")
        self.assertIn('Fiber id "%s" -> "F7"' % trace.fiber_id, said)
        saved = tracelume.read(out)
        self.assertEqual((saved.fiber_id, saved.cable_id, saved.comment), ("F7", "C1", "spliced again"))
        self.assertEqual(saved.location_a, trace.location_a)
        np.testing.assert_array_equal(saved.levels_db, trace.levels_db)
        np.testing.assert_array_equal(saved.distances_m, trace.distances_m)
        self.assertEqual(saved.events, trace.events)
        self.assertTrue(saved.checksum_ok)

    def test_the_same_bytes_as_the_command(self):
        cases = {
            "texts": ({"fiber_id": "F7", "operator": "Ана"}, ["--fiber-id", "F7", "--operator", "Ана"]),
            "analysed events": ({"events": "analysed", "splice_threshold": 0.1},
                                ["--events", "analysed", "--splice-threshold", "0.1"]),
        }
        source = os.path.join(REAL, "iit-mtp6000-cyrillic.sor")  # texts in Windows-1251
        for name, (given, options) in cases.items():
            with self.subTest(name):
                out = self.path(name + ".sor")
                tracelume.write(tracelume.read(source), out, **given)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), self.edited_by_cli(source, *options))

    def test_analysed_events_are_stored(self):
        trace = tracelume.read(DEMO)
        out = self.path("analysed.sor")
        said = tracelume.write(trace, out, events="analysed")
        self.assertIn("analysed", said)
        found = tracelume.analyse(trace)
        stored = tracelume.read(out).events
        self.assertEqual([e.kind for e in stored], [e.kind for e in found.events])
        for s, f in zip(stored, found.events):
            self.assertAlmostEqual(s.position_m, f.position_m, delta=0.01)

    def test_refusals_raise_trace_error_and_write_nothing(self):
        copy = self.path("copy.sor")
        shutil.copy(DEMO, copy)
        own = tracelume.read(copy)
        exfo = tracelume.read(EXFO)  # its stored checksum does not match
        cases = {
            "over its own file": (own, copy, {}),
            "over a device": (own, "/dev/null", {}),
            "into a missing folder": (own, self.path("no/such/folder.sor"), {}),
            "a checksum that did not match": (exfo, self.path("exfo.sor"), {}),
        }
        for name, (trace, out, given) in cases.items():
            with self.subTest(name), self.assertRaises(tracelume.TraceError):
                tracelume.write(trace, out, fiber_id="X", **given)
        self.assertFalse(os.path.exists(self.path("exfo.sor")))
        self.assertEqual(tracelume.read(copy).fiber_id, own.fiber_id)

    def test_what_the_user_allows(self):
        copy = self.path("copy.sor")
        shutil.copy(DEMO, copy)
        tracelume.write(tracelume.read(copy), copy, fiber_id="F9", in_place=True)
        self.assertEqual(tracelume.read(copy).fiber_id, "F9")
        with self.assertRaisesRegex(tracelume.TraceError, "accept_checksum_mismatch"):
            tracelume.write(tracelume.read(EXFO), self.path("exfo.sor"))
        said = tracelume.write(tracelume.read(EXFO), self.path("exfo.sor"), accept_checksum_mismatch=True)
        self.assertIn("checksum did not match", said)
        self.assertTrue(tracelume.read(self.path("exfo.sor")).checksum_ok)

    def test_writer_notes_are_warnings(self):
        # A text the trace's code page (Windows-1251) cannot hold is kept as UTF-8, with a note.
        source = os.path.join(REAL, "iit-mtp6000-cyrillic.sor")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            tracelume.write(tracelume.read(source), self.path("out.sor"), comment="日本")
        self.assertEqual(len(caught), 1, [str(w.message) for w in caught])
        self.assertEqual(tracelume.read(self.path("out.sor")).comment, "日本")

    def test_bad_arguments_raise_value_error(self):
        trace = tracelume.read(DEMO)
        for given in ({"events": "auto"}, {"events": "analysed", "reflectance_threshold": 5}):
            with self.subTest(**given), self.assertRaises(ValueError):
                tracelume.write(trace, self.path("x.sor"), **given)
        self.assertFalse(os.path.exists(self.path("x.sor")))


if __name__ == "__main__":
    unittest.main()
