# vibrel-host's command line as the add-on builds it, and its runs, by
# plain Python: numbers in the form vibrel-host reads, the fields in the
# order the dialog needs them, and runs of stand-in programs.

import os
import tempfile
import unittest

from hostio import contract, runner


class TestCommandLine(unittest.TestCase):
    def test_numbers_in_a_form_vibrel_host_reads(self):
        cases = [(1e6, "1000000"), (9999999.0, "9999999"), (1e7, "10000000"),
                 (1e9, "1000000000"), (1e-5, "0.00001"), (0.1, "0.1"), (12.25, "12.25"),
                 (0.0, "0"), (-0.0, "0"), (-2.5, "-2.5")]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(runner.number_text(value), text)

    def test_the_field_edited_last_goes_last(self):
        f = runner.Fields(mass_kg=1.0, weight_deflection_m=0.05, spring_constant=100.0,
                          damping=2.0, edit_order=("spring_constant", "mass",
                                                   "weight_deflection"))
        options = runner.field_options(f)
        self.assertEqual(options[-6:], ["--spring-constant", "100", "--mass", "1",
                                        "--weight-deflection", "0.05 m"])
        self.assertNotIn("--consider-weight-deflection", options)  # no extra deflection

    def test_the_whole_command_writes_into_its_folder(self):
        cmd, outputs = runner.command_line("/bin/host", "rig.gltf", "/f", runner.Fields(), 25,
                                           keys=True, max_keys=7, language="de")
        self.assertEqual(cmd[:4], ["/bin/host", "--language", "de", contract.COMMAND_RUN])
        self.assertEqual(cmd[cmd.index("--max-keys") + 1], "7")
        self.assertEqual(cmd[cmd.index("--report") + 1], outputs.report)
        self.assertEqual(cmd[cmd.index("--key-arrays") + 1], outputs.key_arrays)
        self.assertTrue(all(p.startswith("/f/") for p in (outputs.report, outputs.key_arrays,
                                                          outputs.errors)))


if __name__ == "__main__":
    unittest.main()
