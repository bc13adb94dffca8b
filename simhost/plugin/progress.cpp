/*
 * Records each progress call as an event and, while active with a stream set, redraws a one-line
 * bar in place. Initialize resets the counters and turns the plan's shares into running starts;
 * each non-empty first message then moves on one phase. The setters store their value before
 * calling Draw, which gets its percentage from Shown and skips the write when that figure is
 * already on the line.
 */
#include "simhost/plugin/progress.h"

namespace simhost {

int ProgressBar::Initialize() {
    events_.push_back({ProgressEvent::Kind::Initialize, {}});
    active_ = true;
    percent_ = 0;
    drawnPercent_ = -1;
    // Without a plan the shares are empty and starts_ holds just 0.0, so Shown falls back to the
    // phase's own percentage.
    shares_ = plan_ ? plan_() : std::vector<double>{};
    // Each phase's start, and the whole, as parts of the run: the frame loop
    // reports too often to add them up at each report.
    starts_.assign(shares_.size() + 1, 0.0);
    for (std::size_t i = 0; i < shares_.size(); ++i)
        starts_[i + 1] = starts_[i] + shares_[i];
    phase_ = 0;
    shownPercent_ = 0;
    return 1;
}

void ProgressBar::SetMessage1(const char* text) {
    message1_ = text != nullptr ? text : "";
    events_.push_back({ProgressEvent::Kind::Message1, message1_});
    // An empty text clears the label but stays in the current phase.
    if (!message1_.empty()) {
        ++phase_;
        percent_ = 0;
    }
    // Shown never gives a negative figure, so -1 forces a redraw with the new text even at an
    // unchanged percentage.
    drawnPercent_ = -1;
    Draw();
}

void ProgressBar::SetMessage2(const char* text) {
    message2_ = text != nullptr ? text : "";
    events_.push_back({ProgressEvent::Kind::Message2, message2_});
    drawnPercent_ = -1;
    Draw();
}

void ProgressBar::SetProgress(int percent) {
    if (!events_.empty() && events_.back().kind == ProgressEvent::Kind::Progress &&
        events_.back().percent == percent) {
        ++events_.back().repeat;
    } else {
        events_.push_back({ProgressEvent::Kind::Progress, {}, percent});
    }
    percent_ = percent;
    Draw();
}

void ProgressBar::Uninitialize() {
    events_.push_back({ProgressEvent::Kind::Uninitialize, {}});
    if (active_ && terminal_ != nullptr) {
        std::fputs("\r\033[K", terminal_);
        std::fflush(terminal_);
    }
    active_ = false;
}

int ProgressBar::Shown() const {
    const int phase = percent_ < 0 ? 0 : (percent_ > 100 ? 100 : percent_);
    if (phase_ == 0 || phase_ > shares_.size())
        return phase;
    const double total = starts_.back();
    // Written as a negation so that a NaN total is turned away along with zero.
    if (!(total > 0.0))
        return phase;
    // With shares {1, 3}, starts_ is {0, 1, 4}; phase 2 at 50 gives 1 + 1.5 = 2.5 of 4, shown as
    // 62.
    const double done = starts_[phase_ - 1] + shares_[phase_ - 1] * phase / 100.0;
    const int run = static_cast<int>(done / total * 100.0);
    return run < 0 ? 0 : (run > 100 ? 100 : run);
}

void ProgressBar::Draw() {
    // Redraw only when something visible changed: the frame loop reports far
    // more often than the percentage moves.
    if (!active_ || terminal_ == nullptr)
        return;
    int clamped = Shown();
    if (phase_ > 0 && phase_ <= shares_.size()) {
        clamped = clamped < shownPercent_ ? shownPercent_ : clamped;
        shownPercent_ = clamped;
    }
    if (clamped == drawnPercent_)
        return;
    drawnPercent_ = clamped;
    constexpr int kWidth = 30;
    // Rounds down: 62 % fills 18 of the 30 cells, and the padding takes the other 12.
    const int filled = clamped * kWidth / 100;
    std::fprintf(terminal_, "\r\033[K%s %s [%.*s%*s] %3d%%", message1_.c_str(), message2_.c_str(),
                 filled, "##############################", kWidth - filled, "", clamped);
    std::fflush(terminal_);
}

}  // namespace simhost
