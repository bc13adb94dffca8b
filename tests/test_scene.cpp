/*
 * Exercises the simulated host's scene from both sides: bones are built through simhost's own
 * calls and read back through the host interface that plug-in code uses. The tests cover name
 * lookup, refused bones, child order, pivots and translate keys, then the free functions that
 * reach the current project, its counters and the progress bar. The fixture supplies the project
 * and NewModel adds a model to it; a session-wide setting such as the withheld progress bar lasts
 * until ResetSession.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "rig_fixture.h"

namespace {

class Scene : public fixture::HostTest {};

}  // namespace

TEST_F(Scene, FindBoneIgnoresLetterCase) {
    simhost::Model& model = NewModel();
    simhost::Bone& bone = model.AddBone("Fattach_o_1");
    for (const char* name : {"Fattach_o_1", "FAttach_o_1", "FATTACH_O_1", "fattach_o_1"})
        EXPECT_EQ(model.FindBone(name), &bone) << name;
    EXPECT_EQ(model.FindBone("Fattach_o_12"), nullptr);
    EXPECT_EQ(model.FindBone(""), nullptr);
    EXPECT_EQ(model.FindBone(nullptr), nullptr);
    // Four spellings and three misses make seven; lookups with an empty or null name count as
    // well.
    EXPECT_EQ(model.FindBoneCalls(), 7u);
}

TEST_F(Scene, FindBoneInALargeModel) {
    simhost::Model& model = NewModel();
    for (unsigned n = 1; n <= 2000; ++n)
        fixture::AddSpring(model, n, {.segments = 3});
    // Three segments give seven bones to a spring, so 2000 springs make 14000, with no number's
    // names clashing with another's.
    EXPECT_EQ(model.CountBones(), 2000 * 7);
    EXPECT_STREQ(model.FindBone("fs_0003_1999")->GetName(), "FS_0003_1999");
    EXPECT_EQ(model.FindBone("FMaster_2001"), nullptr);
}

TEST_F(Scene, BadBonesAreRefused) {
    simhost::Model& model = NewModel();
    simhost::Bone& root = model.AddBone("Root");
    EXPECT_THROW(model.AddBone("ROOT"), std::invalid_argument);
    EXPECT_THROW(model.AddBone(""), std::invalid_argument);
    simhost::Model other("other");
    simhost::Bone& foreign = other.AddBone("Foreign");
    EXPECT_THROW(model.AddBone("Child", &foreign), std::invalid_argument);
    // Each refused call must leave the model as it was: of four attempts here only Root counts,
    // and it has gained no child.
    EXPECT_EQ(model.CountBones(), 1);
    EXPECT_EQ(root.FirstChild(), nullptr);
}

TEST_F(Scene, ChildrenInTheOrderAdded) {
    simhost::Model& model = NewModel();
    simhost::Bone& root = model.AddBone("Root");
    simhost::Bone& a = model.AddBone("A", &root);
    simhost::Bone& b = model.AddBone("B", &root);
    simhost::Bone& c = model.AddBone("C", &root);
    EXPECT_EQ(root.GetChildBone(), &a);
    EXPECT_EQ(a.GetSiblingBone(), &b);
    EXPECT_EQ(b.GetSiblingBone(), &c);
    EXPECT_EQ(c.GetSiblingBone(), nullptr);
    EXPECT_EQ(c.GetChildBone(), nullptr);
    EXPECT_EQ(b.Parent(), &root);
}

TEST_F(Scene, BoneGivesItsPivotAndTranslateChannel) {
    simhost::Model& model = NewModel();
    simhost::Bone& bone = model.AddBone("B", nullptr, {1, 2, 3});
    HBone* h = &bone;
    EXPECT_EQ(h->GetBoneCache()->GetPivot()->GetValue(), (Vector{1, 2, 3}));
    HVectorProperty* translate = h->GetTransform()->GetTranslate();
    EXPECT_EQ(translate, &bone.Translate());
    EXPECT_EQ(translate->GetValue(Time()), Vector{});
    EXPECT_EQ(h->IsCache(), 0);
}

TEST_F(Scene, ModelsCanBeCaches) {
    EXPECT_EQ(project().AddModel("Instance").IsCache(), 0);
    EXPECT_EQ(project().AddModel("Library", true).IsCache(), 1);
}

TEST_F(Scene, FreeFunctionsReportTheCurrentProject) {
    project().fps = 29.97f;
    project().timeMode = kTimeModeSmpte;
    project().measurementUnits = 4;
    EXPECT_EQ(GetHProject(), &project());
    EXPECT_EQ(GetHProject()->GetFPS(), 29.97f);
    EXPECT_EQ(GetTimeMode(), 0);
    EXPECT_EQ(GetMeasurementUnits(), 4);
    EXPECT_NE(GetMainApplicationWnd(), nullptr);
    GetHProject()->UpdateAllViews(1);
    RefreshAllTrees();
    EXPECT_EQ(project().updateAllViewsCalls, 1u);
    EXPECT_EQ(project().refreshAllTreesCalls, 1u);
}

TEST_F(Scene, ProgressBarMayBeWithheld) {
    EXPECT_EQ(GetProgressBar(), &simhost::CurrentProgressBar());
    simhost::SetProgressBarAvailable(false);
    EXPECT_EQ(GetProgressBar(), nullptr);
    // ResetSession puts back the default, so a withheld bar does not carry over into later code.
    simhost::ResetSession();
    EXPECT_NE(GetProgressBar(), nullptr);
}

TEST_F(Scene, UpdatingTheViewsSettlesKeyStorage) {
    simhost::Model& model = NewModel();
    simhost::Bone& bone = model.AddBone("B");
    for (std::int32_t i = 0; i < 5000; ++i)
        bone.Translate().StoreValue(Time::FromTicks(i), {}, 0);
    // Measured while the keys are still as StoreValue left them, so the drop below can only come
    // from UpdateAllViews, which frees spare memory without losing a key.
    const std::size_t before = bone.Translate().BytesAllocated();
    GetHProject()->UpdateAllViews(1);
    EXPECT_LT(bone.Translate().BytesAllocated(), before);
    EXPECT_EQ(bone.Translate().KeyCount(), 5000u);
}
