// The host's e-mail and web launchers: every request is logged for tests, and
// when a launcher program is set, addresses that pass a strict check are
// handed to it as a single argument, never through a shell.

#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "host/launchers.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"

#if !defined(_WIN32)
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace {

using simhost::LaunchRequest;

struct Launchers {
    std::mutex mutex;
    std::vector<LaunchRequest> requests;
    std::string program;
};

Launchers& TheLaunchers() {
    static Launchers launchers;
    return launchers;
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The address as a person should see it in a report, on one line.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text)
        quoted += IsControl(c) ? '?' : c;
    return quoted + "\"";
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Only web pages: anything else (file:, javascript:, an option such as
// "--help") could make the opening program do something else entirely.
bool CheckUrl(std::string_view url, std::string& why) {
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(url, "http://")) {
        schemeLength = 7;
    } else if (StartsWithNoCase(url, "https://")) {
        schemeLength = 8;
    } else {
        why = "only http:// and https:// addresses are opened";
        return false;
    }
    if (url.size() == schemeLength) {
        why = "the address names no site";
        return false;
    }
    for (const char c : url) {
        if (IsControl(c)) {
            why = "the address holds a control character";
            return false;
        }
    }
    return true;
}

// A deliberately narrow set: enough for real addresses, nothing a mail
// program could take as a header, an option or a second recipient.
bool CheckEMail(std::string_view address, std::string& why) {
    std::size_t ats = 0;
    for (const char c : address) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '-' ||
                           c == '@';
        if (!plain) {
            why = "only letters, digits and . _ + - @ are allowed in an e-mail address";
            return false;
        }
        if (c == '@')
            ++ats;
    }
    const std::size_t at = address.find('@');
    if (ats != 1 || at == 0 || at + 1 == address.size()) {
        why = "an e-mail address needs a name, one @ and a domain";
        return false;
    }
    if (address.front() == '-') {
        why = "an e-mail address may not start with -";
        return false;
    }
    return true;
}

#if !defined(_WIN32)

// The launcher's own child is reaped off the caller's thread, so the host
// never waits for a browser but no zombie is left either.
void ReapInBackground(pid_t pid) {
    const auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        reap();
    }
}

bool StartProgram(const std::string& program, const std::string& argument, std::string& reason) {
    std::string name = program;
    std::string only = argument;
    char* argv[] = {name.data(), only.data(), nullptr};

    // The host may block signals on its threads; the program should not
    // inherit that.
    posix_spawnattr_t attributes;
    if (const int error = ::posix_spawnattr_init(&attributes); error != 0) {
        reason = std::generic_category().message(error);
        return false;
    }
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, name.c_str(), nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        reason = std::generic_category().message(error);
        return false;
    }
    ReapInBackground(pid);
    return true;
}

#else

// The Windows build hands the address to ShellExecuteW here.
bool StartProgram(const std::string&, const std::string&, std::string& reason) {
    reason = "starting programs is not available in this build";
    return false;
}

#endif

void Launch(LaunchRequest::Kind kind, HWND owner, const String& address) {
    const char* text = address.Get();
    std::string program;
    {
        Launchers& launchers = TheLaunchers();
        std::lock_guard lock(launchers.mutex);
        launchers.requests.push_back(
            LaunchRequest{kind, owner, text != nullptr ? text : "", text != nullptr});
        program = launchers.program;
    }
    if (program.empty())
        return;

    const bool email = kind == LaunchRequest::Kind::EMail;
    const std::string what = email ? "e-mail address" : "web address";
    if (text == nullptr) {
        simhost::detail::ReportMessage("Not opening the " + what +
                                       ": the host string holds no text.");
        return;
    }
    std::string why;
    if (!(email ? CheckEMail(text, why) : CheckUrl(text, why))) {
        simhost::detail::ReportMessage("Not opening the " + what + " " + Quoted(text) + ": " + why +
                                       ".");
        return;
    }
    const std::string argument = email ? "mailto:" + std::string(text) : std::string(text);
    std::string reason;
    if (!StartProgram(program, argument, reason)) {
        simhost::detail::ReportMessage("Cannot open the " + what + " " + Quoted(text) + " with " +
                                       Quoted(program) + ": " + reason + ".");
    }
}

}  // namespace

void LaunchEMail(HWND owner, const String& address) {
    Launch(LaunchRequest::Kind::EMail, owner, address);
}

void LaunchURL(HWND owner, const String& address) {
    Launch(LaunchRequest::Kind::Url, owner, address);
}

namespace simhost {

std::vector<LaunchRequest> GetLaunchRequests() {
    Launchers& launchers = TheLaunchers();
    std::lock_guard lock(launchers.mutex);
    return launchers.requests;
}

void ClearLaunchRequests() {
    Launchers& launchers = TheLaunchers();
    std::lock_guard lock(launchers.mutex);
    launchers.requests.clear();
}

void SetLauncherProgram(const std::string& program) {
    Launchers& launchers = TheLaunchers();
    std::lock_guard lock(launchers.mutex);
    launchers.program = program;
}

}  // namespace simhost
