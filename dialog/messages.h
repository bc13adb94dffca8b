// The texts and captions of the plug-in's message boxes.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kErrorCaption = "Vibrel Error";
inline constexpr const char* kWarningCaption = "Vibrel Warning";

inline constexpr const char* kBonesetupNotCorrect = "Bonesetup not correct !";
inline constexpr const char* kMoreParametersNeeded = "More spring parameters needed !";
inline constexpr const char* kWeightDeflectionTooLarge = "Weight deflection too large !";
inline constexpr const char* kFrameRateTooHighText = "Frame rate too high !";
// The analysis had to end the keys at the latest time the fields accept.
inline constexpr const char* kMotionCutAtLimit =
    "Motion still swinging at 10000 s: the keys end there !";

// "Bones of FMaster_2 missing: Fattach_o_2 !": a chosen spring that lacks
// companions, named with the ones it lacks.
inline std::string SpringBonesMissingText(const std::string& master,
                                          const std::vector<std::string>& missing) {
    std::string text = "Bones of " + master + " missing: ";
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i > 0 ? ", " : "") + missing[i];
    return text + " !";
}
