// The run's key budget as vibrel-host sets it, and what it tells when the
// channels stopped a run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>

#include "apps/host/cli.h"
#include "simhost/plugin/scene.h"

namespace vibrel::host {

// The most keys the run may store: --max-keys, else what the run's memory
// holds besides the `modelBytes` the model took.
std::size_t KeyLimit(const Invocation& inv, std::size_t modelBytes);

// The run's key budget: that limit, and the figure the dialog's results give
// when the generator stores its first key. The channels ask for the figure
// inside the command and run on without one that fails, so parameters that
// cannot be read are kept in `failure`, to be told once the command is back.
void SetBudget(const Invocation& inv, const simhost::Model& model, std::size_t modelBytes,
               std::exception_ptr& failure);

// Why the channels stopped the run, if they did, as one line into `text`
// that ends in `nothingWritten`. Nothing here may need memory: the run may
// have ended because there was none.
bool KeyStopText(char* text, std::size_t size, const char* nothingWritten);

// Gives the keys' memory back, so that what is torn down after a stopped
// run (the scene's JSON frees its nodes with a stack of its own) has room.
void ReleaseKeys(simhost::Model& model) noexcept;

}  // namespace vibrel::host
