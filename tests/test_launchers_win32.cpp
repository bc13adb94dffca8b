// The e-mail and web launchers on Windows: the cases every platform shares,
// run with shell launching on and a recorder registered as the program for
// mailto, http and https, and what only the shell's way shows (addresses it
// would change, a handler that is missing). The registered programs are
// swapped for the recorder during each test and put back after it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "host/launchers.h"
#include "launcher_cases.h"
#include "simhost/fileio/fileio.h"

namespace fs = std::filesystem;
using launcher_cases::AddressCase;
using launcher_cases::FakeWindow;
using simhost::LaunchRequest;
using ::testing::HasSubstr;

namespace {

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

// The recorder is registered for mailto, http and https for the time of
// each test.
class ShellLaunchers : public launcher_cases::LauncherRig {
protected:
    void SetUp() override {
        LauncherRig::SetUp();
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
        LauncherRig::TearDown();
        handlers.clear();
    }

    void Open(bool on) override { simhost::SetShellLaunching(on); }

    std::vector<std::unique_ptr<SchemeHandler>> handlers;
};

}  // namespace

namespace launcher_cases {
INSTANTIATE_TYPED_TEST_SUITE_P(Shell, LauncherCases, ShellLaunchers);
}  // namespace launcher_cases

namespace {

// The shell puts the address in double quotes on the handler's command line
// and expands %NAME% in it, and it hands on only UTF-8 it can convert.
TEST_F(ShellLaunchers, AddressesTheShellWouldChangeAreRefused) {
    const AddressCase refusals[] = {
        {LaunchRequest::Kind::Url, "https://example.com/\" --new-window \"x"},
        {LaunchRequest::Kind::Url, "https://example.com/\xff"},
        {LaunchRequest::Kind::Url, "https://example.com/%PATH%"},
        {LaunchRequest::Kind::Url, "https://example.com/100%"},
        {LaunchRequest::Kind::Url, "https://example.com/%2"},
        {LaunchRequest::Kind::Url, "https://example.com/%zz"},
    };
    ExpectRefused(refusals);
}

TEST_F(ShellLaunchers, AHandlerThatCannotStartIsReported) {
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
