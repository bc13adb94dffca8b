# An independent reference for a spring carried by its master:
# m x'' + b x' + k x = -m u'' for a master whose position along the spring
# is u(t), integrated with the classical Runge-Kutta method at small steps,
# so that what the add-on and vibrel-host make of a path is checked against
# the equation itself. The mass is followed in a frame that stands still,
# y = u + x (y'' = -2 delta (y' - u') - w0^2 (y - u)), so that only the path
# and its speed enter; the path is straight between its points (a polyline)
# and every point is a step boundary. A jump of u by J (two points at the
# same time) moves the mass's speed by 2 delta J at once, the damper's
# impulse, and its offset from the master by -J.

import bisect
import math


class Path:
    """A master's path: straight between its points (seconds, metres),
    held before the first and after the last; two points at one time are a
    jump to the second's value."""

    def __init__(self, points):
        self.t = [float(t) for t, _ in points]
        self.u = [float(u) for _, u in points]
        if any(b < a for a, b in zip(self.t, self.t[1:])):
            raise ValueError("the path's times must not fall")

    def at(self, s):
        """The value at `s`; at a jump's time, the value after it."""
        return self._on_piece(bisect.bisect_right(self.t, s), s)

    def slope(self, s0, s1):
        """The speed over [s0, s1], a stretch within one straight piece."""
        return (self.at_before(s1) - self.at(s0)) / (s1 - s0)

    def at_before(self, s):
        """The value coming up to `s`: before a jump there."""
        return self._on_piece(bisect.bisect_left(self.t, s), s)

    def _on_piece(self, k, s):
        # The value at `s` on the piece that ends at point k.
        if k == 0:
            return self.u[0]
        if k == len(self.t):
            return self.u[-1]
        t0, t1 = self.t[k - 1], self.t[k]
        return self.u[k - 1] + (self.u[k] - self.u[k - 1]) * (s - t0) / (t1 - t0)

    def jumps(self):
        """(time, size) of each jump."""
        return [(a, ub - ua) for (a, ua), (b, ub) in
                zip(zip(self.t, self.u), zip(self.t[1:], self.u[1:])) if a == b and ub != ua]


def follow(path, mass, spring_constant, damping, times, step=1e-4):
    """x (metres from the master) at each of `times` (seconds, rising, the
    first the begin time), for a spring released at rest relative to a
    master at rest until then."""
    delta = damping / (2.0 * mass)
    w2 = spring_constant / mass
    begin = times[0]
    breaks = sorted({s for s in path.t if begin < s < times[-1]} | set(times))
    jumps = dict(path.jumps())
    y, v = path.at(begin), 0.0
    out = []
    wanted = set(times)
    for a, b in zip(breaks, breaks[1:]):
        if a in wanted:
            out.append(y - path.at(a))
        u0, speed = path.at(a), path.slope(a, b)
        steps = max(1, math.ceil((b - a) / step))
        h = (b - a) / steps
        for i in range(steps):
            t = i * h

            def accel(tt, yy, vv):
                return -2.0 * delta * (vv - speed) - w2 * (yy - (u0 + speed * tt))

            k1y, k1v = v, accel(t, y, v)
            k2y, k2v = v + h / 2 * k1v, accel(t + h / 2, y + h / 2 * k1y, v + h / 2 * k1v)
            k3y, k3v = v + h / 2 * k2v, accel(t + h / 2, y + h / 2 * k2y, v + h / 2 * k2v)
            k4y, k4v = v + h * k3v, accel(t + h, y + h * k3y, v + h * k3v)
            y += h / 6 * (k1y + 2 * k2y + 2 * k3y + k4y)
            v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v)
        if b in jumps:
            v += 2.0 * delta * jumps[b]
    out.append(y - path.at(breaks[-1]))
    return out
