// The replacement host's progress bar: records what it is told, for tests,
// and can draw itself as one line on a terminal, for one phase at a time or
// for a whole run of phases.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/hostapi.h"
#include "host/scene.h"

namespace simhost {

struct ProgressEvent {
    enum class Kind { Initialize, Message1, Message2, Progress, Uninitialize };
    Kind kind;
    std::string text;  // Message1, Message2
    int percent = 0;   // Progress
    // Consecutive Progress calls with the same percentage are kept as one
    // event, so that a long run records at most a few hundred events.
    long repeat = 1;

    friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

class HOST_PLUGIN_API ProgressBar final : public HProgressBar {
public:
    int Initialize() override;
    void SetMessage1(const char* text) override;
    void SetMessage2(const char* text) override;
    void SetProgress(int percent) override;
    void Uninitialize() override;

    const std::vector<ProgressEvent>& Events() const { return events_; }
    bool Active() const { return active_; }
    // Draws on that stream (a terminal) while active; null draws nothing.
    void DrawTo(std::FILE* terminal) { terminal_ = terminal; }
    // Has the drawn line show the whole run: `plan`, asked at each
    // Initialize, gives the share of each phase of the run in order, a phase
    // starting at each message 1 that is not empty. Without a plan, or past
    // its phases, each phase runs from 0 to 100 %.
    void PlanRun(std::function<std::vector<double>()> plan) { plan_ = std::move(plan); }

private:
    void Draw();
    // The percentage drawn: the phase's, or the run's with a plan.
    int Shown() const;

    std::vector<ProgressEvent> events_;
    bool active_ = false;
    std::string message1_;
    std::string message2_;
    int percent_ = 0;
    int drawnPercent_ = -1;
    std::FILE* terminal_ = nullptr;
    std::function<std::vector<double>()> plan_;
    std::vector<double> shares_;  // the plan as asked at Initialize
    std::vector<double> starts_;  // where each phase starts; last, the whole
    std::size_t phase_ = 0;       // phases started since then
    int shownPercent_ = 0;        // the run's never goes back
};

}  // namespace simhost
