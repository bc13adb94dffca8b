// vibrel-host runs that end badly while others go on: a run that fails puts
// back only its own change to the settings file, through no link put in its
// place meanwhile, and a run ended by a signal fails as any failure does.
// Each run is caught mid-way without a clock: it streams its keys into a
// pipe that the test stops reading, so it has saved its settings and waits
// in a write until the test lets it go on (or fail).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "testsupport/run_program.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace host_fixture;

// A run of vibrel-host whose standard output is a pipe the test reads.
class RunningHost {
public:
    // `ignorePipe`: started with SIGPIPE ignored, so a closed pipe fails a
    // write rather than signalling.
    RunningHost(const std::vector<std::string>& args, const fs::path& errFile, bool ignorePipe) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            if (name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANG")
                environment.push_back(text);
        }
        std::vector<char*> argv = {const_cast<char*>(VIBREL_HOST_PATH)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
            ::execve(VIBREL_HOST_PATH, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        read_ = fds[0];
    }
    ~RunningHost() {
        ClosePipe();
        if (pid_ > 0 && !waited_)
            Wait();
    }

    // True once the run has begun to stream (so it has saved its settings).
    bool Streaming() {
        char byte = 0;
        return read_ >= 0 && ::read(read_, &byte, 1) == 1;
    }
    // Reads what comes until the run closes its end.
    void Drain() {
        char chunk[1 << 16];
        while (read_ >= 0 && ::read(read_, chunk, sizeof chunk) > 0) {
        }
    }
    void ClosePipe() {
        if (read_ >= 0)
            ::close(read_);
        read_ = -1;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    int Wait() {
        waited_ = true;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return status;
    }

private:
    pid_t pid_ = -1;
    int read_ = -1;
    bool waited_ = false;
};

class StoppedRuns : public VibrelHost {
protected:
    std::vector<std::string> Args(const std::string& mass, bool streamed) const {
        std::vector<std::string> args = {"run", Rig().string(), "--mass", mass, "--spring-constant",
                                         "100", "--damping",    "2"};
        if (streamed) {  // 17,500 keys, far more than a pipe holds
            for (const char* more : {"--stop-at-end", "--end", "2500", "--keys", "-"})
                args.push_back(more);
            args.push_back("--registry");  // Host adds it to the others
            args.push_back(registry.string());
        }
        return args;
    }
    fs::path Rig() const { return dir / "rig.gltf"; }
    // The settings of a run that succeeded with mass 1.
    std::string Saved() {
        VibrelHost::Rig();
        const fixture::ProgramResult first = Host(Args("1", false));
        EXPECT_EQ(first.status, 0) << first.err;
        return fixture::ReadWhole(registry);
    }
    std::string Log() const { return fixture::ReadWhole(dir / "a.log"); }
};

// Run A stores mass 1.5 and is still writing; run B stores mass 3 and
// succeeds; then A fails. B's save stays.
TEST_F(StoppedRuns, AFailedRunKeepsTheSaveOfARunThatSucceededMeanwhile) {
    Saved();
    RunningHost a(Args("1.5", true), dir / "a.log", true);
    ASSERT_TRUE(a.Streaming());
    ASSERT_NE(fixture::ReadWhole(registry).find("Gewicht = float 1.5\n"), std::string::npos);
    const fixture::ProgramResult b = Host(Args("3", false));
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string afterB = fixture::ReadWhole(registry);
    ASSERT_NE(afterB.find("Gewicht = float 3\n"), std::string::npos) << afterB;
    a.ClosePipe();
    const int status = a.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << "\n" << Log();
    EXPECT_EQ(fixture::ReadWhole(registry), afterB);
    EXPECT_NE(Log().find("was changed by another program after this run stored its settings, so "
                         "it is left as it is"),
              std::string::npos)
        << Log();
}

// The settings file is replaced by a link to a copy of itself while A runs:
// the copy is no file of A's, and is not written.
TEST_F(StoppedRuns, ThePutBackFollowsNoLinkSwappedIn) {
    Saved();
    RunningHost a(Args("1.5", true), dir / "a.log", true);
    ASSERT_TRUE(a.Streaming());
    const std::string stored = fixture::ReadWhole(registry);
    fs::copy_file(registry, dir / "other.ini");
    fs::remove(registry);
    fs::create_symlink("other.ini", registry);
    a.ClosePipe();
    const int status = a.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << "\n" << Log();
    EXPECT_EQ(fixture::ReadWhole(dir / "other.ini"), stored);
    EXPECT_TRUE(fs::is_symlink(registry));
    EXPECT_NE(Log().find("leads to another file than at the start, so the settings are not put "
                         "back"),
              std::string::npos)
        << Log();
}

// A run stopped by a signal puts the settings back, leaves no temporary and
// then ends by that signal, as whoever sent it expects.
TEST_F(StoppedRuns, AStopSignalFailsTheRun) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        const std::string before = Saved();
        RunningHost a(Args("1.5", true), dir / "a.log", false);
        ASSERT_TRUE(a.Streaming());
        if (signal != SIGPIPE) {
            a.Signal(signal);
            a.Drain();  // a closed pipe would send a SIGPIPE of its own
        }
        a.ClosePipe();  // SIGPIPE comes as it does in a pipeline
        const int status = a.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << strsignal(signal) << ": " << status << "\n"
            << Log();
        EXPECT_EQ(fixture::ReadWhole(registry), before) << strsignal(signal) << "\n" << Log();
        EXPECT_NE(Log().find("keeps the settings it had before"), std::string::npos) << Log();
        EXPECT_NE(Log().find("stopped by SIG"), std::string::npos) << Log();
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

}  // namespace
