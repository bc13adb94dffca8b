// Spring rigs built straight into the replacement host's scene, by the
// naming convention, for the tests and the benchmarks: what a user's model
// holds, without a file.
#pragma once

#include <string>

#include "rig/naming.h"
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

// Spring n: master, attach bones spelled as the rig check spells them, dummy,
// and segments FS_000k_n spaced evenly from the lower attach bone up.
inline void AddSpring(simhost::Model& model, unsigned n, const SpringShape& shape = {}) {
    const std::string master = rig_naming::MasterName(n);
    const std::string s = rig_naming::SpringSuffix(master);
    simhost::Bone& root = model.AddBone(master);
    if (shape.withLower)
        model.AddBone(rig_naming::CompanionName(rig_naming::kMadeLowerAttachPrefix, s), &root,
                      {0, shape.lowerY, 0});
    if (shape.withUpper)
        model.AddBone(rig_naming::CompanionName(rig_naming::kMadeUpperAttachPrefix, s), &root,
                      {0, shape.upperY, 0});
    if (!shape.withDummy)
        return;
    simhost::Bone& dummy = model.AddBone(rig_naming::CompanionName(rig_naming::kDummyPrefix, s),
                                         &root, {0, shape.lowerY, 0});
    for (int k = 1; k <= shape.segments; ++k) {
        const float y = shape.lowerY + (shape.upperY - shape.lowerY) * static_cast<float>(k - 1) /
                                           static_cast<float>(shape.segments);
        model.AddBone(rig_naming::SegmentName(k, s), &dummy, {0, y, 0});
    }
}

}  // namespace fixture
