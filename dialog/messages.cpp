/*
 * Fetches the plug-in's texts by string id and fills in their inserts, picks the id that goes with
 * an analysis result, and words the message about a spring's missing bones.
 */
#include "dialog/messages.h"

#include "ui/module.h"
#include "ui/standard_ids.h"

// The framework's prompts are looked up by its ids; the script gives them
// under its own names.
static_assert(IDS_ENTER_NUMBER == ui::kIdsEnterNumber);
static_assert(IDS_ENTER_NUMBER_RANGE == ui::kIdsEnterNumberRange);

std::string Text(int id, const std::vector<std::string>& inserts) {
    return ui::FormatString(id, "", inserts);
}

int OscillationErrorId(OscillationStatus status) {
    switch (status) {
        case OscillationStatus::Ok:
            return 0;
        case OscillationStatus::FrameRateTooLow:
            return IDS_FRAME_RATE_TOO_LOW;
        case OscillationStatus::NotPositive:
            return IDS_NOT_POSITIVE;
        case OscillationStatus::OutOfRange:
            return IDS_OUT_OF_RANGE;
        case OscillationStatus::NegativeDamping:
            return IDS_NEGATIVE_DAMPING;
        case OscillationStatus::Overdamped:
            return IDS_OVERDAMPED;
    }
    // Reached only by a value outside the enumeration, which a caller then sees as 0, the same as
    // Ok.
    return 0;
}

std::string SpringBonesMissingText(const std::string& master,
                                   const std::vector<std::string>& missing) {
    const std::string separator = Text(IDS_SPRING_BONES_SEPARATOR);
    std::string names;
    // The separator goes before each name but the first, so one missing bone shows none and two
    // show one between them.
    for (std::size_t i = 0; i < missing.size(); ++i)
        names += (i > 0 ? separator : "") + missing[i];
    return Text(IDS_SPRING_BONES_MISSING, {master, names});
}
