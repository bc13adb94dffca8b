// The signals that ask a run to stop (SIGTERM, SIGINT, SIGHUP, SIGPIPE): a
// run they reach ends as a failure, the settings put back and no output left
// half-written, instead of ending at once with the plug-in's save in place.
// The handler only notes the signal (all it may safely do); the run looks at
// safe points (after the command, before each output and each file put in
// place, in every write through a descriptor) and unwinds from there, so the
// usual paths of a failure do the cleaning. A write the signal interrupts
// returns at once: the handlers do not restart it. Once the run is cleaned
// up the signal is raised again with its default action, so whoever started
// the program sees it ended by that signal. SIGKILL cannot be caught.
#pragma once

#include <stdexcept>
#include <string>

namespace vibrel::host {

// Thrown from a safe point once a stop signal came.
class RunStopped : public std::runtime_error {
public:
    explicit RunStopped(int signal);
    int Signal() const { return signal_; }

private:
    int signal_;
};

// Installs the handlers, for the rest of the process. A signal the program
// was started ignoring (nohup, a background job) stays ignored; an ignored
// SIGPIPE makes a write to a closed pipe fail, which fails the run as well.
void CatchStopSignals();

// The stop signal that came, 0 while none did.
int StopSignal();

// Throws RunStopped when a stop signal came.
void ThrowIfStopped();

// "SIGTERM", ... for a stop signal.
std::string SignalName(int signal);

// When a stop signal came: raises it again with its default action, so the
// process ends by it. Returns only when none came.
void EndByStopSignal();

}  // namespace vibrel::host
