// An independent reference for a spring carried along any path:
// m x'' + b x' + k x = -m u'' for a master whose position along the spring's
// axis is u(t), smooth between given jumps. Integrated with the classical
// Runge-Kutta method at small steps where the mass is seen from a frame
// that stands still, y = u + x (y'' = -2 delta (y' - u') - w0^2 (y - u)),
// so that only the path and its speed enter; a jump of u by J moves the
// mass's speed by 2 delta J at once (the damper's impulse) and its offset
// from the master by -J.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace reference {

struct Jump {
    double at;    // seconds
    double size;  // of u
};

struct PathSpring {
    double decayRate;      // b / 2m
    double omega0Squared;  // k / m

    // x at each of `times` (seconds, rising, the first 0: the begin time)
    // for a mass at rest at the master's place at time 0, the master at rest
    // before it. `u` gives the path with each jump's new value at its time;
    // `du` its speed between the jumps.
    std::vector<double> Follow(const std::function<double(double)>& u,
                               const std::function<double(double)>& du,
                               const std::vector<Jump>& jumps, const std::vector<double>& times,
                               double step) const {
        std::vector<double> x;
        double y = u(0);
        double v = 0;
        double t = 0;
        std::size_t nextJump = 0;
        while (nextJump < jumps.size() && jumps[nextJump].at <= 0)
            ++nextJump;
        for (const double at : times) {
            while (t < at) {
                // Steps end at every jump and sample time, so each step lies
                // on one smooth piece of the path.
                double end = std::min(at, t + step);
                if (nextJump < jumps.size())
                    end = std::min(end, jumps[nextJump].at);
                Advance(u, du, t, end, y, v);
                t = end;
                if (nextJump < jumps.size() && t >= jumps[nextJump].at) {
                    v += 2 * decayRate * jumps[nextJump].size;
                    ++nextJump;
                }
            }
            x.push_back(y - u(at));
        }
        return x;
    }

private:
    // One step from `t0` to `t1` on one piece: the path read just inside it.
    void Advance(const std::function<double(double)>& u, const std::function<double(double)>& du,
                 double t0, double t1, double& y, double& v) const {
        const double h = t1 - t0;
        const auto inside = [&](double t) {
            return std::clamp(t, t0, std::nextafter(t1, -std::numeric_limits<double>::infinity()));
        };
        const auto accel = [&](double t, double py, double pv) {
            const double at = inside(t);
            return -2 * decayRate * (pv - du(at)) - omega0Squared * (py - u(at));
        };
        const double k1y = v;
        const double k1v = accel(t0, y, v);
        const double k2y = v + h / 2 * k1v;
        const double k2v = accel(t0 + h / 2, y + h / 2 * k1y, v + h / 2 * k1v);
        const double k3y = v + h / 2 * k2v;
        const double k3v = accel(t0 + h / 2, y + h / 2 * k2y, v + h / 2 * k2v);
        const double k4y = v + h * k3v;
        const double k4v = accel(t1, y + h * k3y, v + h * k3v);
        y += h / 6 * (k1y + 2 * k2y + 2 * k3y + k4y);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
};

}  // namespace reference
