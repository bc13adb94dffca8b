// The per-user registry's cases that hold on every platform, through the
// host's public functions: values that read back to the bit, sections,
// forms, and what is refused. Each platform's test derives a rig from
// RegistryRig (a store of its own per test) and instantiates RegistryCases
// on it.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/registry.h"
#include "simhost/fileio/fileio.h"

namespace registry_cases {

// The type of the default value picks the overload, and with it the stored form. A wrapper for
// each type settles that in its name, so a literal written as 1 where 1.0f was meant cannot
// silently test the other form.
inline int GetInt(const char* section, const char* key, int defaultValue) {
    return GetLocalRegistryValue(String(section), String(key), defaultValue);
}
inline float GetFloat(const char* section, const char* key, float defaultValue) {
    return GetLocalRegistryValue(String(section), String(key), defaultValue);
}
// The result is 1 when the value was stored and 0 when it was refused.
inline int SetInt(const char* section, const char* key, int value) {
    return SetLocalRegistryValue(String(section), String(key), value);
}
inline int SetFloat(const char* section, const char* key, float value) {
    return SetLocalRegistryValue(String(section), String(key), value);
}

// Comparing bits tells apart what == calls equal: -0.0f equals 0.0f, but its bits are 0x80000000
// and not 0.
inline std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

struct IntCase {
    const char* key;
    int value;
};

// INT_MIN has no positive counterpart, so code that reads the digits first and negates afterwards
// would overflow on it. The key "minus one" also tries a space in a name.
inline constexpr IntCase kIntCases[] = {
    {"zero", 0}, {"answer", 42}, {"minus one", -1}, {"max", INT_MAX}, {"min", INT_MIN}};

struct FloatCase {
    const char* key;
    float value;
};

// Several of these have no short exact decimal form: 123456.789f is really 123456.7890625. A store
// that writes text needs up to nine significant digits to give the same bits back. The smallest
// denormal shows whether tiny values are turned into zero.
inline constexpr FloatCase kFloatCases[] = {
    {"tenth", 0.1f},
    {"gravity", 980.665f},
    {"large", 123456.789f},
    {"smallest denormal", std::numeric_limits<float>::denorm_min()},
    {"smallest normal", FLT_MIN},
    {"negative zero", -0.0f},
    {"max", FLT_MAX},
    {"lowest", -FLT_MAX},
    {"one", 1.0f},
    {"third", 1.0f / 3.0f},
};

inline constexpr float kNonFiniteFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity()};

// Catches every report; a platform's rig gives each test a store of its own.
class RegistryRig : public ::testing::Test {
protected:
    // A derived rig with a SetUp of its own must call this one too, or `messages` stays empty and
    // the checks that nothing was reported prove nothing.
    void SetUp() override {
        simhost::SetMessageSink(
            [this](const std::string& message) { messages.push_back(message); });
    }
    void TearDown() override { simhost::SetMessageSink(nullptr); }

    // Makes the next access read the store again, as a new session would.
    virtual void Reload() = 0;
    // Whether nothing at all has been written to the store.
    virtual bool NothingStored() const = 0;

    std::vector<std::string> messages;
};

template <class Rig>
class RegistryCases : public Rig {};

TYPED_TEST_SUITE_P(RegistryCases);

// Looking up a missing value must not write the default into the store. The defaults are not zero,
// so a zero returned by mistake shows.
TYPED_TEST_P(RegistryCases, AbsentValuesGiveTheDefaultAndStoreNothing) {
    EXPECT_EQ(GetInt("Vibrel HXT", "iterations", 17), 17);
    EXPECT_EQ(GetFloat("Vibrel HXT", "damping", 0.5f), 0.5f);
    EXPECT_TRUE(this->NothingStored());
    EXPECT_TRUE(this->messages.empty());
}

// The default 7 is not among the cases, so a value lost in the reload cannot pass for a stored
// one.
TYPED_TEST_P(RegistryCases, IntsSurviveAFreshLoad) {
    for (const IntCase& c : kIntCases)
        ASSERT_EQ(SetInt("Ints", c.key, c.value), 1) << c.key;
    this->Reload();
    for (const IntCase& c : kIntCases)
        EXPECT_EQ(GetInt("Ints", c.key, 7), c.value) << c.key;
    EXPECT_TRUE(this->messages.empty());
}

TYPED_TEST_P(RegistryCases, FloatsSurviveAFreshLoadBitForBit) {
    for (const FloatCase& c : kFloatCases)
        ASSERT_EQ(SetFloat("Floats", c.key, c.value), 1) << c.key;
    this->Reload();
    for (const FloatCase& c : kFloatCases)
        EXPECT_EQ(Bits(GetFloat("Floats", c.key, 7.0f)), Bits(c.value)) << c.key;
    EXPECT_TRUE(this->messages.empty());
}

// "own" exists only in "Second"; asking "First" for it must give the default -5 and not find the
// other section's 3.
TYPED_TEST_P(RegistryCases, SectionsKeepTheirOwnKeys) {
    ASSERT_EQ(SetInt("First", "shared", 1), 1);
    ASSERT_EQ(SetInt("Second", "shared", 2), 1);
    ASSERT_EQ(SetInt("Second", "own", 3), 1);
    this->Reload();
    EXPECT_EQ(GetInt("First", "shared", 0), 1);
    EXPECT_EQ(GetInt("Second", "shared", 0), 2);
    EXPECT_EQ(GetInt("First", "own", -5), -5);
}

// Nothing is converted between forms: the stored int 3 read as a float gives the default 9.5, not
// 3.0. The first pass reads right after the set, the second after a reload, so both ways must
// agree.
TYPED_TEST_P(RegistryCases, AskingForTheOtherFormGivesTheDefault) {
    ASSERT_EQ(SetInt("S", "count", 3), 1);
    ASSERT_EQ(SetFloat("S", "ratio", 0.25f), 1);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cached" : "reloaded");
        EXPECT_EQ(GetFloat("S", "count", 9.5f), 9.5f);
        EXPECT_EQ(GetInt("S", "ratio", 9), 9);
        this->Reload();
    }
}

// The default -1 differs from both earlier ints, so the int read also shows that no old value is
// left beside the new float.
TYPED_TEST_P(RegistryCases, ANewSetReplacesTheValueAndItsForm) {
    ASSERT_EQ(SetInt("S", "k", 1), 1);
    ASSERT_EQ(SetInt("S", "k", 2), 1);
    ASSERT_EQ(SetFloat("S", "k", 2.5f), 1);
    this->Reload();
    EXPECT_EQ(GetInt("S", "k", -1), -1);
    EXPECT_EQ(GetFloat("S", "k", -1.0f), 2.5f);
}

// Two keys are needed: "k" shows that a refused set keeps the value from before, "other" that it
// does not create one.
TYPED_TEST_P(RegistryCases, NonFiniteFloatsAreRefusedAndKeepTheValueBefore) {
    ASSERT_EQ(SetFloat("S", "k", 1.5f), 1);
    for (const float value : kNonFiniteFloats) {
        EXPECT_EQ(SetFloat("S", "k", value), 0) << value;
        EXPECT_EQ(SetFloat("S", "other", value), 0) << value;
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cached" : "reloaded");
        EXPECT_EQ(GetFloat("S", "k", 0.0f), 1.5f);
        EXPECT_EQ(GetFloat("S", "other", 2.0f), 2.0f);
        this->Reload();
    }
}

// A null section and a null key are tried separately, since either alone must be enough for a
// refusal.
TYPED_TEST_P(RegistryCases, NullStringsGiveTheDefaultAndStoreNothing) {
    const String none;
    const String name("name");
    EXPECT_EQ(SetLocalRegistryValue(none, name, 1), 0);
    EXPECT_EQ(SetLocalRegistryValue(name, none, 1), 0);
    EXPECT_EQ(SetLocalRegistryValue(none, name, 1.0f), 0);
    EXPECT_EQ(GetLocalRegistryValue(none, name, 4), 4);
    EXPECT_EQ(GetLocalRegistryValue(name, none, 4.0f), 4.0f);
    EXPECT_TRUE(this->NothingStored());
}

REGISTER_TYPED_TEST_SUITE_P(RegistryCases, AbsentValuesGiveTheDefaultAndStoreNothing,
                            IntsSurviveAFreshLoad, FloatsSurviveAFreshLoadBitForBit,
                            SectionsKeepTheirOwnKeys, AskingForTheOtherFormGivesTheDefault,
                            ANewSetReplacesTheValueAndItsForm,
                            NonFiniteFloatsAreRefusedAndKeepTheValueBefore,
                            NullStringsGiveTheDefaultAndStoreNothing);

}  // namespace registry_cases
