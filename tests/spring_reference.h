// An independent reference for the spring's motion: m x'' + b x' + k x = 0
// integrated numerically with the classical Runge-Kutta method at small
// steps, so that the closed forms of the generator are checked against the
// equation itself rather than against themselves.
#pragma once

#include <cmath>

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
