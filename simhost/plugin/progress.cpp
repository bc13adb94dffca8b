#include "simhost/plugin/progress.h"

namespace simhost {

int ProgressBar::Initialize() {
    events_.push_back({ProgressEvent::Kind::Initialize, {}});
    active_ = true;
    percent_ = 0;
    drawnPercent_ = -1;
    return 1;
}

void ProgressBar::SetMessage1(const char* text) {
    message1_ = text != nullptr ? text : "";
    events_.push_back({ProgressEvent::Kind::Message1, message1_});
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

void ProgressBar::Draw() {
    // Redraw only when something visible changed: the frame loop reports far
    // more often than the percentage moves.
    if (!active_ || terminal_ == nullptr || percent_ == drawnPercent_)
        return;
    drawnPercent_ = percent_;
    const int clamped = percent_ < 0 ? 0 : (percent_ > 100 ? 100 : percent_);
    constexpr int kWidth = 30;
    const int filled = clamped * kWidth / 100;
    std::fprintf(terminal_, "\r\033[K%s %s [%.*s%*s] %3d%%", message1_.c_str(), message2_.c_str(),
                 filled, "##############################", kWidth - filled, "", clamped);
    std::fflush(terminal_);
}

}  // namespace simhost
