// The texts and captions of the plug-in's message boxes.
#pragma once

inline constexpr const char* kErrorCaption = "Vibrel Error";
inline constexpr const char* kWarningCaption = "Vibrel Warning";

inline constexpr const char* kBonesetupNotCorrect = "Bonesetup not correct !";
inline constexpr const char* kMoreParametersNeeded = "More spring parameters needed !";
inline constexpr const char* kWeightDeflectionTooLarge = "Weight deflection too large !";
