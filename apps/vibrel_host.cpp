// vibrel-host: a command-line host that runs the Vibrel plug-in on glTF rigs.
#include <cstdio>

#include "apps/host/host_run.h"

int main(int argc, char** argv) {
    return vibrel::host::RunHost(argc, argv, stdout, stderr);
}
