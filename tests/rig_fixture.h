// Small spring rigs in the replacement host (testsupport/rig_builder.h), and
// a fresh host session for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simhost/plugin/session.h"
#include "testsupport/rig_builder.h"

namespace fixture {

// A fresh session for every test: default project, progress bar offered.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::ResetSession(); }
    void TearDown() override { simhost::ResetSession(); }

    simhost::Project& project() { return simhost::CurrentProject(); }
    simhost::Model& NewModel(const char* name = "Spring") { return project().AddModel(name); }
};

}  // namespace fixture
