// What the headless backend's windows and its script share: the steps a
// test or a host queued, and the records of what happened, one set for the
// process. Internal to the backend.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/headless/headless.h"

namespace ui::headless::detail {

struct Step {
    enum class Kind {
        Type,
        Focus,
        Tab,
        Click,
        SetCheck,
        Enter,
        Escape,
        Close,
        Select,
        SelectText,
        Answer,
        Inspect
    };
    Kind kind;
    int id = 0;
    std::string text;
    int value = 0;
    std::function<void(const DialogView&)> look;
};

struct Records {
    std::deque<Step> script;
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<DialogView> closedDialogs;
    std::vector<std::string> problems;
    std::size_t stepNumber = 0;
};

Records& State();

// Notes a step that could not be done as written, with its number.
void Problem(const std::string& what);

void Queue(Step step);

// The button a message box answers with when the script gives none.
int DefaultAnswer(unsigned flags);

}  // namespace ui::headless::detail
