// The host's e-mail and web launchers: every request is logged for tests, and
// when a launcher program is set, addresses that pass a strict check are
// handed to it as a single argument, never through a shell. Windows has its
// own, launchers_win32.cpp.

#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "host/launchers.h"
#include "simhost/fileio/address_check.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"

extern char** environ;

namespace {

using simhost::LaunchRequest;
using simhost::detail::CheckEMail;
using simhost::detail::CheckUrl;
using simhost::detail::Quoted;

struct Launchers {
    std::mutex mutex;
    std::vector<LaunchRequest> requests;
    std::string program;
};

Launchers& TheLaunchers() {
    static Launchers launchers;
    return launchers;
}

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
