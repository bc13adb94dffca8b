// An independent reference for the spring's motion: m x'' + b x' + k x = 0,
// and the same spring carried by a moving master, integrated numerically
// with the classical Runge-Kutta method at small steps, so that the closed
// forms and the frame steps of the generator are checked against the
// equation itself rather than against themselves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace reference {

struct State {
    double x;
    double v;
};

// The spring m x'' + b x' + k x = 0 (per unit mass: x'' = -2 delta x' - w0^2 x).
struct Spring {
    double decayRate;      // delta = b / 2m
    double omega0Squared;  // k / m

    double Acceleration(const State& s) const { return -2 * decayRate * s.v - omega0Squared * s.x; }

    State Step(const State& s, double h) const {
        const auto derivative = [this](const State& y) { return State{y.v, Acceleration(y)}; };
        const State k1 = derivative(s);
        const State k2 = derivative({s.x + h / 2 * k1.x, s.v + h / 2 * k1.v});
        const State k3 = derivative({s.x + h / 2 * k2.x, s.v + h / 2 * k2.v});
        const State k4 = derivative({s.x + h * k3.x, s.v + h * k3.v});
        return {s.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
                s.v + h / 6 * (k1.v + 2 * k2.v + 2 * k3.v + k4.v)};
    }

    // The state `duration` seconds on, in `steps` equal steps.
    State Advance(State s, double duration, int steps) const {
        const double h = duration / steps;
        for (int i = 0; i < steps; ++i)
            s = Step(s, h);
        return s;
    }
};

}  // namespace reference

namespace reference {

// A path straight between its points (seconds, y) and held before the first
// and after the last: what a channel answers between its keys, at any time.
struct Polyline {
    std::vector<double> t;  // ascending
    std::vector<double> y;

    double At(double s) const {
        if (t.empty())
            return 0;
        if (s <= t.front())
            return y.front();
        if (s >= t.back())
            return y.back();
        const auto k =
            static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), s) - t.begin());
        const double f = (s - t[k - 1]) / (t[k] - t[k - 1]);
        return y[k - 1] + (y[k] - y[k - 1]) * f;
    }

    // The speed of the piece that ends at `s`: how the master came there.
    double SlopeBefore(double s) const {
        if (t.empty() || s <= t.front() || s > t.back())
            return 0;
        const auto k =
            static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), s) - t.begin());
        return (y[k] - y[k - 1]) / (t[k] - t[k - 1]);
    }
};

// The spring carried by a master along its whole path, not its samples at
// the frames: m x'' + b x' + k x = -m u''. Integrated where the mass is seen
// from a frame that stands still, y = u + x, so that only the master's
// position and speed enter (y'' = -2 delta (y' - u') - w0^2 (y - u)) and
// every bend of the path falls on a step boundary: no kick is modelled, the
// equation itself makes them, and a jump over one tick is a steep piece like
// any other.
struct PathSpring {
    double decayRate;      // b / 2m
    double omega0Squared;  // k / m

    // x at each of `frames` (seconds, ascending), released from rest at
    // deflection `amplitude` at the first while moving with the master, in
    // steps of at most `maxStep` seconds.
    std::vector<double> Follow(const Polyline& u, const std::vector<double>& frames,
                               double amplitude, double maxStep) const {
        std::vector<double> breaks(frames);
        for (const double s : u.t)
            if (s > frames.front() && s < frames.back())
                breaks.push_back(s);
        std::sort(breaks.begin(), breaks.end());
        breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

        State s{u.At(frames.front()) + amplitude, u.SlopeBefore(frames.front())};
        std::vector<double> x{amplitude};
        std::size_t next = 1;
        for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
            const double t0 = breaks[b];
            const double span = breaks[b + 1] - t0;
            const double u0 = u.At(t0);
            const double slope = (u.At(breaks[b + 1]) - u0) / span;
            const auto derivative = [&](double t, const State& q) {
                return State{
                    q.v, -2 * decayRate * (q.v - slope) - omega0Squared * (q.x - u0 - slope * t)};
            };
            const int steps = std::max(1, static_cast<int>(std::ceil(span / maxStep)));
            const double h = span / steps;
            for (int k = 0; k < steps; ++k) {
                const double t = k * h;
                const State k1 = derivative(t, s);
                const State k2 = derivative(t + h / 2, {s.x + h / 2 * k1.x, s.v + h / 2 * k1.v});
                const State k3 = derivative(t + h / 2, {s.x + h / 2 * k2.x, s.v + h / 2 * k2.v});
                const State k4 = derivative(t + h, {s.x + h * k3.x, s.v + h * k3.v});
                s = {s.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
                     s.v + h / 6 * (k1.v + 2 * k2.v + 2 * k3.v + k4.v)};
            }
            if (next < frames.size() && breaks[b + 1] == frames[next]) {
                x.push_back(s.x - u.At(frames[next]));
                ++next;
            }
        }
        return x;
    }
};

}  // namespace reference
