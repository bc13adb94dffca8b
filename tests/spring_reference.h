// An independent reference for the spring's motion: m x'' + b x' + k x = 0,
// and the same spring carried by a moving master, integrated numerically
// with the classical Runge-Kutta method at small steps, so that the closed
// forms and the frame steps of the generator are checked against the
// equation itself rather than against themselves.
#pragma once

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

// The spring carried by a master that moves in straight lines between the
// frames: m x'' + b x' + k x = -m u''. Integrated where the mass is seen from
// a frame that stands still, y = u + x, so that only the master's position
// and speed enter (y'' = -2 delta (y' - u') - w0^2 (y - u)) and its kinks at
// the frames fall on step boundaries: no kick is modelled, the equation
// itself makes them.
struct CarriedSpring {
    double decayRate;      // b / 2m
    double omega0Squared;  // k / m

    // x at frames 0 to n - 1 for the master's y `u` at frames 0 to n (its
    // begin y taken off), released from rest at deflection `amplitude` while
    // the master moved at `slopeBefore` (its speed over the frame before).
    std::vector<double> Follow(const std::vector<double>& u, double slopeBefore, double amplitude,
                               double frameSeconds, int stepsPerFrame) const {
        std::vector<double> x;
        State s{u.at(0) + amplitude, slopeBefore};
        const double h = frameSeconds / stepsPerFrame;
        for (std::size_t i = 0; i + 1 < u.size(); ++i) {
            x.push_back(s.x - u[i]);
            const double slope = (u[i + 1] - u[i]) / frameSeconds;
            const auto derivative = [&](double t, const State& y) {
                const double master = u[i] + slope * t;
                return State{y.v, -2 * decayRate * (y.v - slope) - omega0Squared * (y.x - master)};
            };
            for (int k = 0; k < stepsPerFrame; ++k) {
                const double t = k * h;
                const State k1 = derivative(t, s);
                const State k2 = derivative(t + h / 2, {s.x + h / 2 * k1.x, s.v + h / 2 * k1.v});
                const State k3 = derivative(t + h / 2, {s.x + h / 2 * k2.x, s.v + h / 2 * k2.v});
                const State k4 = derivative(t + h, {s.x + h * k3.x, s.v + h * k3.v});
                s = {s.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
                     s.v + h / 6 * (k1.v + 2 * k2.v + 2 * k3.v + k4.v)};
            }
        }
        return x;
    }
};

}  // namespace reference
