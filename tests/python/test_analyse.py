"""tracelume.analyse and tracelume.bidir give what `tracelume-cli analyse` and
`tracelume-cli bidir` print, value for value."""
import os
import unittest

import tracelume
from support import DEMO, EXFO, REAL, cli_json, real_traces


def printed_analysis(document):
    """The analyse command's JSON in the module's terms."""
    events = [tracelume.AnalysedEvent(e["Number"], e["Position"], e["Kind"], e["Loss"], e["Reflectance"],
                                      e["Saturated"], e["Ghost"], e["Method"], e["Attenuation"], e["InSpan"])
              for e in document["Events"]]
    sections = [tracelume.Section(s["From"], s["To"], s["Length"], s["Loss"], s["Attenuation"])
                for s in document["Sections"]]
    t = document["Thresholds"]
    s = document["Span"]
    span = tracelume.Span(s["Start"], s["End"], s["Length"], s["Loss"], s["Attenuation"])
    return tracelume.Analysis(events, sections, document["FiberLength"], document["TotalLoss"], span,
                              tracelume.Thresholds(t["SpliceLoss"], t["Reflectance"], t["EndOfFiber"]))


class Analyse(unittest.TestCase):
    def test_every_trace_as_the_command_prints_it(self):
        for path in [DEMO, *real_traces()]:
            with self.subTest(os.path.basename(path)):
                found = tracelume.analyse(tracelume.read(path))
                self.assertEqual(found, printed_analysis(cli_json("analyse", path)))

    def test_given_thresholds_as_the_command_takes_them(self):
        found = tracelume.analyse(tracelume.read(EXFO), splice_threshold=0.2, reflectance_threshold=-40,
                                  end_threshold=10)
        printed = cli_json("analyse", EXFO, "--splice-threshold", "0.2", "--reflectance-threshold", "-40",
                           "--end-threshold", "10")
        self.assertEqual(found, printed_analysis(printed))
        self.assertEqual(found.thresholds, (0.2, -40, 10))

    def test_cords_as_the_command_takes_them(self):
        found = tracelume.analyse(tracelume.read(EXFO), launch_cable=150)
        self.assertEqual(found, printed_analysis(cli_json("analyse", EXFO, "--launch-cable", "150")))
        self.assertAlmostEqual(found.span.start_m, 150.6, delta=1)
        self.assertFalse(found.events[0].in_span)
        with self.assertRaises(ValueError):
            tracelume.analyse(tracelume.read(EXFO), receive_cable=-1)

    def test_thresholds_it_cannot_use_raise_value_error(self):
        trace = tracelume.read(DEMO)
        for given in ({"splice_threshold": 0}, {"splice_threshold": float("nan")}, {"reflectance_threshold": 1},
                      {"end_threshold": 61}):
            with self.subTest(**given), self.assertRaises(ValueError):
                tracelume.analyse(trace, **given)


def printed_pair(document):
    events = [tracelume.PairedEvent(e["Position"], e["Kind"], e["LossAB"], e["LossBA"], e["Loss"],
                                    e["ReflectanceAB"], e["ReflectanceBA"], e["Reflectance"], e["OneSided"])
              for e in document["Events"]]
    d = document
    return tracelume.Pair(events, d["FiberLength"], d["FiberLengthAB"], d["FiberLengthBA"], d["TotalLoss"],
                          d["TotalLossAB"], d["TotalLossBA"], d["MatchTolerance"], d["Shift"], d["Warnings"])


class Bidir(unittest.TestCase):
    # Two 1310 nm traces with an end each pair as the command pairs them (they are not
    # one fibre, so the pair warns; the comparison is of the two ways to the result).
    AB = os.path.join(REAL, "anritsu-mt9085.sor")
    BA = os.path.join(REAL, "viavi-smartotdr-1310.sor")

    def test_as_the_command_prints_it(self):
        ab, ba = tracelume.read([self.AB, self.BA])
        for events in ("stored", "analysed"):
            with self.subTest(events):
                pair = tracelume.bidir(ab, ba, events=events, match_tolerance=25)
                printed = cli_json("bidir", self.AB, self.BA, "--events", events, "--match-tolerance", "25")
                self.assertEqual(pair, printed_pair(printed))
                self.assertEqual(pair.events[0].kind, "launch")
                self.assertEqual(pair.events[-1].kind, "end")

    def test_refused_pairs_raise_trace_error(self):
        demo = tracelume.read(DEMO)
        with self.assertRaisesRegex(tracelume.TraceError, "same"):
            tracelume.bidir(demo, tracelume.read(DEMO))
        with self.assertRaisesRegex(tracelume.TraceError, "wavelength"):
            tracelume.bidir(tracelume.read(self.AB), tracelume.read(os.path.join(REAL, "noyes-ofl280.sor")))

    def test_bad_arguments_raise_value_error(self):
        ab, ba = tracelume.read([self.AB, self.BA])
        for given in ({"events": "both"}, {"match_tolerance": 0}, {"end_threshold": -1}):
            with self.subTest(**given), self.assertRaises(ValueError):
                tracelume.bidir(ab, ba, **given)


if __name__ == "__main__":
    unittest.main()
