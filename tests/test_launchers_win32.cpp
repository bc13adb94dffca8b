// The e-mail and web launchers on Windows: the request log, and what reaches
// the program registered for an address's scheme when shell launching is on
// (exactly one argument, untouched, and only for addresses that pass the
// check). The registered programs are swapped for a recorder during each
// test and put back after it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "host/launchers.h"
#include "simhost/fileio/fileio.h"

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

fs::path OwnFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

// The command a scheme's "open" verb runs, as HKEY_CLASSES_ROOT holds it.
class SchemeHandler {
public:
    explicit SchemeHandler(std::wstring scheme)
        : commandKey_(std::move(scheme) + L"\\shell\\open\\command") {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, commandKey_.c_str(), 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            original_ = ReadCommand(key);
            ::RegCloseKey(key);
        }
    }
    ~SchemeHandler() {
        if (original_) {
            Set(*original_);
        } else {
            ::RegDeleteKeyW(HKEY_CLASSES_ROOT, commandKey_.c_str());
        }
    }
    SchemeHandler(const SchemeHandler&) = delete;
    SchemeHandler& operator=(const SchemeHandler&) = delete;

    bool Set(const std::wstring& command) const {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, commandKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const LSTATUS status = ::RegSetValueExW(
            key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

private:
    static std::optional<std::wstring> ReadCommand(HKEY key) {
        DWORD size = 0;
        if (::RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::wstring command(size / sizeof(wchar_t), L'\0');
        if (::RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, command.data(), &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        command.resize(size / sizeof(wchar_t));
        while (!command.empty() && command.back() == L'\0')
            command.pop_back();
        return command;
    }

    std::wstring commandKey_;
    std::optional<std::wstring> original_;
};

// Each test has its own folder, an empty log, shell launching off, the
// recorder registered for mailto, http and https, and caught reports.
class LaunchersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vibrel-launchers-" + std::to_string(std::random_device{}()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        simhost::ClearLaunchRequests();
        simhost::SetShellLaunching(false);
        simhost::SetMessageSink(
            [this](const std::string& message) { messages.push_back(message); });
        const std::wstring recorder = L"\"" + (OwnFolder() / VIBREL_LAUNCH_RECORDER).wstring() +
                                      L"\" \"" + folder.wstring() + L"\" \"%1\"";
        for (const wchar_t* scheme : {L"mailto", L"http", L"https"}) {
            handlers.push_back(std::make_unique<SchemeHandler>(scheme));
            ASSERT_TRUE(handlers.back()->Set(recorder))
                << "cannot register the recorder for the scheme (needs write access to "
                   "HKEY_CLASSES_ROOT, as under Wine)";
        }
    }

    void TearDown() override {
        simhost::SetShellLaunching(false);
        simhost::ClearLaunchRequests();
        simhost::SetMessageSink(nullptr);
        handlers.clear();
        std::error_code ec;
        fs::remove_all(folder, ec);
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
    std::vector<std::unique_ptr<SchemeHandler>> handlers;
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

TEST_F(LaunchersTest, AWebAddressReachesItsHandlerAsExactlyOneUntouchedArgument) {
    const char* const urls[] = {
        "https://example.com/help",
        "http://example.com/?q='single'&r=1",
        "https://example.com/;rm -rf nothing;",
        "https://example.com/a b  c",
        "https://example.com/$(touch pwned)&calc.exe",
        "https://example.com/a%20b%2Fc^|>&<",
        "HTTPS://EXAMPLE.COM/caf\xC3\xA9",
    };
    simhost::SetShellLaunching(true);
    for (const char* url : urls)
        LaunchURL(FakeWindow(1), String(url));

    std::vector<std::string> expected;
    for (const char* url : urls)
        expected.push_back("1\n<" + std::string(url) + ">\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WaitForCalls(std::size(urls)), expected);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

TEST_F(LaunchersTest, AnEMailAddressReachesItsHandlerAsOneMailtoArgument) {
    simhost::SetShellLaunching(true);
    LaunchEMail(FakeWindow(1), String("first.last+tag_1@mail-host.example.com"));
    EXPECT_EQ(WaitForCalls(1),
              std::vector<std::string>{"1\n<mailto:first.last+tag_1@mail-host.example.com>\n"});
    EXPECT_TRUE(messages.empty());
}

struct Refusal {
    LaunchRequest::Kind kind;
    const char* address;
};

// A refused address is logged and reported but nothing opens; one good
// request afterwards shows the handler itself works.
TEST_F(LaunchersTest, RefusedAddressesAreRecordedReportedAndNotOpened) {
    const Refusal refusals[] = {
        {LaunchRequest::Kind::Url, "file:///C:/windows/win.ini"},
        {LaunchRequest::Kind::Url, "C:\\windows\\system32\\calc.exe"},
        {LaunchRequest::Kind::Url, "javascript:alert(1)"},
        {LaunchRequest::Kind::Url, "mailto:someone@example.com"},
        {LaunchRequest::Kind::Url, "-https://example.com"},
        {LaunchRequest::Kind::Url, "ftp://example.com"},
        {LaunchRequest::Kind::Url, " https://example.com"},
        {LaunchRequest::Kind::Url, "https://"},
        {LaunchRequest::Kind::Url, ""},
        {LaunchRequest::Kind::Url, "https://example.com/\nsecond line"},
        {LaunchRequest::Kind::Url, "https://example.com/\" --new-window \"x"},
        {LaunchRequest::Kind::Url, "https://example.com/\xff"},
        {LaunchRequest::Kind::Url, "https://example.com/%PATH%"},
        {LaunchRequest::Kind::Url, "https://example.com/100%"},
        {LaunchRequest::Kind::Url, "https://example.com/%2"},
        {LaunchRequest::Kind::Url, "https://example.com/%zz"},
        {LaunchRequest::Kind::EMail, "a b@example.com"},
        {LaunchRequest::Kind::EMail, "a\"b@example.com"},
        {LaunchRequest::Kind::EMail, "%USERNAME%@example.com"},
        {LaunchRequest::Kind::EMail, "-x@example.com"},
        {LaunchRequest::Kind::EMail, "a@b@example.com"},
        {LaunchRequest::Kind::EMail, "nobody"},
        {LaunchRequest::Kind::EMail, "someone@"},
        {LaunchRequest::Kind::EMail, "a@example.com?cc=b@example.com"},
        {LaunchRequest::Kind::EMail, ""},
    };
    simhost::SetShellLaunching(true);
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

TEST_F(LaunchersTest, ANullStringIsNotOpenedAndIsReported) {
    simhost::SetShellLaunching(true);
    LaunchURL(FakeWindow(1), String());
    LaunchEMail(FakeWindow(1), String());
    EXPECT_EQ(messages.size(), 2u);
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
}

TEST_F(LaunchersTest, WithShellLaunchingOffNothingOpens) {
    LaunchURL(FakeWindow(1), String("https://example.com/before"));
    LaunchEMail(FakeWindow(1), String("someone@example.com"));
    simhost::SetShellLaunching(true);
    LaunchURL(FakeWindow(1), String("https://example.com/after"));
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"1\n<https://example.com/after>\n"});
    EXPECT_EQ(simhost::GetLaunchRequests().size(), 3u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchersTest, AHandlerThatCannotStartIsReported) {
    const std::wstring missing = (folder / "no-such-program.exe").wstring();
    ASSERT_TRUE(handlers[1]->Set(L"\"" + missing + L"\" \"%1\""));
    ASSERT_TRUE(handlers[2]->Set(L"\"" + missing + L"\" \"%1\""));
    simhost::SetShellLaunching(true);
    LaunchURL(FakeWindow(1), String("https://example.com"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("Cannot open the web address \"https://example.com\""));
    EXPECT_EQ(simhost::GetLaunchRequests().size(), 1u);
}

}  // namespace
