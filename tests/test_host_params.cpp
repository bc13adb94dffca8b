// The dialog's parameters as vibrel-host reads them by name for its reports.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "apps/host/params.h"

using vibrel::host::NamedParam;

const std::vector<NamedParam> kDialogParams = {{"settleTime", 159LL},
                                               {"framesPerSecond", 25.0},
                                               {"selectedMaster", std::string("FMaster_2")},
                                               {"model", std::monostate{}}};

TEST(Params, NumbersAndTextsAreReadByName) {
    EXPECT_EQ(vibrel::host::ParamNumber(kDialogParams, "settleTime"), 159.0);
    EXPECT_EQ(vibrel::host::ParamNumber(kDialogParams, "framesPerSecond"), 25.0);
    EXPECT_EQ(vibrel::host::ParamText(kDialogParams, "selectedMaster"), "FMaster_2");
    EXPECT_EQ(vibrel::host::ParamText(kDialogParams, "model"), "");
}

// A parameter read under a name the dialog does not use (a field renamed on
// one side) would otherwise be a silent zero in the plot's marks and the
// key figure.
TEST(Params, AMissingOrMistypedParameterIsAnErrorThatNamesIt) {
    struct Case {
        std::vector<NamedParam> params;
        const char* name;
        bool asNumber;
    };
    const Case cases[] = {
        {kDialogParams, "settleTimeTicks", true},  // renamed
        {{}, "settleTime", true},                  // no dialog closed
        {kDialogParams, "selectedMaster", true},   // a text
        {kDialogParams, "model", true},            // none
        {kDialogParams, "selectedSpring", false},  // renamed
        {kDialogParams, "settleTime", false},      // a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.asNumber)
                vibrel::host::ParamNumber(c.params, c.name);
            else
                vibrel::host::ParamText(c.params, c.name);
            ADD_FAILURE() << "read without an error";
        } catch (const vibrel::host::ParamError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + std::string(c.name) + "\""),
                      std::string::npos)
                << error.what();
        }
    }
}
