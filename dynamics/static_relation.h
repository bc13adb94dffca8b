// The static relation massKg x g = springConstant x weightDeflection / 100
// between the three quantities the user enters, and the conversion between
// SI values and the metric or imperial values shown.
#pragma once

#include "host/types.h"
#include "rig/parameter_set.h"

// The quantities of the relation; also the numbers of the dialog's tracker.
// Scoped, so that Mass and the others stay out of the global namespace.
enum class StaticQuantity : int { Missing = 0, Mass = 1, WeightDeflection = 2, SpringConstant = 3 };

inline constexpr double kStandardGravity = 9.80665;
// Kilograms in one pound, the exact international pound: the same pound as
// the pound-force of the spring rate below, so that 1 lb on a spring of
// 1 lbf/ft hangs one foot down.
inline constexpr double kKilogramsPerPound = 0.45359237;
// N/m per displayed pound-force per foot, the imperial spring rate:
// 4.4482216152605 N per lbf over 0.3048 m per ft.
inline constexpr double kNewtonsPerMetrePerLbfPerFt = 14.593902937206364;
// Every computed mass, spring constant and deflection keeps this many decimals.
inline constexpr int kStaticDecimals = 8;

// The three formulas, evaluated left to right in double precision.
double MassFormula(float weightDeflection, double springConstant);
double DeflectionFormula(double massKg, double springConstant);  // before narrowing
double SpringConstantFormula(double massKg, float weightDeflection);

// displayMass, displaySpringConstant and displaySidewaysStiffness from
// massKg, springConstant and sidewaysStiffness.
void UpdateDisplayValues(ParameterSet& params);

// signedWeightDeflection from weightDeflection and its negative flag.
void ApplySignedWeightDeflection(ParameterSet& params);
// signedExtraDeflection from extraDeflection and its negative flag.
void ApplySignedExtraDeflection(ParameterSet& params);

// From the shown values: massKg, springConstant and sidewaysStiffness (not
// rounded), and the
// weight deflection's magnitude and negative flag.
void DeriveSIValues(ParameterSet& params);

// How many of massKg, weightDeflection and springConstant are above 0.
int CountPositiveQuantities(const ParameterSet& params);

// Computes the asked quantity (any value other than Mass, WeightDeflection or
// SpringConstant: each of the three that is zero, in that order). A formula
// whose divisor is zero or whose result would not be finite leaves its
// quantity unchanged; the result is then 0, else 1.
int SolveStaticQuantity(ParameterSet& params, StaticQuantity solveFor);
