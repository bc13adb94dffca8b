/*
 * Balances a hanging weight against its spring, solving for the mass, the deflection or the spring
 * constant, and converts between the SI fields and the shown ones. The conversions and the solver
 * work in place on one ParameterSet, so the order of calls matters: DeriveSIValues has to turn
 * typed values into SI fields before a solve reads them, and UpdateDisplayValues has to follow the
 * solve, which leaves the display fields alone. The solver takes the deflection as a magnitude,
 * with its sign kept in a separate flag.
 */
#include "dynamics/static_relation.h"

#include <cmath>
#include <limits>

#include "dynamics/numeric.h"

// Dividing by the double constant first lifts the float deflection to double precision. For 10 cm
// at 980.665 N/m: 0.1 m x 980.665 = 98.0665 N, over 9.80665 gives 10 kg.
double MassFormula(float weightDeflection, double springConstant) {
    return RoundToDecimals(
        weightDeflection / kCentimetresPerMetre * springConstant / kStandardGravity,
        kStaticDecimals);
}

double DeflectionFormula(double massKg, double springConstant) {
    return RoundToDecimals(massKg * kStandardGravity / springConstant * kCentimetresPerMetre,
                           kStaticDecimals);
}

double SpringConstantFormula(double massKg, float weightDeflection) {
    return RoundToDecimals(massKg * kStandardGravity / (weightDeflection / kCentimetresPerMetre),
                           kStaticDecimals);
}

void UpdateDisplayValues(ParameterSet& p) {
    if (p.metricUnits != 0) {
        p.displayMass = p.massKg;
        p.displaySpringConstant = p.springConstant;
        p.displaySidewaysStiffness = p.sidewaysStiffness;
        return;
    }
    // A stiffness of 0 stays 0 of either sign.
    const auto shown = [](double newtonsPerMetre) {
        return newtonsPerMetre != 0
                   ? RoundToDecimals(newtonsPerMetre / kNewtonsPerMetrePerLbfPerFt, kStaticDecimals)
                   : newtonsPerMetre;
    };
    p.displayMass = RoundToDecimals(p.massKg / kKilogramsPerPound, kStaticDecimals);
    p.displaySpringConstant = shown(p.springConstant);
    p.displaySidewaysStiffness = shown(p.sidewaysStiffness);
}

void ApplySignedWeightDeflection(ParameterSet& p) {
    p.signedWeightDeflection =
        p.weightDeflectionNegative != 0 ? -p.weightDeflection : p.weightDeflection;
}

void ApplySignedExtraDeflection(ParameterSet& p) {
    p.signedExtraDeflection =
        p.extraDeflectionNegative != 0 ? -p.extraDeflection : p.extraDeflection;
}

void DeriveSIValues(ParameterSet& p) {
    if (p.metricUnits != 0) {
        p.springConstant = p.displaySpringConstant;
        p.massKg = p.displayMass;
        p.sidewaysStiffness = p.displaySidewaysStiffness;
    } else {
        // Not rounded, whereas UpdateDisplayValues rounds to eight decimals, so an imperial value
        // sent to the display and back can differ slightly from the one it started as.
        p.springConstant = p.displaySpringConstant * kNewtonsPerMetrePerLbfPerFt;
        p.massKg = p.displayMass * kKilogramsPerPound;
        p.sidewaysStiffness = p.displaySidewaysStiffness * kNewtonsPerMetrePerLbfPerFt;
    }
    p.weightDeflection = std::fabs(p.signedWeightDeflection);
    // A deflection of 0 or -0.0 clears the flag, so a negative direction does not survive a zero
    // deflection.
    p.weightDeflectionNegative = p.signedWeightDeflection < 0 ? 1 : 0;
}

int CountPositiveQuantities(const ParameterSet& p) {
    return (p.massKg > 0 ? 1 : 0) + (p.weightDeflection > 0 ? 1 : 0) +
           (p.springConstant > 0 ? 1 : 0);
}

namespace {

bool SolveMass(ParameterSet& p) {
    const double m = MassFormula(p.weightDeflection, p.springConstant);
    if (!std::isfinite(m))
        return false;
    p.massKg = m;
    return true;
}

bool SolveDeflection(ParameterSet& p) {
    if (p.springConstant == 0)
        return false;
    // The test below is a negated comparison so that a NaN, which fails every comparison, is
    // refused along with values too large for a float.
    const double d = DeflectionFormula(p.massKg, p.springConstant);
    // The deflection is kept in single precision: it must fit there too.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max()))
        return false;
    p.weightDeflection = static_cast<float>(d);
    // The signed copy has to follow the new magnitude; the existing negative flag decides its
    // direction.
    ApplySignedWeightDeflection(p);
    return true;
}

bool SolveSpringConstant(ParameterSet& p) {
    if (p.weightDeflection == 0)
        return false;
    const double k = SpringConstantFormula(p.massKg, p.weightDeflection);
    if (!std::isfinite(k))
        return false;
    p.springConstant = k;
    return true;
}

}  // namespace

int SolveStaticQuantity(ParameterSet& p, StaticQuantity solveFor) {
    switch (solveFor) {
        case StaticQuantity::Mass:
            return SolveMass(p) ? 1 : 0;
        case StaticQuantity::WeightDeflection:
            return SolveDeflection(p) ? 1 : 0;
        case StaticQuantity::SpringConstant:
            return SolveSpringConstant(p) ? 1 : 0;
        // Each solver call stands left of && so that it still runs after an earlier one failed,
        // and a quantity just solved feeds the next. With only the mass given, the deflection is
        // refused for its zero spring constant, then the spring constant for its zero deflection,
        // and the result is 0.
        default: {
            bool solved = true;
            if (p.massKg == 0)
                solved = SolveMass(p) && solved;
            if (p.weightDeflection == 0)
                solved = SolveDeflection(p) && solved;
            if (p.springConstant == 0)
                solved = SolveSpringConstant(p) && solved;
            return solved ? 1 : 0;
        }
    }
}
