// The one record of spring parameters, project settings, rig flags and
// analysis results that every part of the plug-in shares.
#pragma once

#include "host/scene.h"
#include "host/types.h"

struct ParameterSet {
    double massKg = 0.0;                  // kg
    double springConstant = 0.0;          // N/m
    float weightDeflection = 0.0f;        // cm; magnitude in the dialog, signed after OK
    float extraDeflection = 0.0f;         // cm; likewise
    int weightDeflectionNegative = 0;     // flag
    int extraDeflectionNegative = 0;      // flag
    int attachTop = 0;                    // flag: 1 top, 0 bottom
    int considerWeightDeflection = 0;     // flag
    int multipleSprings = 0;              // flag: the rig has "FMaster_2"
    int allSpringsSame = 0;               // flag
    HBone* selectedMaster = nullptr;      // not owned
    HModelCache* model = nullptr;         // not owned
    double damping = 0.0;                 // kg/s
    Time beginTime;                       // ticks
    Time endTime;                         // ticks
    Time settleTime;                      // ticks
    Time halfPeriod;                      // ticks, whole frames
    int metricUnits = 0;                  // flag: 1 kg and N/m, 0 lb and lbf/ft
    double displayMass = 0.0;             // kg or lb
    double displaySpringConstant = 0.0;   // N/m or lbf/ft
    float signedWeightDeflection = 0.0f;  // cm, as shown
    float signedExtraDeflection = 0.0f;   // cm, as shown
    int framesPerSecond = 0;              // the project's rate, truncated
    int timeMode = 0;                     // 0 SMPTE, 1 frames, 2 cels
    int measurementUnits = 0;             // the host's unit code
    float maximumDeflection = 0.0f;       // cm
    double dampedAngularFrequency = 0.0;  // rad/s
    double decayRate = 0.0;               // 1/s
    int followMaster = 0;                 // flag: the spring answers its master's motion
};

// Whether a run with these parameters animates every spring of the rig;
// else it animates the selected master's spring alone. The generator, the
// dialog's check of the chosen springs and the host's key count all ask.
inline bool AnimatesEverySpring(const ParameterSet& p) {
    return p.multipleSprings != 0 && p.allSpringsSame != 0;
}
