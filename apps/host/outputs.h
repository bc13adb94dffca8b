// Writing a run's results: every file complete on disk before the first is
// put in place, what goes through a descriptor (standard output, ...) after
// the last, and the summary after that.
#pragma once

#include <cstdio>
#include <string>

#include "apps/gltf/gltf_scene.h"
#include "apps/host/cli.h"
#include "apps/host/destinations.h"
#include "apps/host/run_outcome.h"

namespace vibrel::host {

// Where the command line sends each result; a path that names the open
// descriptor `out` or `err` (or one of the process's others) is written
// through it. Throws UsageError for a scene sent to standard output.
Destinations DestinationsOf(const Invocation& inv, std::FILE* out, std::FILE* err);

// What WriteOutputs did: `error` is "" when every output is written, else
// what could not be; `filesInPlace` says that the files were put in place
// before a descriptor failed.
struct OutputsWritten {
    std::string error;
    bool filesInPlace = false;
};

// Every file is complete on disk before the first is put in place, so a
// failure leaves none of them behind; what goes through a descriptor goes
// out last, once every file is in place, so nothing is streamed for a run
// whose files then fail. A stop signal ends it at the next output.
OutputsWritten WriteOutputs(const Invocation& inv, const Destinations& destinations,
                            const Outcome& outcome, const vibrel::gltf::SceneFile& scene,
                            const simhost::Model& model, std::FILE* out, std::FILE* err);

// For a run that was refused: the report alone, when one is asked for,
// written as WriteOutputs writes it, so that a program learns why from the
// report; an error is "" when it is written or none is asked for.
OutputsWritten WriteRefusalReport(const Destinations& destinations, const RunRecord& record,
                                  const simhost::Model& model, std::FILE* out, std::FILE* err);
// How a refused run's last line ends: "nothing written", or "nothing
// written but the report" when one is asked for.
const char* NothingWritten(const Destinations& destinations);

// What a person wants to see after a run: what was keyed, when the spring
// settles (or that it does not), the times of the first and last key
// written, and where the results went.
void PrintSummary(std::FILE* out, const Destinations& destinations, const Outcome& outcome,
                  const simhost::Model& model);

}  // namespace vibrel::host
