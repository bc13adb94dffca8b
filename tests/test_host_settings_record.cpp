// The settings dialog's record as vibrel-host builds it from the dialog's
// dump: every field typed, and a dump that does not match an error.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "apps/host/settings_record.h"
#include "rig/parameter_fields.h"

namespace {

using vibrel::host::NamedParam;
using vibrel::host::ParamValue;

// A dump as the dialog gives it: every field of the record, numbers 0 and
// names none, with `changed` in place of the values it names.
std::vector<NamedParam> Dump(const std::vector<NamedParam>& changed = {}) {
    std::vector<NamedParam> dump;
    for (const parameter_fields::Field& field : parameter_fields::kFields) {
        ParamValue value = field.kind == parameter_fields::Kind::Name     ? ParamValue{}
                           : field.kind == parameter_fields::Kind::Number ? ParamValue{0.0}
                                                                          : ParamValue{0LL};
        for (const NamedParam& c : changed)
            if (c.name == field.name)
                value = c.value;
        dump.push_back({field.name, value});
    }
    return dump;
}

std::vector<NamedParam> Without(std::vector<NamedParam> dump, const std::string& name) {
    std::erase_if(dump, [&](const NamedParam& p) { return p.name == name; });
    return dump;
}

}  // namespace

TEST(SettingsRecord, EveryKindOfFieldIsTyped) {
    const vibrel::host::SettingsRecord record =
        vibrel::host::RecordFromDump(Dump({{"settleTime", 159LL},
                                           {"framesPerSecond", 25LL},
                                           {"massKg", 0.1},
                                           {"weightDeflection", static_cast<double>(9.80665016f)},
                                           {"attachTop", 1LL},
                                           {"selectedMaster", std::string("FMaster_2")},
                                           {"model", std::monostate{}}}));
    EXPECT_EQ(record.values.settleTime.GetTicks(), 159);
    EXPECT_EQ(record.values.framesPerSecond, 25);
    EXPECT_EQ(record.values.massKg, 0.1);
    EXPECT_EQ(record.values.weightDeflection, 9.80665016f);
    EXPECT_EQ(record.values.attachTop, 1);
    EXPECT_EQ(record.selectedMaster, "FMaster_2");
    EXPECT_EQ(record.model, std::nullopt);
    EXPECT_EQ(record.values.selectedMaster, nullptr);
}

// A field under a name the dialog does not use (renamed on one side) would
// otherwise be a silent zero in the plot's marks and the key figure.
TEST(SettingsRecord, AMissingOrMistypedFieldIsAnErrorThatNamesIt) {
    struct Case {
        std::vector<NamedParam> dump;
        const char* name;
    };
    const Case cases[] = {
        {Without(Dump(), "settleTime"), "settleTime"},                     // renamed
        {{}, "massKg"},                                                    // no dialog closed
        {Dump({{"settleTime", std::string("FMaster_1")}}), "settleTime"},  // a text
        {Dump({{"endTime", std::monostate{}}}), "endTime"},                // none
        {Without(Dump(), "selectedMaster"), "selectedMaster"},             // renamed
        {Dump({{"model", 3LL}}), "model"},                                 // a number
        {Dump({{"selectedMaster", 0.5}}), "selectedMaster"},               // a number
        {Dump({{"settleTime", 1e12}}), "settleTime"},                      // past a Time
        {Dump({{"framesPerSecond", 2.5}}), "framesPerSecond"},             // not whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            vibrel::host::RecordFromDump(c.dump);
            ADD_FAILURE() << "read without an error";
        } catch (const vibrel::host::ParamError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + std::string(c.name) + "\""),
                      std::string::npos)
                << error.what();
        }
    }
}
