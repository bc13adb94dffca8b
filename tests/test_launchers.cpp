// The e-mail and web launchers on Linux: the cases every platform shares,
// run with the launcher program set to a recorder, and what only a program
// of one's own shows (exactly one argument, never through a shell, the child
// reaped, a program that is missing).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/launchers.h"
#include "launcher_cases.h"
#include "simhost/fileio/fileio.h"

#if defined(__linux__)
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using launcher_cases::FakeWindow;
using launcher_cases::ReadFile;
using ::testing::HasSubstr;

namespace {

#if defined(__linux__)
// Children of this process, running or zombie, as /proc lists them.
std::size_t ChildProcesses() {
    const std::string self = std::to_string(getpid());
    std::size_t children = 0;
    std::error_code ec;
    // Processes come and go while the list is read: an entry that vanishes
    // mid-read is no child of ours any more.
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        try {
            stat = ReadFile(it->path() / "stat");
        } catch (const std::exception&) {
            continue;
        }
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the name: " <state> <parent id> ...".
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        if (parent == self)
            ++children;
    }
    return children;
}
#endif

// The recorder is a program that writes its argument count and each
// argument in <> to a file of its own, renamed into place once complete.
class PosixLaunchers : public launcher_cases::LauncherRig {
protected:
    void SetUp() override {
        LauncherRig::SetUp();
        recorder = folder / "record.sh";
        std::ofstream(recorder) << "#!/bin/sh\n"
                                   "dir=$(dirname \"$0\")\n"
                                   "tmp=\"$dir/call.$$.tmp\"\n"
                                   "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '<%s>\\n' "
                                   "\"$a\"; done; } > \"$tmp\"\n"
                                   "mv \"$tmp\" \"$dir/call.$$.done\"\n";
        fs::permissions(recorder, fs::perms::owner_all, fs::perm_options::add);
    }

    void Open(bool on) override { simhost::SetLauncherProgram(on ? recorder.string() : ""); }

    fs::path recorder;
};

}  // namespace

namespace launcher_cases {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, LauncherCases, PosixLaunchers);
}  // namespace launcher_cases

namespace {

// A double quote and a % that starts no escape mean nothing to a program
// started without a shell; the Windows shell would change them, so there
// they are refused.
TEST_F(PosixLaunchers, QuotesAndPercentSignsArriveUntouched) {
    const char* const urls[] = {
        "http://example.com/?q='single'&r=\"double\"",
        "https://example.com/\\n*?~%s%n|>&<",
    };
    ExpectArriveUntouched(urls);
}

#if defined(__linux__)
TEST_F(PosixLaunchers, AStartedProgramIsReapedWithoutTheCallerWaiting) {
    Open(true);
    LaunchURL(FakeWindow(1), String("https://example.com/reaped"));
    ASSERT_EQ(WaitForCalls(1).size(), 1u);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ChildProcesses() != 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ChildProcesses(), 0u) << "a finished launcher program is left as a zombie";
}
#endif

TEST_F(PosixLaunchers, AProgramThatCannotStartIsReported) {
    const std::string missing = (folder / "no-such-program").string();
    simhost::SetLauncherProgram(missing);
    LaunchURL(FakeWindow(1), String("https://example.com"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(missing));
    EXPECT_EQ(simhost::GetLaunchRequests().size(), 1u);
}

}  // namespace
