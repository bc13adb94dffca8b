// Writing a run's results: the files complete on disk and standard output
// written before the first file is put in place, and the summary after.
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

// Every output is complete on disk, and what goes through a descriptor has
// gone out, before the first file is put in place, so a failure leaves none
// of them behind. Returns "" when all are written, else what could not be.
std::string WriteOutputs(const Invocation& inv, const Destinations& destinations,
                         const Outcome& outcome, const vibrel::gltf::SceneFile& scene,
                         const simhost::Model& model, std::FILE* out, std::FILE* err);

// For a run that was refused: the report alone, when one is asked for,
// written as WriteOutputs writes it, so that a program learns why from the
// report. Returns "" when it is written or none is asked for.
std::string WriteRefusalReport(const Destinations& destinations, const RunRecord& record,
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
