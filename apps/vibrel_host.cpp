// vibrel-host: a command-line host that runs the Vibrel plug-in on glTF rigs.
#include <csignal>
#include <cstdio>

#include "apps/host/host_run.h"

int main(int argc, char** argv) {
    // A write past the largest file the user allows (`ulimit -f`) then fails
    // with EFBIG, which the run reports naming the file, instead of the
    // signal ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    return vibrel::host::RunHost(argc, argv, stdout, stderr);
}
