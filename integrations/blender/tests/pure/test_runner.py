# vibrel-host's command line as the add-on builds it, and its runs, by
# plain Python: numbers in the form vibrel-host reads, the fields in the
# order the dialog needs them, and runs of stand-in programs.

import array
import base64
import os
import shutil
import signal
import tempfile
import time
import unittest

from hostio import contract, gltf_writer, runner
from hostio.shared_constants import MIN_SEGMENTS
from stand_in import write_program

HOST = os.environ.get("VIBREL_HOST", "")
# Waits here are for events; this only ends a wait that would hang.
HANG_SECONDS = 60.0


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

    def test_the_sideways_stiffness_follows_the_follow_box(self):
        """Typed right after --follow-master on, where the dialog enables
        it; 0, or a rig that does not follow, types nothing, so that the
        command line is that of a rig without it."""
        cases = [(True, 50.0, ["--follow-master", "on", "--sideways-stiffness", "50"]),
                 (True, 0.0, ["--follow-master", "on"]), (False, 50.0, [])]
        for follow, stiffness, want in cases:
            with self.subTest(follow=follow, stiffness=stiffness):
                options = runner.field_options(
                    runner.Fields(follow_master=follow, sideways_stiffness=stiffness))
                begin = options.index(contract.OPTION_BEGIN)
                at = begin - len(want)
                self.assertEqual(options[at:begin], want)
                self.assertEqual(contract.OPTION_SIDEWAYS_STIFFNESS in options, bool(want[2:]))

    def test_the_masters_motion_across_goes_into_the_file(self):
        """Along glTF X and Z beside the axis's Y, from the rest head; a
        master that moves only across gets its channel too."""
        motion = gltf_writer.Motion([0.0, 0.5], {}, {"FMaster_1": ([0.0, 0.1], [0.0, -0.05])})
        doc = gltf_writer.document([("FMaster_1", None, (0.25, 0.0, 0.0))], motion=motion)
        (animation,) = doc["animations"]
        self.assertEqual(len(animation["channels"]), 1)
        self.assertEqual(motion.key_count(), 2)
        data = base64.b64decode(doc["buffers"][0]["uri"].split(",", 1)[1])
        output = doc["accessors"][animation["samplers"][0]["output"]]
        view = doc["bufferViews"][output["bufferView"]]
        values = array.array("f", data[view["byteOffset"]:view["byteOffset"] + 24])
        want = array.array("f", [0.25, 0.0, 0.0, 0.35, 0.0, -0.05])
        self.assertEqual(values.tolist(), want.tolist())
        no_sway = gltf_writer.document([("FMaster_1", None, (0.25, 0.0, 0.0))],
                                       motion=gltf_writer.Motion([0.0, 0.5], {}))
        self.assertNotIn("animations", no_sway)

    def test_the_whole_command_writes_into_its_folder(self):
        cmd, outputs = runner.command_line("/bin/host", "rig.gltf", "/f", runner.Fields(), 25,
                                           keys=True, max_keys=7, language="de")
        self.assertEqual(cmd[:4], ["/bin/host", "--language", "de", contract.COMMAND_RUN])
        self.assertEqual(cmd[cmd.index("--max-keys") + 1], "7")
        self.assertEqual(cmd[cmd.index("--report") + 1], outputs.report)
        self.assertEqual(cmd[cmd.index("--key-arrays") + 1], outputs.key_arrays)
        self.assertTrue(all(p.startswith("/f/") for p in (outputs.report, outputs.key_arrays,
                                                          outputs.errors)))


def write_rig(path, motion=None):
    """A one-spring rig of the fewest segments, 50 cm high, with the
    master's `motion` when given."""
    segments = [(contract.segment_name(k, 1), contract.dummy_name(1),
                 (0.0, 0.0, 0.5 * (k - 1) / (MIN_SEGMENTS - 1)))
                for k in range(1, MIN_SEGMENTS + 1)]
    gltf_writer.write(path, [(contract.master_name(1), None, (0.0, 0.0, 0.0)),
                             (contract.lower_attach_name(1), contract.master_name(1),
                              (0.0, 0.0, 0.0)),
                             (contract.upper_attach_name(1), contract.master_name(1),
                              (0.0, 0.0, 0.5)),
                             (contract.dummy_name(1), contract.master_name(1), (0.0, 0.0, 0.0))]
                      + segments, motion=motion)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


@unittest.skipUnless(HOST, "VIBREL_HOST names no vibrel-host")
class TestCancel(unittest.TestCase):
    """A cancelled run leaves its settings file as it was: vibrel-host is
    asked to stop, so that it puts back what its plug-in stored."""

    FIELDS = dict(mass_kg=1.0, spring_constant=100.0, attach_top=True,
                  edit_order=("weight_deflection", "mass", "spring_constant"))

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vibrel-pure-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.model = os.path.join(self.folder, "rig.gltf")
        write_rig(self.model)
        # The folder's settings file, as an earlier run left it.
        cmd, outputs = runner.command_line(HOST, self.model, self.folder,
                                           runner.Fields(damping=3.0, **self.FIELDS), 25,
                                           keys=False)
        self.assertTrue(runner.run(cmd, outputs).changed)
        self.settings = cmd[cmd.index(contract.OPTION_REGISTRY) + 1]
        self.before = read_bytes(self.settings)

    def blocked_run(self):
        """A run whose plug-in has stored other settings and which then
        waits, writing its keys into a pipe nobody reads. The pipe is full
        before it starts, so that each of its writes waits before the first
        byte."""
        pipe = os.path.join(self.folder, "keys.pipe")
        os.mkfifo(pipe)
        reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        filler = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
        try:
            while True:
                os.write(filler, bytes(4096))
        except BlockingIOError:
            pass
        finally:
            os.close(filler)
        program = write_program(self.folder, "host-into-pipe",
                                f'exec "{HOST}" "$@" --keys - > "{pipe}"')
        cmd, outputs = runner.command_line(program, self.model, self.folder,
                                           runner.Fields(damping=2.0, **self.FIELDS), 1000,
                                           keys=False)
        run = runner.HostRun(cmd, outputs)
        deadline = time.monotonic() + HANG_SECONDS
        while read_bytes(self.settings) == self.before:
            self.assertIsNone(run.process.poll(), "the run ended before it was cancelled")
            self.assertLess(time.monotonic(), deadline, "the plug-in stored nothing")
            time.sleep(0.01)
        return run

    def test_a_cancelled_run_puts_the_settings_back(self):
        run = self.blocked_run()
        run.cancel()
        self.assertEqual(read_bytes(self.settings), self.before)
        self.assertEqual(run.process.returncode, -signal.SIGTERM)

    def test_a_program_deaf_to_the_request_is_killed_after_the_grace(self):
        ready = os.path.join(self.folder, "ready")
        program = write_program(self.folder, "deaf",
                                f"trap '' TERM\n: > \"{ready}\"\nexec sleep 60")
        cmd, outputs = runner.command_line(program, self.model, self.folder, runner.Fields(),
                                           25, keys=False)
        run = runner.HostRun(cmd, outputs)
        deadline = time.monotonic() + HANG_SECONDS
        while not os.path.exists(ready):
            self.assertLess(time.monotonic(), deadline, "the program never started")
            time.sleep(0.01)
        run.cancel(grace=0.2)
        self.assertEqual(run.process.returncode, -signal.SIGKILL)


if __name__ == "__main__":
    unittest.main()
