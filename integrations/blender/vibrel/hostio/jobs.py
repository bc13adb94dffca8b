# One Calculate or Bake as steps that never block: the active armature is
# written as a glTF into a temporary folder, vibrel-host runs on it in the
# background, and the caller asks now and then whether it is done. A bake
# first asks vibrel-host how many keys it would make (a run refused above
# one key tells it) and refuses one that would not fit in the memory
# Blender has; the run itself gets that count as its --max-keys. With
# Follow Master the file carries the masters' motion, whose keys vibrel-host
# holds under the same limit, so no limit goes below their count; the
# masters' keys it gives back are that motion and are not baked. The
# scene is not touched here: the caller writes what a finished job gives.

import os
import shutil
import tempfile
from dataclasses import dataclass
from typing import Optional

from . import gltf_writer, keyfile, runner
from .contract import PROGRAM

RIG_FILE = "rig.gltf"


class JobFailed(Exception):
    """The job gave nothing to use; the text says why."""


@dataclass
class Done:
    """A finished run: what vibrel-host said, and the keys of a bake."""

    outcome: runner.Outcome
    bone_keys: Optional[dict[str, keyfile.BoneKeys]] = None


class Job:
    """A run of vibrel-host on one armature's bones with fixed fields."""

    def __init__(self, program: str, bones: list, name: str, fields: runner.Fields,
                 rate: int, with_keys: bool, motion: Optional[gltf_writer.Motion] = None,
                 fingerprint: str = "") -> None:
        self.program, self.fields, self.rate, self.with_keys = program, fields, rate, with_keys
        # The digest of the masters' motion it follows (sampling.fingerprint).
        self.fingerprint = fingerprint
        self.folder = tempfile.mkdtemp(prefix="vibrel-")
        self.run: Optional[runner.HostRun] = None
        self.probing = with_keys
        self.motion_keys = motion.key_count() if motion is not None else 0
        self.moved = set(motion.offsets) if motion is not None else set()
        try:
            self.model = os.path.join(self.folder, RIG_FILE)
            gltf_writer.write(self.model, bones, name, motion)
            self._start(max_keys=1 if with_keys else None)
        except BaseException:
            self.close()
            raise

    def _start(self, max_keys: Optional[int]) -> None:
        if max_keys is not None:
            max_keys = max(max_keys, self.motion_keys)
        cmd, outputs = runner.command_line(self.program, self.model, self.folder, self.fields,
                                           self.rate, self.with_keys and not self.probing,
                                           max_keys, self.probing)
        self.run = runner.HostRun(cmd, outputs)

    @property
    def stage(self) -> float:
        """How far the job is, from 0 to 1, roughly."""
        return 0.05 if self.probing else 0.5

    def step(self) -> Optional[Done]:
        """None while vibrel-host runs; then what it gave. Raises JobFailed
        or runner.HostError."""
        outcome = self.run.poll()
        if outcome is None:
            return None
        if self.probing:
            return self._probed(outcome)
        if outcome.changed and self.with_keys:
            try:
                keys = keyfile.read(outcome.keys_path)
            except keyfile.KeysError as error:
                raise JobFailed(f"{PROGRAM}'s keys do not read: {error}") from error
            return Done(outcome, {name: k for name, k in keys.items() if name not in self.moved})
        return Done(outcome)

    def _probed(self, outcome: runner.Outcome) -> Optional[Done]:
        self.probing = False
        if outcome.foreseen_keys is None:
            if not outcome.changed:
                return Done(outcome)  # the plug-in refused: its messages say why
            # It needed no more than the motion's keys let it have.
            keys = max(1, sum(outcome.key_counts.values()))
        else:
            keys = outcome.foreseen_keys
        problem = runner.memory_problem(keys, runner.available_memory())
        if problem:
            raise JobFailed(problem)
        self._start(max_keys=keys)
        return None

    def wait(self) -> Done:
        """Runs the job to its end, for scripts and a Blender without a
        window."""
        while True:
            done = self.step()
            if done is not None:
                return done
            self.run.process.wait()

    def cancel(self) -> None:
        if self.run is not None:
            self.run.cancel()
        self.close()

    def close(self) -> None:
        shutil.rmtree(self.folder, ignore_errors=True)
