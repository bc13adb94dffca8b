/*
 * Turns a stop signal into an exception and, at the end, back into a death by that signal.
 * CatchStopSignals installs a handler that stores the number, ThrowIfStopped throws RunStopped
 * from it at points the caller chooses, and EndByStopSignal reads the same variable to raise the
 * signal again.
 */
#include "apps/host/stop_signals.h"

#include <signal.h>

#include <csignal>

namespace vibrel::host {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void NoteStopSignal(int signal) {
    // The first signal is kept, so a SIGPIPE after a SIGTERM does not change how the run ends.
    if (stopSignal == 0)
        stopSignal = signal;
}

}  // namespace

RunStopped::RunStopped(int signal)
    : std::runtime_error("stopped by " + SignalName(signal)), signal_(signal) {}

void CatchStopSignals() {
    for (const int signal : kStopSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = NoteStopSignal;
        // Other signals wait while the handler runs, so none of them can come between its test and
        // its store.
        sigfillset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a blocked write returns
        ::sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return stopSignal;
}

void ThrowIfStopped() {
    if (const int signal = stopSignal; signal != 0)
        throw RunStopped(signal);
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        case SIGPIPE:
            return "SIGPIPE";
    }
    return "signal " + std::to_string(signal);
}

void EndByStopSignal() {
    const int signal = stopSignal;
    if (signal == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // A blocked signal would stay pending at the raise and the process would go on, so it is
    // unblocked once the default action is set.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

}  // namespace vibrel::host
