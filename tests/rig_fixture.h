// Small spring rigs in the replacement host, and a fresh host session for
// every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simhost/plugin/session.h"

namespace fixture {

struct SpringShape {
    int segments = 5;
    float lowerY = 0.0f;
    float upperY = 50.0f;
    bool withLower = true;
    bool withUpper = true;
    bool withDummy = true;
};

// Spring n as the naming convention asks: master, attach bones spelled as the
// rig check spells them, dummy, and segments FS_000k_n spaced evenly.
inline void AddSpring(simhost::Model& model, unsigned n, const SpringShape& shape = {}) {
    const std::string s = "_" + std::to_string(n);
    simhost::Bone& master = model.AddBone("FMaster" + s);
    if (shape.withLower)
        model.AddBone("FAttach_u" + s, &master, {0, shape.lowerY, 0});
    if (shape.withUpper)
        model.AddBone("FAttach_o" + s, &master, {0, shape.upperY, 0});
    if (!shape.withDummy)
        return;
    simhost::Bone& dummy = model.AddBone("FSDummy" + s, &master, {0, shape.lowerY, 0});
    for (int k = 1; k <= shape.segments; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "FS_%04d%s", k, s.c_str());
        const float y = shape.lowerY + (shape.upperY - shape.lowerY) * static_cast<float>(k - 1) /
                                           static_cast<float>(shape.segments);
        model.AddBone(name, &dummy, {0, y, 0});
    }
}

// A fresh session for every test: default project, progress bar offered.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::ResetSession(); }
    void TearDown() override { simhost::ResetSession(); }

    simhost::Project& project() { return simhost::CurrentProject(); }
    simhost::Model& NewModel(const char* name = "Spring") { return project().AddModel(name); }
};

}  // namespace fixture
