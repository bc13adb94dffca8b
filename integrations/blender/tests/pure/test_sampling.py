# The times Follow Master samples the scene at: the frames the plug-in
# reads, and between them the times the masters' keys need; and what
# vibrel-host makes of a motion sampled so, against an independent
# integration of the spring.

import array
import os
import shutil
import tempfile
import unittest

import spring_reference
from hostio import contract, gltf_writer, keyfile, runner, sampling
from test_runner import HOST, write_rig

TPS = contract.TICKS_PER_SECOND


def tick_frame(tick, rate):
    """The frame of a tick, at the time the rig file holds for it."""
    return array.array("f", [tick / TPS])[0] * rate


def file_ticks(frames, rate):
    """The ticks vibrel-host reads for the rig file's times."""
    seconds = array.array("f", [f / rate for f in frames])
    return [round(s * TPS) for s in seconds]


class TestSampleTimes(unittest.TestCase):
    def test_keys_add_the_times_between_frames_they_need(self):
        frames = sampling.frames(0.0, 10.0)
        key, jump = sampling.Key, (lambda f: sampling.Key(f, jump=True))
        # At 24 fps a tick is 24/135000 frames; a jump's value before it is
        # sampled 6 ticks (0.001 frames and more) before it.
        before_5 = tick_frame(5 * 5625 - 6, 24)
        cases = [  # what, keys, the times added
            ("keys on the frames", [key(0.0), key(5.0), key(10.0)], []),
            ("a key off the frames", [key(2.4)], [tick_frame(13500, 24)]),
            ("a jump on a frame", [jump(5.0)], [before_5]),
            ("a jump off the frames", [jump(2.4)], [tick_frame(13500 - 6, 24),
                                                     tick_frame(13500, 24)]),
            ("keys outside the range", [key(-3.5), jump(0.0), key(12.5)], []),
            ("the same time twice", [key(2.4), key(2.4), jump(5.0), key(5.0)],
             [tick_frame(13500, 24), before_5]),
        ]
        for what, keys, added in cases:
            with self.subTest(what):
                got = sampling.with_keys(frames, keys, 24)
                self.assertEqual(sorted(set(got) - set(frames)), added)
                self.assertEqual(sorted(got), got)

    def test_keys_on_the_frames_add_nothing_at_any_rate(self):
        for begin, rate in ((1.0, 24), (0.0, 25), (0.0, 30), (3.0, 48), (0.0, 60), (7.0, 1000),
                            (10.5, 25), (86390.0, 24)):
            with self.subTest(begin=begin, rate=rate):
                frames = sampling.frames(begin, begin + 100.0)
                keys = [sampling.Key(array.array("f", [f])[0]) for f in frames]
                self.assertEqual(sampling.with_keys(frames, keys, rate), frames)

    def test_the_rig_files_times_rise_from_tick_to_tick_at_any_frame(self):
        # Up to an hour at 24 fps, and 100 s at 1000 fps, where a single
        # precision number's steps are many ticks.
        for begin, rate in ((0.0, 24), (10.5, 25), (0.0, 48), (86390.0, 24), (99990.0, 1000)):
            with self.subTest(begin=begin, rate=rate):
                frames = sampling.frames(begin, begin + 10.0)
                keys = [sampling.Key(begin + i + 0.5, jump=True) for i in range(10)]
                keys += [sampling.Key(begin + i + 1, jump=True) for i in range(10)]
                got = sampling.with_keys(frames, keys, rate)
                ticks = file_ticks(got, rate)
                self.assertTrue(all(a < b for a, b in zip(ticks, ticks[1:])), ticks)
                # Each jump keeps a time before it, however large the frame.
                self.assertGreaterEqual(len(got), len(frames) + 20)


@unittest.skipUnless(HOST, "VIBREL_HOST names no vibrel-host")
class TestBetweenFrames(unittest.TestCase):
    """A master's motion sampled at these times, as the rig file carries it:
    vibrel-host's keys against the spring driven by the true path."""

    def test_a_jump_and_keys_at_30_hz_within_a_percent_of_the_peak(self):
        rate = 24
        cases = [  # what, the true path (seconds, metres), its keys
            ("a jump", [(0.0, 0.0), (10 / 24, 0.0), (10 / 24, 0.1)],
             [sampling.Key(0.0), sampling.Key(10.0, jump=True)]),
            ("keys at 30 Hz", [(k / 30, min(max(k - 1, 0), 2) * 0.05) for k in range(8)],
             [sampling.Key(0.8 * k) for k in range(8)]),
        ]
        for what, points, keys in cases:
            with self.subTest(what):
                folder = tempfile.mkdtemp(prefix="vibrel-pure-")
                self.addCleanup(shutil.rmtree, folder, True)
                path = spring_reference.Path(points)
                frames = sampling.with_keys(sampling.frames(0.0, 72.0), keys, rate)
                # The master's head as Blender gives it at each time: on a
                # jump's time, the value after it.
                motion = gltf_writer.Motion([f / rate for f in frames],
                                            {contract.master_name(1):
                                             [path.at(f / rate) for f in frames]})
                model = os.path.join(folder, "rig.gltf")
                write_rig(model, motion)
                fields = runner.Fields(mass_kg=1.0, spring_constant=100.0, damping=2.0,
                                       attach_top=True, follow_master=True, stop_at_end=True,
                                       end_frame=72.0,
                                       edit_order=("weight_deflection", "mass",
                                                   "spring_constant"))
                cmd, outputs = runner.command_line(HOST, model, folder, fields, rate, keys=True,
                                                   max_keys=100000)
                outcome = runner.run(cmd, outputs)
                self.assertTrue(outcome.changed, outcome)
                upper = keyfile.read(outcome.keys_path)[contract.upper_attach_name(1)]
                times = [t / TPS for t in upper.ticks]
                want = spring_reference.follow(path, 1.0, 100.0, 2.0, times)
                got = [v / contract.CENTIMETRES_PER_METRE for v in upper.y]
                peak = max(abs(w) for w in want)
                worst = max(abs(g - w) for g, w in zip(got, want))
                self.assertEqual(len(times), 73)
                self.assertLess(worst, 0.01 * peak, f"{100 * worst:.4f} cm of {100 * peak:.4f}")


if __name__ == "__main__":
    unittest.main()
