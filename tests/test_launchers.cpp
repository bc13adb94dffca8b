// The e-mail and web launchers: the request log, and what reaches a real
// program when one is set (exactly one argument, untouched, and only for
// addresses that pass the check).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/launchers.h"
#include "simhost/fileio/fileio.h"

#if defined(__linux__)
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using simhost::LaunchRequest;
using ::testing::HasSubstr;

namespace {

HWND FakeWindow(std::uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// Each test has its own folder, an empty log, no program and caught reports.
class LaunchersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vibrel-launchers-" + std::to_string(std::random_device{}()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        simhost::ClearLaunchRequests();
        simhost::SetLauncherProgram("");
        simhost::SetMessageSink(
            [this](const std::string& message) { messages.push_back(message); });
    }

    void TearDown() override {
        simhost::SetLauncherProgram("");
        simhost::ClearLaunchRequests();
        simhost::SetMessageSink(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A program that writes its argument count and each argument in <> to a
    // file of its own, renamed into place once complete.
    void UseRecorder() {
        const fs::path script = folder / "record.sh";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "dir=$(dirname \"$0\")\n"
                                 "tmp=\"$dir/call.$$.tmp\"\n"
                                 "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '<%s>\\n' "
                                 "\"$a\"; done; } > \"$tmp\"\n"
                                 "mv \"$tmp\" \"$dir/call.$$.done\"\n";
        fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
        simhost::SetLauncherProgram(script.string());
    }

    // What the recorder wrote, once `count` calls have finished; the wait
    // only guards against a hang, it is not a speed check.
    std::vector<std::string> WaitForCalls(std::size_t count) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            std::vector<std::string> calls;
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().extension() == ".done")
                    calls.push_back(ReadFile(entry.path()));
            }
            if (calls.size() >= count || std::chrono::steady_clock::now() > giveUp) {
                std::sort(calls.begin(), calls.end());
                return calls;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    fs::path folder;
    std::vector<std::string> messages;
};

TEST_F(LaunchersTest, RecordsEveryRequestWithOwnerAndText) {
    LaunchEMail(FakeWindow(0x10), String("support@example.com"));
    LaunchURL(FakeWindow(0x20), String("https://example.com/help"));
    LaunchURL(nullptr, String("not even checked"));

    const std::vector<LaunchRequest> requests = simhost::GetLaunchRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, LaunchRequest::Kind::EMail);
    EXPECT_EQ(requests[0].owner, FakeWindow(0x10));
    EXPECT_EQ(requests[0].address, "support@example.com");
    EXPECT_TRUE(requests[0].hadText);
    EXPECT_EQ(requests[1].kind, LaunchRequest::Kind::Url);
    EXPECT_EQ(requests[1].owner, FakeWindow(0x20));
    EXPECT_EQ(requests[1].address, "https://example.com/help");
    EXPECT_EQ(requests[2].owner, nullptr);
    EXPECT_EQ(requests[2].address, "not even checked");
    EXPECT_TRUE(messages.empty()) << "only recording checks nothing";

    simhost::ClearLaunchRequests();
    EXPECT_TRUE(simhost::GetLaunchRequests().empty());
}

TEST_F(LaunchersTest, ANullStringIsRecordedWithoutText) {
    LaunchEMail(FakeWindow(1), String());
    LaunchURL(FakeWindow(2), String());
    const std::vector<LaunchRequest> requests = simhost::GetLaunchRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const LaunchRequest& request : requests) {
        EXPECT_FALSE(request.hadText);
        EXPECT_EQ(request.address, "");
    }
}

TEST_F(LaunchersTest, AWebAddressArrivesAsExactlyOneUntouchedArgument) {
    const char* const urls[] = {
        "https://example.com/a b  c",           "http://example.com/?q='single'&r=\"double\"",
        "https://example.com/;rm -rf nothing;", "https://example.com/$(touch pwned)",
        "https://example.com/`touch pwned`",    "https://example.com/\\n*?~%s%n|>&<",
        "HTTPS://EXAMPLE.COM/caf\xC3\xA9",
    };
    UseRecorder();
    for (const char* url : urls)
        LaunchURL(FakeWindow(1), String(url));

    std::vector<std::string> expected;
    for (const char* url : urls)
        expected.push_back("1\n<" + std::string(url) + ">\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WaitForCalls(std::size(urls)), expected);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(LaunchersTest, AnEMailAddressArrivesAsOneMailtoArgument) {
    UseRecorder();
    LaunchEMail(FakeWindow(1), String("first.last+tag_1@mail-host.example.com"));
    EXPECT_EQ(WaitForCalls(1),
              std::vector<std::string>{"1\n<mailto:first.last+tag_1@mail-host.example.com>\n"});
    EXPECT_TRUE(messages.empty());
}

struct Refusal {
    LaunchRequest::Kind kind;
    const char* address;
};

// A refused address is logged and reported but nothing starts; one good
// request afterwards shows the program itself works.
TEST_F(LaunchersTest, RefusedAddressesAreRecordedReportedAndNotStarted) {
    const Refusal refusals[] = {
        {LaunchRequest::Kind::Url, "file:///etc/passwd"},
        {LaunchRequest::Kind::Url, "javascript:alert(1)"},
        {LaunchRequest::Kind::Url, "-https://example.com"},
        {LaunchRequest::Kind::Url, "--help"},
        {LaunchRequest::Kind::Url, "ftp://example.com"},
        {LaunchRequest::Kind::Url, " https://example.com"},
        {LaunchRequest::Kind::Url, "https://"},
        {LaunchRequest::Kind::Url, ""},
        {LaunchRequest::Kind::Url, "https://example.com/\nsecond line"},
        {LaunchRequest::Kind::EMail, "a b@example.com"},
        {LaunchRequest::Kind::EMail, "a;b@example.com"},
        {LaunchRequest::Kind::EMail, "$(id)@example.com"},
        {LaunchRequest::Kind::EMail, "`id`@example.com"},
        {LaunchRequest::Kind::EMail, "\"quoted\"@example.com"},
        {LaunchRequest::Kind::EMail, "-x@example.com"},
        {LaunchRequest::Kind::EMail, "a@b@example.com"},
        {LaunchRequest::Kind::EMail, "nobody"},
        {LaunchRequest::Kind::EMail, "@example.com"},
        {LaunchRequest::Kind::EMail, "someone@"},
        {LaunchRequest::Kind::EMail, "a@example.com?cc=b@example.com"},
        {LaunchRequest::Kind::EMail, ""},
    };
    UseRecorder();
    for (const Refusal& refusal : refusals) {
        messages.clear();
        if (refusal.kind == LaunchRequest::Kind::Url) {
            LaunchURL(FakeWindow(1), String(refusal.address));
        } else {
            LaunchEMail(FakeWindow(1), String(refusal.address));
        }
        ASSERT_EQ(messages.size(), 1u) << refusal.address;
        EXPECT_THAT(messages[0], HasSubstr("Not opening")) << refusal.address;
    }
    EXPECT_EQ(simhost::GetLaunchRequests().size(), std::size(refusals));

    messages.clear();
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
    EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchersTest, ANullStringIsNotStartedAndIsReported) {
    UseRecorder();
    LaunchURL(FakeWindow(1), String());
    LaunchEMail(FakeWindow(1), String());
    EXPECT_EQ(messages.size(), 2u);
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
}

TEST_F(LaunchersTest, WithNoProgramNothingStarts) {
    UseRecorder();
    simhost::SetLauncherProgram("");
    LaunchURL(FakeWindow(1), String("https://example.com/before"));
    LaunchEMail(FakeWindow(1), String("someone@example.com"));
    UseRecorder();
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
    EXPECT_EQ(simhost::GetLaunchRequests().size(), 3u);
    EXPECT_TRUE(messages.empty());
}

#if defined(__linux__)
TEST_F(LaunchersTest, AStartedProgramIsReapedWithoutTheCallerWaiting) {
    UseRecorder();
    LaunchURL(FakeWindow(1), String("https://example.com/reaped"));
    ASSERT_EQ(WaitForCalls(1).size(), 1u);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ChildProcesses() != 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ChildProcesses(), 0u) << "a finished launcher program is left as a zombie";
}
#endif

TEST_F(LaunchersTest, AProgramThatCannotStartIsReported) {
    const std::string missing = (folder / "no-such-program").string();
    simhost::SetLauncherProgram(missing);
    LaunchURL(FakeWindow(1), String("https://example.com"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(missing));
    EXPECT_EQ(simhost::GetLaunchRequests().size(), 1u);
}

}  // namespace
