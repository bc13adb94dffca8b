// The launchers' cases that hold on every platform: the record of requests,
// the addresses that reach the opening program untouched and those the
// shared checks refuse. Each platform's test derives a rig from LauncherRig
// (how addresses are opened there, and a recorder in their place) and
// instantiates LauncherCases on it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/launchers.h"
#include "simhost/fileio/fileio.h"

namespace launcher_cases {

namespace fs = std::filesystem;
using simhost::LaunchRequest;

// The handle is only a number in pointer form and nothing here dereferences it. The values matter
// only where a test compares owners, so RecordsEveryRequestWithOwnerAndText uses two different
// ones, 0x10 and 0x20.
inline HWND FakeWindow(std::uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

// Binary mode keeps line ends as written on every platform, which the expected strings with their
// bare "\n" rely on. A file that cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct AddressCase {
    LaunchRequest::Kind kind;
    const char* address;
};

// Web addresses that must reach the program exactly as they are, on every
// platform: spaces, shell syntax and characters outside ASCII included.
inline constexpr const char* kUntouchedUrls[] = {
    "https://example.com/help",
    "http://example.com/?q='single'&r=1",
    "https://example.com/a b  c",
    "https://example.com/;rm -rf nothing;",
    "https://example.com/$(touch pwned)",
    "https://example.com/`touch pwned`",
    "https://example.com/$(touch pwned)&calc.exe",
    "https://example.com/a%20b%2Fc^|>&<",
    "HTTPS://EXAMPLE.COM/caf\xC3\xA9",
};

// Addresses the checks of every platform refuse.
inline constexpr AddressCase kRefusedEverywhere[] = {
    {LaunchRequest::Kind::Url, "file:///etc/passwd"},
    {LaunchRequest::Kind::Url, "file:///C:/windows/win.ini"},
    {LaunchRequest::Kind::Url, "C:\\windows\\system32\\calc.exe"},
    {LaunchRequest::Kind::Url, "javascript:alert(1)"},
    {LaunchRequest::Kind::Url, "mailto:someone@example.com"},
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
    {LaunchRequest::Kind::EMail, "a\"b@example.com"},
    {LaunchRequest::Kind::EMail, "%USERNAME%@example.com"},
    {LaunchRequest::Kind::EMail, "-x@example.com"},
    {LaunchRequest::Kind::EMail, "a@b@example.com"},
    {LaunchRequest::Kind::EMail, "nobody"},
    {LaunchRequest::Kind::EMail, "@example.com"},
    {LaunchRequest::Kind::EMail, "someone@"},
    {LaunchRequest::Kind::EMail, "a@example.com?cc=b@example.com"},
    {LaunchRequest::Kind::EMail, ""},
};

// Each test has its own folder, where the platform's recorder writes each
// call it gets, an empty log, opening off and every report caught.
class LauncherRig : public ::testing::Test {
protected:
    // A derived rig that overrides SetUp has to call this one first, or it has no folder and no
    // caught reports. Calling the pure virtual Open is possible here because the object is
    // complete by now; in the constructor it would not be.
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a value-parameterized test holds a slash, as in "Refuses/3", which would
        // otherwise name a folder inside a folder; it becomes "Refuses_3".
        std::replace(name.begin(), name.end(), '/', '_');
        // The random number keeps two processes that run the same test at the same time out of
        // each other's folder.
        folder = fs::temp_directory_path() /
                 ("vibrel-launchers-" + std::to_string(std::random_device{}()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        simhost::ClearLaunchRequests();
        Open(false);
        // The sink holds a pointer to this fixture, so it must not outlive it; TearDown takes it
        // out again.
        simhost::SetMessageSink(
            [this](const std::string& message) { messages.push_back(message); });
    }

    // Opening goes off before the folder is removed, so that no later request is sent to a
    // recorder whose folder is gone.
    void TearDown() override {
        Open(false);
        simhost::ClearLaunchRequests();
        simhost::SetMessageSink(nullptr);
        // With an error code a folder that cannot be removed, for instance because a file in it is
        // still in use, neither throws nor fails the test.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // On, every address that passes the checks goes to the recorder; off,
    // requests are only recorded.
    virtual void Open(bool on) = 0;

    // The kind alone picks the launcher. The owner is always 1, since the tests that use this do
    // not look at it.
    static void Launch(const AddressCase& request) {
        if (request.kind == LaunchRequest::Kind::Url) {
            LaunchURL(FakeWindow(1), String(request.address));
        } else {
            LaunchEMail(FakeWindow(1), String(request.address));
        }
    }

    // What the recorder wrote, once `count` calls have finished; the wait
    // only guards against a hang, it is not a speed check.
    std::vector<std::string> WaitForCalls(std::size_t count) const {
        // The steady clock is not moved by changes to the system time, so the limit stays 30
        // seconds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            std::vector<std::string> calls;
            for (const auto& entry : fs::directory_iterator(folder)) {
                // Only a file with this extension counts as a finished call; whatever else lies in
                // the folder is passed over.
                if (entry.path().extension() == ".done")
                    calls.push_back(ReadFile(entry.path()));
            }
            // More calls than asked for are returned as well, so an unexpected one makes the
            // caller's comparison fail. After the time limit whatever has arrived is returned, and
            // the caller reports the difference.
            if (calls.size() >= count || std::chrono::steady_clock::now() > giveUp) {
                // Neither the folder's listing nor the order in which separate programs finish is
                // fixed, so callers compare sorted lists.
                std::sort(calls.begin(), calls.end());
                return calls;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Each web address reaches the recorder as exactly one argument, as it
    // is, and nothing in it runs.
    void ExpectArriveUntouched(std::span<const char* const> urls) {
        Open(true);
        for (const char* url : urls)
            LaunchURL(FakeWindow(1), String(url));

        std::vector<std::string> expected;
        for (const char* url : urls)
            expected.push_back("1\n<" + std::string(url) + ">\n");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(WaitForCalls(urls.size()), expected);
        EXPECT_TRUE(messages.empty());
        // Some of the addresses hold "touch pwned". Had a shell run it, the file would appear in
        // its working folder, so both the test's folder and the current one are searched.
        EXPECT_FALSE(fs::exists(folder / "pwned"));
        EXPECT_FALSE(fs::exists("pwned"));
    }

    // A refused address is recorded and reported but nothing opens; one good
    // request afterwards shows the recorder itself works.
    void ExpectRefused(std::span<const AddressCase> refusals) {
        // Opening has to be on here: while it is off, requests are recorded without being checked,
        // and no report would come.
        Open(true);
        const std::size_t before = simhost::GetLaunchRequests().size();
        for (const AddressCase& refusal : refusals) {
            // Emptying the list for each address ties exactly one report to it, so two reports for
            // one address cannot make up for none for the next.
            messages.clear();
            Launch(refusal);
            ASSERT_EQ(messages.size(), 1u) << refusal.address;
            EXPECT_THAT(messages[0], ::testing::HasSubstr("Not opening")) << refusal.address;
        }
        // Counting from `before` leaves out requests the test made earlier.
        EXPECT_EQ(simhost::GetLaunchRequests().size(), before + refusals.size());

        messages.clear();
        LaunchURL(FakeWindow(1), String("https://example.com/after"));
        // The good request is sent last, so waiting for one call also gives earlier ones time to
        // show. A refused address that had opened and finished by then would stand in the list and
        // break the comparison.
        EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
        EXPECT_TRUE(messages.empty());
    }

    fs::path folder;
    std::vector<std::string> messages;
};

// The base depends on the template parameter, so the test bodies must reach its members through
// this->; a bare `messages` would not be found.
template <class Rig>
class LauncherCases : public Rig {};

TYPED_TEST_SUITE_P(LauncherCases);

// SetUp left opening off, so a text that is no address and a null owner are both recorded without
// a report.
TYPED_TEST_P(LauncherCases, RecordsEveryRequestWithOwnerAndText) {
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
    EXPECT_TRUE(this->messages.empty()) << "only recording checks nothing";

    simhost::ClearLaunchRequests();
    EXPECT_TRUE(simhost::GetLaunchRequests().empty());
}

// The address reads as "" here, so hadText is what tells the record that no text was given.
TYPED_TEST_P(LauncherCases, ANullStringIsRecordedWithoutText) {
    LaunchEMail(FakeWindow(1), String());
    LaunchURL(FakeWindow(2), String());
    const std::vector<LaunchRequest> requests = simhost::GetLaunchRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const LaunchRequest& request : requests) {
        EXPECT_FALSE(request.hadText);
        EXPECT_EQ(request.address, "");
    }
}

TYPED_TEST_P(LauncherCases, AWebAddressArrivesAsExactlyOneUntouchedArgument) {
    this->ExpectArriveUntouched(kUntouchedUrls);
}

// The caller passes the bare address; the "mailto:" in the expected argument is added by the
// launcher.
TYPED_TEST_P(LauncherCases, AnEMailAddressArrivesAsOneMailtoArgument) {
    this->Open(true);
    LaunchEMail(FakeWindow(1), String("first.last+tag_1@mail-host.example.com"));
    EXPECT_EQ(this->WaitForCalls(1),
              std::vector<std::string>{"1\n<mailto:first.last+tag_1@mail-host.example.com>\n"});
    EXPECT_TRUE(this->messages.empty());
}

TYPED_TEST_P(LauncherCases, RefusedAddressesAreRecordedReportedAndNotOpened) {
    this->ExpectRefused(kRefusedEverywhere);
}

TYPED_TEST_P(LauncherCases, ANullStringIsNotOpenedAndIsReported) {
    this->Open(true);
    LaunchURL(FakeWindow(1), String());
    LaunchEMail(FakeWindow(1), String());
    EXPECT_EQ(this->messages.size(), 2u);
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(this->WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
}

// Turning it on first shows that off takes effect again afterwards. The two valid addresses sent
// while it is off are recorded but must not be kept and opened later: three requests, one call.
TYPED_TEST_P(LauncherCases, WithOpeningOffNothingOpens) {
    this->Open(true);
    this->Open(false);
    LaunchURL(FakeWindow(1), String("https://example.com/before"));
    LaunchEMail(FakeWindow(1), String("someone@example.com"));
    this->Open(true);
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(this->WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
    EXPECT_EQ(simhost::GetLaunchRequests().size(), 3u);
    EXPECT_TRUE(this->messages.empty());
}

// A new TYPED_TEST_P must be added to this list as well, since googletest runs only the names
// registered here and reports one left out.
REGISTER_TYPED_TEST_SUITE_P(LauncherCases, RecordsEveryRequestWithOwnerAndText,
                            ANullStringIsRecordedWithoutText,
                            AWebAddressArrivesAsExactlyOneUntouchedArgument,
                            AnEMailAddressArrivesAsOneMailtoArgument,
                            RefusedAddressesAreRecordedReportedAndNotOpened,
                            ANullStringIsNotOpenedAndIsReported, WithOpeningOffNothingOpens);

}  // namespace launcher_cases
