#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "simhost/plugin/progress.h"

namespace {

// Everything drawn into the stand-in terminal; closes it.
std::string Drawn(std::FILE* terminal) {
    std::rewind(terminal);
    std::string drawn;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, terminal)) > 0;)
        drawn.append(buffer, n);
    std::fclose(terminal);
    return drawn;
}

}  // namespace

using simhost::ProgressBar;
using simhost::ProgressEvent;
using Kind = ProgressEvent::Kind;

TEST(ProgressBar, RecordsCallsAndFoldsRepeatedPercentages) {
    ProgressBar bar;
    EXPECT_EQ(bar.Initialize(), 1);
    bar.SetMessage1("Create Channels");
    bar.SetMessage2(nullptr);
    for (int p : {0, 0, 0, 1, 1, 0})
        bar.SetProgress(p);
    bar.Uninitialize();
    const std::vector<ProgressEvent> expected = {
        {Kind::Initialize, ""},     {Kind::Message1, "Create Channels"}, {Kind::Message2, ""},
        {Kind::Progress, "", 0, 3}, {Kind::Progress, "", 1, 2},          {Kind::Progress, "", 0, 1},
        {Kind::Uninitialize, ""},
    };
    EXPECT_EQ(bar.Events(), expected);
    EXPECT_FALSE(bar.Active());
}

TEST(ProgressBar, DrawsOnlyWhileActiveAndWhenThePercentageMoves) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    ProgressBar bar;
    bar.DrawTo(terminal);
    bar.SetProgress(50);  // not active yet: nothing drawn
    bar.Initialize();
    bar.SetMessage1("Create Keyframes");
    for (int i = 0; i < 1000; ++i)
        bar.SetProgress(i / 10);
    bar.Uninitialize();
    const std::string drawn = Drawn(terminal);
    std::size_t lines = 0;
    for (std::size_t pos = 0; (pos = drawn.find('\r', pos)) != std::string::npos; ++pos)
        ++lines;
    // The message at 0 %, one line per later percentage 1..99, the clearing.
    EXPECT_EQ(lines, 1u + 99u + 1u);
    EXPECT_NE(drawn.find("Create Keyframes"), std::string::npos);
    EXPECT_NE(drawn.find(" 99%"), std::string::npos);
    // The 50 % before Initialize was not drawn: only the one from the loop.
    const std::size_t first = drawn.find(" 50%");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(drawn.find(" 50%", first + 1), std::string::npos);
}

// With a plan of the run's phases, the drawn line is the whole run's: each
// phase takes its share, and the line never goes back.
TEST(ProgressBar, APlanDrawsTheWholeRun) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    ProgressBar bar;
    bar.DrawTo(terminal);
    bar.PlanRun([] { return std::vector<double>{1, 3, 1, 3}; });
    bar.Initialize();
    for (const char* spring : {"FMaster_1", "FMaster_2"}) {
        bar.SetMessage1("Create Channels");
        bar.SetMessage2(spring);
        for (int p : {0, 50, 100})
            bar.SetProgress(p);
        bar.SetMessage1("Create Keyframes");
        for (int p : {0, 50, 100, 40})
            bar.SetProgress(p);
    }
    bar.Uninitialize();
    const std::string drawn = Drawn(terminal);
    std::vector<int> percents;
    for (std::size_t pos = 0; (pos = drawn.find("] ", pos)) != std::string::npos; pos += 2)
        percents.push_back(std::stoi(drawn.substr(pos + 2)));
    // Eighths of the run: 1/8 for the channels, 3/8 for the keys of each
    // (a new message draws the same percentage again).
    percents.erase(std::unique(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents, (std::vector<int>{0, 6, 12, 31, 50, 56, 62, 81, 100}));
    EXPECT_NE(drawn.find("Create Keyframes FMaster_2"), std::string::npos);
}

TEST(ProgressBar, WithoutAPlanEachPhaseRunsOnItsOwn) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    ProgressBar bar;
    bar.DrawTo(terminal);
    bar.Initialize();
    bar.SetMessage1("Create Channels");
    bar.SetProgress(100);
    bar.SetMessage1("Create Keyframes");
    bar.SetProgress(50);
    bar.Uninitialize();
    const std::string drawn = Drawn(terminal);
    // The second phase starts again at 0 %.
    const std::size_t keyframes = drawn.find("Create Keyframes");
    ASSERT_NE(keyframes, std::string::npos);
    EXPECT_TRUE(
        drawn.substr(keyframes, drawn.find('\r', keyframes) - keyframes).ends_with("]   0%"))
        << drawn;
    EXPECT_NE(drawn.find(" 50%", keyframes), std::string::npos);
}
