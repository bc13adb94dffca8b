// How the host's launchers open an address on Linux: when a launcher program
// is set, an address that passed the checks of launch_requests.cpp is handed
// to it as a single argument, never through a shell. Windows has its own,
// launchers_win32.cpp.

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "simhost/fileio/fileio.h"
#include "simhost/fileio/launch_requests.h"

extern char** environ;

namespace {

using simhost::detail::OpenResult;

struct Launcher {
    std::mutex mutex;
    std::string program;
};

Launcher& TheLauncher() {
    static Launcher launcher;
    return launcher;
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

}  // namespace

namespace simhost {

namespace detail {

AddressOpener CurrentOpener() {
    std::string program;
    {
        Launcher& launcher = TheLauncher();
        std::lock_guard lock(launcher.mutex);
        program = launcher.program;
    }
    if (program.empty())
        return {};
    return [program](HWND, const std::string& target) {
        OpenResult result;
        if (!StartProgram(program, target, result.why)) {
            result.outcome = OpenResult::Outcome::Failed;
            result.program = program;
        }
        return result;
    };
}

}  // namespace detail

void SetLauncherProgram(const std::string& program) {
    Launcher& launcher = TheLauncher();
    std::lock_guard lock(launcher.mutex);
    launcher.program = program;
}

}  // namespace simhost
