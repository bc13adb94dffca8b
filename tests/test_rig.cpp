/*
 * Builds small bone models and checks how the rig functions read them: whether CheckRig accepts a
 * model, how springs are walked by number, how a master's companion bones and segments are found,
 * and what deflection its attach bones allow. The Rig tests get a model from NewModel, add bones
 * by name and pass it to the function under test; loops that build one model per case reset the
 * session first. The other tests need no model and pin down ParameterSet's zeroed start and
 * layout, the numbering of its saved settings and the rule for animating every spring.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "rig/parameter_fields.h"
#include "rig/rig.h"
#include "rig_fixture.h"

namespace {

class Rig : public fixture::HostTest {
protected:
    // Adds the names in the order given and without a parent, so these models are flat lists of
    // bones.
    simhost::Model& ModelWith(std::initializer_list<const char*> names) {
        simhost::Model& model = NewModel();
        for (const char* name : names)
            model.AddBone(name);
        return model;
    }
};

}  // namespace

TEST_F(Rig, CheckCases) {
    struct Case {
        const char* what;
        std::vector<const char*> bones;
        // What CheckRig returns; the flag below is what it leaves in the record. The two are
        // independent: a rig can fail and still count as having several springs.
        int correct;
        int multipleSprings;
    };
    const Case cases[] = {
        {"exactly the six bones",
         {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "FS_0002_1"},
         1,
         0},
        {"letter case plays no part",
         {"fmaster_1", "Fattach_o_1", "FATTACH_U_1", "fsdummy_1", "fs_0001_1", "FS_0002_1"},
         1,
         0},
        {"seven bones without FS_0002_1",
         {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "Other", "More"},
         0,
         0},
        {"a second spring",
         {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "FS_0002_1",
          "FMaster_2"},
         1,
         1},
        {"a second spring on a rig that fails",
         {"FMaster_1", "FMaster_2", "A", "B", "C", "D"},
         0,
         1},
        {"a master numbered with a leading zero",
         {"FMaster_01", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "FS_0002_1"},
         0,
         0},
    };
    for (const Case& c : cases) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        for (const char* name : c.bones)
            model.AddBone(name);
        ParameterSet p;
        EXPECT_EQ(CheckRig(&model, p), c.correct) << c.what;
        EXPECT_EQ(p.multipleSprings, c.multipleSprings) << c.what;
    }
}

// FMaster_2 is there, yet the flag stays 0: the number of bones is tested first, and with five
// CheckRig returns before it looks any name up. The call counter proves that order.
TEST_F(Rig, FiveBonesOrFewerFailBeforeAnyLookup) {
    simhost::Model& model =
        ModelWith({"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FMaster_2"});
    ParameterSet p;
    EXPECT_EQ(CheckRig(&model, p), 0);
    EXPECT_EQ(model.FindBoneCalls(), 0u);
    EXPECT_EQ(p.multipleSprings, 0);
}

TEST_F(Rig, SpringsEndAtTheFirstMissingNumber) {
    // Number 3 is missing, so the walk stops after 2 and never gets to FMaster_4.
    simhost::Model& model = ModelWith({"FMaster_1", "FMaster_2", "FMaster_4"});
    std::vector<std::string> seen;
    ForEachSpring(&model, [&](HBone* master, const std::string& name) {
        EXPECT_EQ(master, model.FindBone(name.c_str()));
        seen.push_back(master->GetName());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"FMaster_1", "FMaster_2"}));
}

TEST_F(Rig, MasterNamesHaveNoLeadingZeros) {
    EXPECT_EQ(MasterName(1), "FMaster_1");
    EXPECT_EQ(MasterName(12), "FMaster_12");
    simhost::Model& model = ModelWith({"FMaster_01"});
    // FMaster_1 and FMaster_01 are different names to FindBone, so a zero-padded master cannot be
    // found by its number.
    EXPECT_EQ(model.FindBone(MasterName(1).c_str()), nullptr);
}

// The first underscore counts, not the last: F_a_b gives _a_b, and a lone underscore gives itself.
TEST(SpringSuffix, FromTheFirstUnderscore) {
    struct Case {
        const char* name;
        const char* suffix;
    };
    const Case cases[] = {
        {"FMaster_1", "_1"}, {"FMaster_12", "_12"}, {"FMaster", ""}, {"F_a_b", "_a_b"}, {"_", "_"}};
    for (const Case& c : cases)
        EXPECT_EQ(SpringSuffix(c.name), c.suffix) << c.name;
    EXPECT_EQ(SpringSuffix(nullptr), "");
}

TEST_F(Rig, CompanionBonesOfSpringTwelve) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 12);
    // The suffix _12 ties the master to its companions; in their names u marks the lower attach
    // bone and o the upper one.
    const SpringBones bones = FindSpringBones(&model, "FMaster_12");
    ASSERT_TRUE(bones.Complete());
    EXPECT_STREQ(bones.lowerAttach->GetName(), "FAttach_u_12");
    EXPECT_STREQ(bones.upperAttach->GetName(), "FAttach_o_12");
    EXPECT_STREQ(bones.dummy->GetName(), "FSDummy_12");
    // FMaster_1 is the beginning of FMaster_12, but spring 1 is not in this model, so no full set
    // may be found.
    EXPECT_FALSE(FindSpringBones(&model, "FMaster_1").Complete());
}

TEST_F(Rig, SegmentsAreTheDummysChildrenInOrder) {
    simhost::Model& model = NewModel();
    simhost::Bone& dummy = model.AddBone("FSDummy_1");
    EXPECT_EQ(CountSegments(&dummy), 0);
    // The names are out of alphabetical order and in mixed case, so the order checked below can
    // only be that of adding.
    model.AddBone("Zeta", &dummy);
    simhost::Bone& alpha = model.AddBone("alpha", &dummy);
    model.AddBone("grandchild", &alpha);  // not a segment
    model.AddBone("Mid", &dummy);
    EXPECT_EQ(CountSegments(&dummy), 3);
    std::vector<std::string> order;
    for (HBone* b = dummy.GetChildBone(); b != nullptr; b = b->GetSiblingBone())
        order.push_back(b->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(CountSegments(nullptr), 0);
}

TEST_F(Rig, MaximumDeflection) {
    struct Case {
        // Heights of 50 and 10 lie 40 apart and give 19; swapped they give -19, so the sign tells
        // which attach bone is higher. Equal heights give 0.
        float upperY, lowerY, expected;
    };
    for (const Case c : {Case{50, 10, 19}, Case{10, 50, -19}, Case{30, 30, 0}}) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1, {.lowerY = c.lowerY, .upperY = c.upperY});
        // -1 is none of the expected results, so a call that forgot to write its output would fail
        // even the case whose answer is 0.
        float maximum = -1;
        EXPECT_EQ(ComputeMaximumDeflection(&model, model.FindBone("FMaster_1"), maximum), 1);
        EXPECT_EQ(maximum, c.expected);
    }
}

TEST_F(Rig, MaximumDeflectionNeedsBothAttachBones) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    // Spring 1 is complete, so the failure on spring 2 shows that the attach bones are looked up
    // for the master passed in, not for the first one.
    fixture::AddSpring(model, 2, {.withUpper = false});
    float maximum = 7;
    EXPECT_EQ(ComputeMaximumDeflection(&model, model.FindBone("FMaster_2"), maximum), 0);
    // On failure the caller's value stays as it was, so the return value must be checked before
    // the result is used.
    EXPECT_EQ(maximum, 7.0f);
    EXPECT_EQ(ComputeMaximumDeflection(&model, nullptr, maximum), 0);
}

TEST(ParameterSet, StartsZeroed) {
    const ParameterSet p{};
    EXPECT_EQ(p.massKg, 0.0);
    EXPECT_EQ(p.springConstant, 0.0);
    EXPECT_EQ(p.weightDeflection, 0.0f);
    EXPECT_EQ(p.extraDeflection, 0.0f);
    // Joined by OR, the fields give 0 only when every one of them is 0; a failure therefore does
    // not say which field was set.
    EXPECT_EQ(p.weightDeflectionNegative | p.extraDeflectionNegative | p.attachTop |
                  p.considerWeightDeflection | p.multipleSprings | p.allSpringsSame |
                  p.metricUnits | p.framesPerSecond | p.timeMode | p.measurementUnits,
              0);
    EXPECT_EQ(p.selectedMaster, nullptr);
    EXPECT_EQ(p.model, nullptr);
    EXPECT_EQ(p.damping, 0.0);
    EXPECT_EQ(p.beginTime.GetTicks() | p.endTime.GetTicks() | p.settleTime.GetTicks() |
                  p.halfPeriod.GetTicks(),
              0);
    EXPECT_EQ(p.displayMass, 0.0);
    EXPECT_EQ(p.displaySpringConstant, 0.0);
    EXPECT_EQ(p.signedWeightDeflection, 0.0f);
    EXPECT_EQ(p.signedExtraDeflection, 0.0f);
    EXPECT_EQ(p.maximumDeflection, 0.0f);
    EXPECT_EQ(p.dampedAngularFrequency, 0.0);
    EXPECT_EQ(p.decayRate, 0.0);
}

// The record's layout is shared with every part: fields in their order, with
// their widths.
TEST(ParameterSet, FieldsInDeclaredOrderAndTypes) {
    // offsetof, used below, is sure to work only on standard-layout types.
    static_assert(std::is_standard_layout_v<ParameterSet>);
    static_assert(std::is_same_v<decltype(ParameterSet::weightDeflection), float>);
    static_assert(std::is_same_v<decltype(ParameterSet::selectedMaster), HBone*>);
    static_assert(std::is_same_v<decltype(ParameterSet::model), HModelCache*>);
    static_assert(std::is_same_v<decltype(ParameterSet::halfPeriod), Time>);
    static_assert(std::is_same_v<decltype(ParameterSet::framesPerSecond), int>);
    static_assert(sizeof(int) == 4 && sizeof(Time) == 4);
    // Written by hand in the record's order. The count below notices an entry dropped from this
    // list, but not a field newly added to the record, so both must be changed together.
    const std::size_t offsets[] = {
        offsetof(ParameterSet, massKg),
        offsetof(ParameterSet, springConstant),
        offsetof(ParameterSet, weightDeflection),
        offsetof(ParameterSet, extraDeflection),
        offsetof(ParameterSet, weightDeflectionNegative),
        offsetof(ParameterSet, extraDeflectionNegative),
        offsetof(ParameterSet, attachTop),
        offsetof(ParameterSet, considerWeightDeflection),
        offsetof(ParameterSet, multipleSprings),
        offsetof(ParameterSet, allSpringsSame),
        offsetof(ParameterSet, selectedMaster),
        offsetof(ParameterSet, model),
        offsetof(ParameterSet, damping),
        offsetof(ParameterSet, beginTime),
        offsetof(ParameterSet, endTime),
        offsetof(ParameterSet, settleTime),
        offsetof(ParameterSet, halfPeriod),
        offsetof(ParameterSet, metricUnits),
        offsetof(ParameterSet, displayMass),
        offsetof(ParameterSet, displaySpringConstant),
        offsetof(ParameterSet, signedWeightDeflection),
        offsetof(ParameterSet, signedExtraDeflection),
        offsetof(ParameterSet, framesPerSecond),
        offsetof(ParameterSet, timeMode),
        offsetof(ParameterSet, measurementUnits),
        offsetof(ParameterSet, maximumDeflection),
        offsetof(ParameterSet, dampedAngularFrequency),
        offsetof(ParameterSet, decayRate),
    };
    static_assert(std::size(offsets) == 28);
    for (std::size_t i = 1; i < std::size(offsets); ++i)
        EXPECT_LT(offsets[i - 1], offsets[i]) << i;
}

// A persisted field left out of the settings' order is never saved: the
// table refuses to compile unless the orders run from 1 to the count.
TEST(ParameterFields, TheSettingsOrderChecksItself) {
    using parameter_fields::Field;
    using parameter_fields::Kind;
    // The same member serves all the sample fields, since only their order and key matter here.
    constexpr auto kMass = &ParameterSet::massKg;
    const auto setting = [&](int order) { return Field{"f", kMass, Kind::Number, "", order, "K"}; };
    const Field memoryOnly{"f", kMass, Kind::Number, ""};
    const Field keyWithoutOrder{"f", kMass, Kind::Number, "", 0, "K"};
    const Field orderWithoutKey{"f", kMass, Kind::Number, "", 1};
    struct Case {
        const char* name;
        std::vector<Field> fields;
        bool complete;
    };
    // Position in the table is free: 2, none, 1, 3 passes. Orders 1 and 3 fail because two
    // settings must be numbered 1 and 2; 1, 1, 2 fails because three settings need a 3. An order
    // and a key must also come together or not at all.
    const Case cases[] = {
        {"NoSettings", {memoryOnly}, true},
        {"OneToThree", {setting(2), memoryOnly, setting(1), setting(3)}, true},
        {"Gap", {setting(1), setting(3)}, false},
        {"Repeat", {setting(1), setting(1), setting(2)}, false},
        {"StartsAtTwo", {setting(2)}, false},
        {"KeyWithoutOrder", {setting(1), keyWithoutOrder}, false},
        {"OrderWithoutKey", {orderWithoutKey}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameter_fields::SettingOrderIsComplete(c.fields), c.complete) << c.name;

    // Counts along with the real table: the first setting visited must have order 1, the next 2,
    // and so on. The final comparison catches a walk that ends early.
    int visited = 0;
    parameter_fields::ForEachSetting(
        [&](const Field& field) { EXPECT_EQ(field.settingOrder, ++visited) << field.name; });
    EXPECT_EQ(visited, parameter_fields::kSettingCount);
}

// One rule for which springs a run animates: all of them only on a rig of
// several springs with "all springs same" checked.
TEST(ParameterSet, EverySpringIsAnimatedOnlyWithSeveralAndAllTheSame) {
    // All four combinations of the two flags, so neither one alone can switch the rule on.
    const struct {
        int multipleSprings;
        int allSpringsSame;
        bool every;
    } cases[] = {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, true}};
    for (const auto& c : cases) {
        ParameterSet p;
        p.multipleSprings = c.multipleSprings;
        p.allSpringsSame = c.allSpringsSame;
        EXPECT_EQ(AnimatesEverySpring(p), c.every) << c.multipleSprings << c.allSpringsSame;
    }
}
