// What vibrel-host adds after a refusal of the plug-in: one line that says,
// in the options' words, what to change. The plug-in's own text stays as it
// showed it; the refusals are told apart by their string ids, whatever the
// language.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/host/cli.h"
#include "apps/host/settings_record.h"
#include "simhost/plugin/scene.h"
#include "ui/headless/headless.h"

namespace vibrel::host {

// Where a refusal came from and what it concerns.
struct RefusalScene {
    const simhost::Model* model = nullptr;
    std::string modelPath;                   // as the command line gave it
    std::optional<SettingsRecord> settings;  // the dialog's, as it closed; none if it did not
};

// The line for the message box `box`, shown while `step` was played (null:
// before the dialog, or at its OK); none when there is nothing to add.
std::optional<std::string> RefusalHint(const ui::headless::MessageBoxRecord& box,
                                       const DialogStep* step, const RefusalScene& scene);

}  // namespace vibrel::host
