# The add-on's modules that need no Blender: they import without bpy, and
# only the contract module spells what the add-on and vibrel-host share.

import ast
import importlib
import os
import pkgutil
import sys
import unittest

import hostio
from hostio import contract

PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(hostio.__file__)))
# The contract's names that no other module may spell: the options, the
# report's fields and values, the key arrays' header.
SHARED_PREFIXES = ("OPTION_", "REPORT_", "PARAM_", "MESSAGE_", "SEVERITY_", "KEY_ARRAYS_MAGIC")


def sources():
    """Every module of the add-on but the contract: (path, text)."""
    for folder, _, files in os.walk(PACKAGE):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith((".py", ".py.in")) and path != contract.__file__:
                with open(path, encoding="utf-8") as file:
                    yield path, file.read()


class TestPackage(unittest.TestCase):
    def test_every_module_imports_without_bpy(self):
        names = [m.name for m in pkgutil.iter_modules(hostio.__path__)]
        self.assertTrue({"contract", "runner", "keyfile", "gltf_writer", "jobs",
                         "sampling", "shared_constants"} <= set(names), names)
        for name in names:
            with self.subTest(name):
                importlib.import_module(f"hostio.{name}")
        self.assertNotIn("bpy", sys.modules)

    def test_only_the_contract_spells_the_shared_names(self):
        shared = {value: name for name, value in vars(contract).items()
                  if name.startswith(SHARED_PREFIXES) and isinstance(value, (str, bytes))}
        self.assertIn("--follow-master", shared)
        for path, text in sources():
            if path.endswith(".in"):
                continue  # a template; the modules it becomes are checked
            spelled = [node.value for node in ast.walk(ast.parse(text))
                       if isinstance(node, ast.Constant) and node.value in shared]
            self.assertEqual(spelled, [], os.path.relpath(path, PACKAGE))


if __name__ == "__main__":
    unittest.main()
