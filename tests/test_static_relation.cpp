/*
 * Checks the balance mass * 9.80665 = spring constant * deflection / 100, in kg, N/m and cm,
 * solved for one of the three, and the conversion between these SI values and the shown ones. The
 * solver and the converters write their results back into the ParameterSet they are given, whose
 * fields are then compared exactly. UpdateDisplayValues goes from SI to display fields and
 * DeriveSIValues the other way, so a solve that starts from shown values needs DeriveSIValues
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/static_relation.h"

namespace {

using enum StaticQuantity;

ParameterSet Metric(double mass, float deflection, double springConstant) {
    ParameterSet p;
    p.metricUnits = 1;
    p.massKg = mass;
    p.weightDeflection = deflection;
    p.springConstant = springConstant;
    return p;
}

}  // namespace

TEST(StaticRelation, WorkedValues) {
    struct Case {
        const char* what;
        StaticQuantity solveFor;
        double mass;
        float deflection;
        double springConstant;
        double expectedMass;
        float expectedDeflection;
        double expectedSpringConstant;
    };
    // Deflections are in cm: 200 N/m * 0.05 m = 10 N, and 10 / 9.80665 rounds to 1.01971621 kg.
    // Likewise 2 kg at 10 cm gives 19.6133 N / 0.1 m = 196.133 N/m.
    const Case cases[] = {
        {"mass from deflection 5 and spring constant 200", Mass, 0, 5, 200, 1.01971621, 5, 200},
        {"deflection from mass 1 and spring constant 100", WeightDeflection, 1, 0, 100, 1,
         9.806650161743164f, 100},
        {"deflection from mass 2 and spring constant 150", WeightDeflection, 2, 0, 150, 2,
         13.075532913208008f, 150},
        {"spring constant from mass 2 and deflection 10", SpringConstant, 2, 10, 0, 2, 10, 196.133},
        {"an explicit request replaces a value", SpringConstant, 2, 10, 555, 2, 10, 196.133},
        {"missing fills only the zero", Missing, 1, 1, 0, 1, 1, 980.665},
        {"missing with all three positive solves nothing", Missing, 1, 1, 500, 1, 1, 500},
        {"an unknown quantity acts as missing", static_cast<StaticQuantity>(7), 0, 5, 200,
         1.01971621, 5, 200},
    };
    for (const Case& c : cases) {
        ParameterSet p = Metric(c.mass, c.deflection, c.springConstant);
        // The result is 1 even for the row with three positive quantities, where no field changes,
        // so 1 does not prove that something was solved.
        EXPECT_EQ(SolveStaticQuantity(p, c.solveFor), 1) << c.what;
        EXPECT_EQ(p.massKg, c.expectedMass) << c.what;
        EXPECT_EQ(p.weightDeflection, c.expectedDeflection) << c.what;
        EXPECT_EQ(p.springConstant, c.expectedSpringConstant) << c.what;
    }
}

TEST(StaticRelation, DeflectionRoundedToEightDecimalsThenSinglePrecision) {
    EXPECT_EQ(DeflectionFormula(2, 150), 13.07553333);
    // Neighbouring floats near 13 lie about 1e-6 apart, so the cast shifts 13.07553333 by about
    // 4e-7.
    EXPECT_EQ(static_cast<float>(DeflectionFormula(2, 150)), 13.075532913208008f);
}

TEST(StaticRelation, SolvedDeflectionKeepsItsShownSign) {
    ParameterSet p = Metric(0, 0, 0);
    p.signedWeightDeflection = -3.0f;
    p.displayMass = 1;
    p.displaySpringConstant = 100;
    // Splits -3 into magnitude 3 and a negative flag, and replaces the zero mass and spring
    // constant with the display values. The solve yields a positive magnitude and takes the sign
    // from the flag.
    DeriveSIValues(p);
    EXPECT_EQ(p.weightDeflection, 3.0f);
    EXPECT_EQ(p.weightDeflectionNegative, 1);
    ASSERT_EQ(SolveStaticQuantity(p, WeightDeflection), 1);
    EXPECT_EQ(p.weightDeflection, 9.80665f);
    EXPECT_EQ(p.signedWeightDeflection, -9.80665f);
}

// Deflection is divided by the spring constant and the spring constant by the deflection; a zero
// divisor returns 0 and keeps the old value.
TEST(StaticRelation, ZeroDivisorLeavesTheQuantityUnchanged) {
    ParameterSet noSpring = Metric(2, 4, 0);
    EXPECT_EQ(SolveStaticQuantity(noSpring, WeightDeflection), 0);
    EXPECT_EQ(noSpring.weightDeflection, 4.0f);

    ParameterSet noDeflection = Metric(2, 0, 300);
    EXPECT_EQ(SolveStaticQuantity(noDeflection, SpringConstant), 0);
    EXPECT_EQ(noDeflection.springConstant, 300);
}

TEST(StaticRelation, ResultsThatWouldNotBeFiniteAreNotStored) {
    // The deflection would be about 1e303 cm: beyond single precision.
    ParameterSet tinySpring = Metric(1e6, 3, 1e-300);
    EXPECT_EQ(SolveStaticQuantity(tinySpring, WeightDeflection), 0);
    EXPECT_EQ(tinySpring.weightDeflection, 3.0f);

    // 1e300 kg * 9.80665 over 1e-32 m is about 1e333 N/m, past the largest double of about
    // 1.8e308, so the old 5 stays.
    ParameterSet tinyDeflection = Metric(1e300, 1e-30f, 5);
    EXPECT_EQ(SolveStaticQuantity(tinyDeflection, SpringConstant), 0);
    EXPECT_EQ(tinyDeflection.springConstant, 5);
}

TEST(StaticRelation, CountsOnlyStrictlyPositiveQuantities) {
    EXPECT_EQ(CountPositiveQuantities(Metric(1, 1, 1)), 3);
    EXPECT_EQ(CountPositiveQuantities(Metric(0, 0, 5)), 1);
    EXPECT_EQ(CountPositiveQuantities(Metric(-1, 2, 5)), 2);
    EXPECT_EQ(CountPositiveQuantities(Metric(0, 0, 0)), 0);
}

TEST(DisplayValues, MetricCopiesExactly) {
    ParameterSet p = Metric(0.50985811, 1, 980.665);
    UpdateDisplayValues(p);
    EXPECT_EQ(p.displayMass, 0.50985811);
    EXPECT_EQ(p.displaySpringConstant, 980.665);
}

TEST(DisplayValues, ImperialRoundsToEightDecimals) {
    struct Case {
        double mass, springConstant, displayMass, displaySpringConstant;
    };
    // 1 / 0.45359237 rounds to 2.20462262 lb, and 100 / 14.593902937206364 to 6.85217659 lbf/ft.
    const Case cases[] = {
        {1, 100, 2.20462262, 6.85217659},
        {1, 980.665, 2.20462262, 67.19689751},
        {1, 0, 2.20462262, 0},                   // no division for a zero spring constant
        {0.45359237, 14.593902937206364, 1, 1},  // the pound and the pound-force
    };
    for (const Case& c : cases) {
        ParameterSet p;
        p.metricUnits = 0;
        p.massKg = c.mass;
        p.springConstant = c.springConstant;
        UpdateDisplayValues(p);
        EXPECT_EQ(p.displayMass, c.displayMass);
        EXPECT_EQ(p.displaySpringConstant, c.displaySpringConstant);
    }
}

TEST(DisplayValues, ImperialReadBackIsNotRounded) {
    ParameterSet p;
    p.metricUnits = 0;
    p.displayMass = 10;
    p.displaySpringConstant = 100;
    DeriveSIValues(p);
    EXPECT_EQ(p.massKg, 4.535923700000001);
    EXPECT_EQ(p.massKg, 10 * kKilogramsPerPound);
    EXPECT_EQ(p.springConstant, 1459.3902937206365);
    EXPECT_EQ(p.springConstant, 100 * kNewtonsPerMetrePerLbfPerFt);

    // 100 N/m shown as 6.85217659 lbf/ft comes back as 100.00000006305768 N/m.
    p.displaySpringConstant = 6.85217659;
    // The excess of 6.3e-8 N/m stems from the eight decimals of the shown value; the
    // multiplication here adds no rounding to decimals.
    DeriveSIValues(p);
    EXPECT_EQ(p.springConstant, 100.00000006305768);
    EXPECT_EQ(p.springConstant, 6.85217659 * 14.593902937206364);
}

// The pound of the mass is the pound of the spring rate's pound-force: so
// many pounds hang one foot down a spring of as many lbf/ft.
TEST(DisplayValues, PoundsStretchAPoundPerFootSpringOneFoot) {
    for (const double pounds : {1.0, 10.0}) {
        ParameterSet p;
        p.metricUnits = 0;
        p.displayMass = pounds;
        p.displaySpringConstant = pounds;
        DeriveSIValues(p);
        // The pounds cancel in mass * 9.80665 / spring constant, which leaves 0.3048 m, or 30.48
        // cm, for both loads.
        EXPECT_EQ(DeflectionFormula(p.massKg, p.springConstant), 30.48) << pounds;
    }
}

TEST(DisplayValues, SignedDisplayRule) {
    ParameterSet p;
    p.weightDeflection = 3.5f;
    p.extraDeflection = 2.0f;
    p.weightDeflectionNegative = 1;
    // The flag set above negates the weight deflection alone; the extra deflection stays positive.
    ApplySignedWeightDeflection(p);
    ApplySignedExtraDeflection(p);
    EXPECT_EQ(p.signedWeightDeflection, -3.5f);
    EXPECT_EQ(p.signedExtraDeflection, 2.0f);
}
