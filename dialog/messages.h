// The texts and captions of the plug-in's message boxes.
#pragma once

#include <string>
#include <vector>

#include "dynamics/oscillation.h"

inline constexpr const char* kErrorCaption = "Vibrel Error";
inline constexpr const char* kWarningCaption = "Vibrel Warning";

inline constexpr const char* kBonesetupNotCorrect = "Bonesetup not correct !";
inline constexpr const char* kMoreParametersNeeded = "More spring parameters needed !";
inline constexpr const char* kWeightDeflectionTooLarge = "Weight deflection too large !";
inline constexpr const char* kFrameRateTooHighText = "Frame rate too high !";
// The analysis had to end the keys at the latest time the fields accept.
inline constexpr const char* kMotionCutAtLimit =
    "Motion still swinging at 10000 s: the keys end there !";

// The analysis's refusals, one text each; null for Ok. A new status needs
// its text here, which the compiler's switch warning asks for.
inline const char* OscillationErrorText(OscillationStatus status) {
    switch (status) {
        case OscillationStatus::Ok:
            return nullptr;
        case OscillationStatus::FrameRateTooLow:
            return "Frame rate too low !";
        case OscillationStatus::NotPositive:
            return "Mass and spring constant must be positive !";
        case OscillationStatus::OutOfRange:
            return "Spring parameters out of range !";
        case OscillationStatus::NegativeDamping:
            return "Damping constant must not be negative !";
        case OscillationStatus::Overdamped:
            return "Damping too large for an oscillation !";
    }
    return nullptr;
}

// "Bones of FMaster_2 missing: Fattach_o_2 !": a chosen spring that lacks
// companions, named with the ones it lacks.
inline std::string SpringBonesMissingText(const std::string& master,
                                          const std::vector<std::string>& missing) {
    std::string text = "Bones of " + master + " missing: ";
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i > 0 ? ", " : "") + missing[i];
    return text + " !";
}
