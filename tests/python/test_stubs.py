"""The type stubs beside the module name what the module has: every public name, each
value type's fields in order, each of Trace's properties, each function's keywords."""
import ast
import inspect
import os
import unittest

import tracelume


class Stubs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        path = os.path.join(os.path.dirname(tracelume.__file__), "tracelume.pyi")
        with open(path, encoding="utf-8") as f:
            cls.stubs = {node.name: node for node in ast.parse(f.read()).body
                         if isinstance(node, (ast.ClassDef, ast.FunctionDef))}

    def test_every_public_name(self):
        self.assertEqual(set(self.stubs), {n for n in dir(tracelume) if not n.startswith("_")})

    def test_fields_and_properties(self):
        for name, node in self.stubs.items():
            if not isinstance(node, ast.ClassDef) or name in ("Trace", "TraceError"):
                continue
            with self.subTest(name):
                fields = tuple(s.target.id for s in node.body if isinstance(s, ast.AnnAssign))
                self.assertEqual(fields, getattr(tracelume, name)._fields)
        stubbed = {f.name for f in self.stubs["Trace"].body if isinstance(f, ast.FunctionDef)} - {"__len__"}
        self.assertEqual(stubbed, {p for p in dir(tracelume.Trace) if not p.startswith("_")})

    def test_keywords_of_each_function(self):
        for name in ("analyse", "bidir", "summary", "write"):
            with self.subTest(name):
                node = self.stubs[name]
                stubbed = [a.arg for a in node.args.args + node.args.kwonlyargs]
                # pybind11 writes each function's signature as the first line of its docstring.
                signature = getattr(tracelume, name).__doc__.splitlines()[0]
                for keyword in stubbed:
                    self.assertIn(keyword + ":", signature)
                self.assertEqual(signature.count(":"), len(stubbed))


if __name__ == "__main__":
    unittest.main()
